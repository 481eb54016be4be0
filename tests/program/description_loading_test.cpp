#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

#include "app/startup.h"
#include "dos/text.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "support/temp_drive.h"

namespace {

using namespace std::string_literals;

constexpr std::size_t kLimit = dos::kTextMax;

class DescriptionLoadingTest : public ::testing::Test {
 protected:
  DescriptionLoadingTest() {
    app::start(runtime);
    runtime.process_queue();
  }
  forms::Control& control(std::string_view name) { return runtime.control("Mainfrm", name); }
  std::string box() { return control("Text1").text().bytes(); }
  std::string focus() const { return runtime.focus() ? runtime.focus()->name() : "none"; }

  // Names the file in Text3 and tabs from there to Go.
  void arrive_at_go(const std::string& name = "C:\\DESC.TXT") {
    control("Text3").set_text(dos::Text(name));
    runtime.set_focus(control("Text3"));
    runtime.process_queue();
    backend.key(forms::Key::kTab);
    runtime.run_until_idle();
  }
  // Loads a file of the given bytes into a box that holds old_text.
  void load(const std::string& bytes, const std::string& old_text = "") {
    drive.file("DESC.TXT", bytes);
    control("Text1").set_text(dos::Text(old_text));
    arrive_at_go();
  }

  dos::testing::TempDrive drive;
  forms::HeadlessBackend backend;
  forms::Runtime runtime{backend};
};

struct Loaded {
  const char* what;
  std::string old_text;
  std::string file;
  std::string box;
};

TEST_F(DescriptionLoadingTest, AppendsEachLineEndedByCrLf) {
  const std::string l98(98, 'p'), l99(99, 'q'), l150(150, 'r');
  const Loaded cases[] = {
      {"empty file", "", "", ""},
      {"two lines", "", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"no final CR LF", "", "a\r\nb", "a\r\nb\r\n"},
      {"empty middle line", "", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
      {"lone CR and LF are characters", "", "a\rb\r\nc\nd\r", "a\rb\r\nc\nd\r\r\n"},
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
    EXPECT_EQ(focus(), "Command1") << c.what;
  }
}

TEST_F(DescriptionLoadingTest, EveryArrivalAtGoAppendsTheLinesAgain) {
  load("a\r\nb");
  backend.key(forms::Key::kTab);
  backend.key(forms::Key::kBackTab);
  runtime.run_until_idle();
  EXPECT_EQ(box(), "a\r\nb\r\na\r\nb\r\n");
  EXPECT_EQ(backend.bells(), 0);
}

TEST_F(DescriptionLoadingTest, FailuresRingKeepTheBoxAndReturnToText3) {
  drive.folder("SUB");
  drive.file("SUB\\A.TXT", "a\r\n");
  const char* const names[] = {"",          "   ",        "C:\\NONE.TXT", "C:\\NODIR\\A.TXT",
                               "Q:\\A.TXT", "C:\\SUB",    "C:\\SUB\\",    "C:\\SUB\\*.TXT",
                               "C:\\A|B",   "C:\\ A.TXT", "C:\\A.B.C"};
  int bells = 0;
  for (const char* name : names) {
    control("Text1").set_text("kept\r\n");
    arrive_at_go(name);
    EXPECT_EQ(backend.bells(), ++bells) << name;
    EXPECT_EQ(box(), "kept\r\n") << name;
    EXPECT_EQ(focus(), "Text3") << name;
    EXPECT_EQ(control("Command2").tag(), dos::Text("2")) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(drive.root() / "NONE.TXT"));
}

struct AtTheLimit {
  const char* what;
  std::size_t old_size;
  std::string file;
  std::string appended;
  bool bell;
};

TEST_F(DescriptionLoadingTest, TheLineThatWouldPassTheLimitIsNotAppended) {
  const std::string fill(kLimit - 2, 'a');
  const std::string b100(100, 'b');
  const AtTheLimit cases[] = {
      {"next line passes", kLimit - 60, "xyz\r\n" + b100 + "\r\nc\r\n", "xyz\r\n", true},
      {"exactly full", 0, fill + "\r\n", fill + "\r\n", false},
      {"exactly full without CR LF", 0, fill, fill + "\r\n", false},
      {"one past without CR LF", 0, fill + "a", "", true},
      {"full, then one more line", 0, fill + "\r\nb\r\n", fill + "\r\n", true},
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
    EXPECT_EQ(focus(), c.bell ? "Text3" : "Command1") << c.what;
  }
}

// The file is opened for reading only and closed again on both paths: the file's own
// open and close events show it.
TEST_F(DescriptionLoadingTest, OpensForReadingOnlyAndAlwaysReleasesTheFile) {
  const auto path = drive.file("DESC.TXT", "a\r\n" + std::string(kLimit, 'b') + "\r\n");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
  arrive_at_go();  // the second line passes the limit
  EXPECT_EQ(box(), "a\r\n");
  control("Text1").set_text("");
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
  EXPECT_EQ(closes_after_writing, 0);
}

TEST_F(DescriptionLoadingTest, LoadsAReadOnlyFileAsAnOrdinaryUser) {
  const auto path = drive.file("DESC.TXT", "a\r\nb\r\n");
  ::chmod(path.c_str(), 0444);
  ::chmod(drive.root().c_str(), 0555);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    arrive_at_go();
    ::_exit(box() == "a\r\nb\r\n" && backend.bells() == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
