/*
 * Runs the program headlessly on a temporary drive and checks how a description file gets into the
 * box. The tests write the file, put its name in Text3 and press Tab; the arrival at Go starts the
 * load. The result is read from the bytes in the box, the number of bells and the focus, which is
 * on Go after a load and back in Text3 after a failure. The last tests look at how the file itself
 * is opened and closed.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

#include "app/startup.h"
#include "dos/text.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/names.h"
#include "support/program_on_drive.h"
#include "support/scratch.h"
#include "support/temp_drive.h"

namespace {

namespace names = mainfrm::names;

using namespace std::string_literals;

constexpr std::size_t kLimit = dos::kTextMax;

// The members are public because the step lambdas further down reach them through a reference to
// this class, which protected access from a test's derived class would not allow. The cases of one
// test share one running program, so they reset the box and compare bell counts themselves.
class DescriptionLoadingTest : public ::testing::Test, public test_support::ProgramOnDrive<> {
 public:
  DescriptionLoadingTest() { start(); }
  std::string box() { return control(names::kDescriptionBox).text().bytes(); }

  // Names the file in Text3 and tabs from there to Go.
  void arrive_at_go(const std::string& name = "C:\\DESC.TXT") {
    // The focus goes back to Text3 even when it already stands on Go, so the Tab is a new arrival
    // and loads again.
    control(names::kDescriptionFileField).set_text(dos::Text(name));
    runtime.set_focus(control(names::kDescriptionFileField));
    runtime.process_queue();
    backend.key(forms::Key::kTab);
    runtime.run_until_idle();
  }
  // Loads a file of the given bytes into a box that holds old_text, as typed there.
  void load(const std::string& bytes, const std::string& old_text = "") {
    drive.file("DESC.TXT", bytes);
    control(names::kDescriptionBox).set_text(dos::Text(old_text));
    // The tag is reset with the text, so that nothing an earlier case left on the box carries into
    // this one.
    control(names::kDescriptionBox).set_tag("");
    arrive_at_go();
  }
  // Writes the file and arrives at Go with its name in Text3.
  void load_file(const std::string& name, const std::string& bytes) {
    drive.file(name, bytes);
    arrive_at_go("C:\\" + name);
  }
};

void write_host_file(const std::filesystem::path& path) {
  test_support::write_file(path, "");
}

struct Loaded {
  const char* what;
  std::string old_text;
  std::string file;
  std::string box;
};

TEST_F(DescriptionLoadingTest, AppendsEachLineEndedByCrLf) {
  const std::string l98(98, 'p'), l99(99, 'q'), l150(150, 'r');
  // An LF ends a line and one CR just before it goes with it; other CRs are kept as characters. So
  // a\rb\r\nc\nd\r gives the lines a\rb, c and d\r, and since CR LF is written after each line,
  // the last becomes d\r\r\n.
  const Loaded cases[] = {
      {"empty file", "", "", ""},
      {"two lines", "", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"no final CR LF", "", "a\r\nb", "a\r\nb\r\n"},
      {"empty middle line", "", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
      {"lone CR is a character, LF ends a line", "", "a\rb\r\nc\nd\r", "a\rb\r\nc\r\nd\r\r\n"},
      {"LF line ends", "", "alpha\nbeta\ngamma\n", "alpha\r\nbeta\r\ngamma\r\n"},
      {"LF line ends, no final one", "", "alpha\nbeta", "alpha\r\nbeta\r\n"},
      {"empty lines by LF", "", "\n\nx\n", "\r\n\r\nx\r\n"},
      {"CR LF and LF mixed", "", "a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n"},
      {"CR before CR LF", "", "a\r\r\n", "a\r\r\n"},
      {"98 characters", "", l98 + "\r\nx\r\n", l98 + "\r\nx\r\n"},
      {"99 characters", "", l99 + "\r\nx\r\n", l99 + "\r\nx\r\n"},
      {"150 characters", "", l150 + "\r\ny\r\nz", l150 + "\r\ny\r\nz\r\n"},
      {"NUL inside a line", "", "a\0b\r\n\0\r\n"s, "a\0b\r\n\0\r\n"s},
      {"typed text stays in front", "typed\r\n", "a\r\n", "typed\r\na\r\n"},
      {"typed text without line end", "typed", "a\r\n", "typeda\r\n"},
  };
  for (const Loaded& c : cases) {
    const int bells = backend.bells();
    load(c.file, c.old_text);
    EXPECT_EQ(box(), c.box) << c.what;
    EXPECT_EQ(backend.bells(), bells) << c.what;
    EXPECT_EQ(focus(), names::kGoButton) << c.what;
  }
}

// A keyed file in UTF-8 matches archives whose host names hold accents, and its lines are
// taken in the code page.
TEST_F(DescriptionLoadingTest, AKeyedUtf8FileMatchesAccentedHostNames) {
  write_host_file(drive.root() / "Caf\xC3\xA9.zip");
  write_host_file(drive.root() / "R\xC3\xA9sum\xC3\xA9.zip");
  control(names::kSpecificationField).set_text("C:\\*.ZIP");
  load_file("DESC.TXT",
            "R\xC3\xA9sum\xC3\xA9.zip  CV \xC3\xA9t\xC3\xA9\nCAF\xC3\x89.ZIP  Coffee\n");
  EXPECT_EQ(control(names::kArchiveList).item_count(), 2U);
  // The file names Résumé first, but the box follows the order of the archive list, so Coffee
  // comes first. The capital É of the key matches the é of the host name, and é arrives as the
  // single byte 82 of the code page.
  EXPECT_EQ(box(), "Coffee\r\nCV \x82t\x82\r\n");
  EXPECT_EQ(focus(), names::kGoButton);
}

// The box shows the file: arriving at Go again, or with another file, replaces what the
// last load put there, as long as the box still holds exactly what that load left.
struct Reload {
  const char* what;
  std::function<void(DescriptionLoadingTest&)> steps;
  std::string box;
  int bells;
};

TEST_F(DescriptionLoadingTest, ArrivingAgainShowsTheFileOnce) {
  using T = DescriptionLoadingTest;
  const Reload cases[] = {
      {"same file again",
       [](T& t) {
         t.load_file("A.TXT", "a\r\nb");
         t.arrive_at_go("C:\\A.TXT");
       },
       "a\r\nb\r\n", 0},
      {"by Shift+Tab and Tab",
       [](T& t) {
         t.load_file("A.TXT", "a\r\nb");
         t.backend.key(forms::Key::kTab);
         t.backend.key(forms::Key::kBackTab);
         t.runtime.run_until_idle();
       },
       "a\r\nb\r\n", 0},
      {"corrected file name",
       [](T& t) {
         t.load_file("WRONG.TXT", "w1\r\nw2\r\n");
         t.load_file("RIGHT.TXT", "r\n");
       },
       "r\r\n", 0},
      {"the file changed meanwhile",
       [](T& t) {
         t.load_file("A.TXT", "old\r\n");
         t.load_file("A.TXT", "new\r\n");
       },
       "new\r\n", 0},
      {"typed text stays in front",
       [](T& t) {
         t.control(names::kDescriptionBox).set_text("typed\r\n");
         t.load_file("A.TXT", "a\r\n");
         t.load_file("B.TXT", "b\r\n");
       },
       "typed\r\nb\r\n", 0},
      {"an edited box is kept and the lines follow it",
       [](T& t) {
         t.load_file("A.TXT", "a\r\n");
         // The text no longer equals what the load left, so nothing is taken out and the file's
         // line is added at the end.
         t.control(names::kDescriptionBox).set_text("a\r\nedited\r\n");
         t.arrive_at_go("C:\\A.TXT");
       },
       "a\r\nedited\r\na\r\n", 0},
      {"a failed load changes nothing",
       [](T& t) {
         t.load_file("A.TXT", "a\r\n");
         // This failure rings once and must also leave the memory of the first load intact:
         // otherwise the third arrival would append, and the box would hold a\r\na\r\n.
         t.arrive_at_go("C:\\NONE\\X.TXT");
         t.arrive_at_go("C:\\A.TXT");
       },
       "a\r\n", 1},
  };
  for (const Reload& c : cases) {
    SCOPED_TRACE(c.what);
    DescriptionLoadingTest& t = *this;
    control(names::kDescriptionBox).set_text("");
    control(names::kDescriptionBox).set_tag("");
    const int bells = backend.bells();
    c.steps(t);
    EXPECT_EQ(box(), c.box);
    EXPECT_EQ(backend.bells() - bells, c.bells);
    EXPECT_EQ(focus(), names::kGoButton);
  }
}

TEST_F(DescriptionLoadingTest, FailuresRingKeepTheBoxAndReturnToText3) {
  drive.folder("SUB");
  // SUB and a file in it exist, so the names that point at the folder or use a wildcard fail for
  // their form and not because nothing is there.
  drive.file("SUB\\A.TXT", "a\r\n");
  const char* const names[] = {"",          "   ",        "C:\\NONE.TXT", "C:\\NODIR\\A.TXT",
                               "Q:\\A.TXT", "C:\\SUB",    "C:\\SUB\\",    "C:\\SUB\\*.TXT",
                               "C:\\A|B",   "C:\\ A.TXT", "C:\\A.B.C"};
  int bells = 0;
  for (const char* name : names) {
    control(names::kDescriptionBox).set_text("kept\r\n");
    arrive_at_go(name);
    EXPECT_EQ(backend.bells(), ++bells) << name;
    EXPECT_EQ(box(), "kept\r\n") << name;
    EXPECT_EQ(focus(), names::kDescriptionFileField) << name;
    EXPECT_EQ(control(names::kBrowseButton).tag(), dos::Text(names::kFileTarget)) << name;
  }
  // Trying to open a missing file must not create it.
  EXPECT_FALSE(std::filesystem::exists(drive.root() / "NONE.TXT"));
}

struct AtTheLimit {
  const char* what;
  std::size_t old_size;
  std::string file;
  std::string appended;
  bool bell;
};

// A file whose lines would take the box past the text limit is not loaded at all.
TEST_F(DescriptionLoadingTest, AFileThatWouldPassTheLimitIsNotLoaded) {
  const std::string fill(kLimit - 2, 'a');
  const std::string b100(100, 'b');
  // The check counts the text as the box would store it, with CR LF after each line. In the first
  // case xyz takes 5 and leaves 55 free, the next line needs 102, and xyz is not kept either. A
  // file of fill, a and LF has kLimit bytes but would need kLimit + 1.
  const AtTheLimit cases[] = {
      {"next line passes", kLimit - 60, "xyz\r\n" + b100 + "\r\nc\r\n", "", true},
      {"exactly full", 0, fill + "\r\n", fill + "\r\n", false},
      {"exactly full by LF", 0, fill + "\n", fill + "\r\n", false},
      {"exactly full without CR LF", 0, fill, fill + "\r\n", false},
      {"one past without CR LF", 0, fill + "a", "", true},
      {"one past by the CR that a LF gains", 0, fill + "a\n", "", true},
      {"full, then one more line", 0, fill + "\r\nb\r\n", "", true},
      {"LF one past the limit", 1, fill + "\r\n", "", true},
      {"full box, empty file", kLimit, "", "", false},
      {"full box, empty line", kLimit, "\r\n", "", true},
  };
  for (const AtTheLimit& c : cases) {
    const std::string old_text(c.old_size, 'o');
    const int bells = backend.bells();
    load(c.file, old_text);
    EXPECT_TRUE(box() == old_text + c.appended) << c.what << ": " << box().size();
    EXPECT_EQ(backend.bells() - bells, c.bell ? 1 : 0) << c.what;
    EXPECT_EQ(focus(), c.bell ? names::kDescriptionFileField : names::kGoButton) << c.what;
  }
}

// The file is opened for reading only and closed again on both paths: the file's own
// open and close events show it.
TEST_F(DescriptionLoadingTest, OpensForReadingOnlyAndAlwaysReleasesTheFile) {
  const auto path = drive.file("DESC.TXT", "a\r\n" + std::string(kLimit, 'b') + "\r\n");
  // Non-blocking, so that the read below returns at once when no event came; got is then -1 and
  // the loop does not run.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
  arrive_at_go();  // the second line passes the limit
  EXPECT_EQ(box(), "");
  control(names::kDescriptionBox).set_text("");
  // Written before its watch is added, so the test's own writing leaves no event in the counts.
  drive.file("OTHER.TXT", "c\r\n");
  ::inotify_add_watch(watch, (drive.root() / "OTHER.TXT").c_str(),
                      IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
  arrive_at_go("C:\\OTHER.TXT");
  EXPECT_EQ(box(), "c\r\n");

  int opens = 0;
  int closes_after_reading = 0;
  int closes_after_writing = 0;
  alignas(inotify_event) std::array<char, 4096> buffer{};
  const ssize_t got = ::read(watch, buffer.data(), buffer.size());
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
    opens += (event->mask & IN_OPEN) != 0;
    closes_after_reading += (event->mask & IN_CLOSE_NOWRITE) != 0;
    closes_after_writing += (event->mask & IN_CLOSE_WRITE) != 0;
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  ::close(watch);
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(closes_after_reading, 2);
  // Closing a file that was opened for writing reports IN_CLOSE_WRITE even if nothing was written,
  // so zero shows that neither load asked for write access.
  EXPECT_EQ(closes_after_writing, 0);
}

TEST_F(DescriptionLoadingTest, LoadsAReadOnlyFileAsAnOrdinaryUser) {
  const auto path = drive.file("DESC.TXT", "a\r\nb\r\n");
  ::chmod(path.c_str(), 0444);
  ::chmod(drive.root().c_str(), 0555);
  // Root passes over permission bits, so the check runs as another user. The change is made in a
  // child process and leaves the test runner's own rights alone.
  const pid_t child = ::fork();
  if (child == 0) {
    // Status 100 marks a failed change of user, apart from 1 for a wrong box or a bell. _exit
    // skips the fixture's destructors and the runner's exit work, which belong to the parent.
    if (::geteuid() == 0 && !test_support::become_nobody()) ::_exit(100);
    arrive_at_go();
    ::_exit(box() == "a\r\nb\r\n" && backend.bells() == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
