// The batch behind Go, with a stand-in interpreter that records each command line and the
// FILE_ID.DIZ it finds: the pairing of lines and archives, the command lines, the screen
// hand-off, the refusals before anything is touched, and the failures that end the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/files.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"
#include "support/program_on_drive.h"
#include "support/scratch.h"
#include "support/temp_drive.h"

namespace {

namespace names = mainfrm::names;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using test_support::read_file;
using test_support::write_file;

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

// Cases print as their names.
template <typename Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::size_t line_count(const fs::path& path) {
  if (!fs::exists(path)) return 0;
  const std::string text = read_file(path);
  return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

// The headless backend, noting its screen operations in order, with "run" where the
// interpreter has run in between, and the screen as it was when the windows left.
class RecordingBackend : public forms::HeadlessBackend {
 public:
  void leave_screen() override {
    note("leave");
    screens_at_leave.push_back(screen());
    HeadlessBackend::leave_screen();
  }
  void enter_screen() override {
    note("enter");
    HeadlessBackend::enter_screen();
  }
  void clear_plain_screen() override {
    note("clear");
    HeadlessBackend::clear_plain_screen();
  }
  void discard_input() override {
    note("discard");
    HeadlessBackend::discard_input();
  }

  fs::path run_log;
  Lines steps;
  std::vector<forms::CellScreen> screens_at_leave;

 private:
  void note(const std::string& step) {
    for (const std::size_t runs = line_count(run_log); runs_seen_ < runs; ++runs_seen_) {
      steps.emplace_back("run");
    }
    steps.push_back(step);
  }
  std::size_t runs_seen_ = 0;
};

// Sets an environment entry for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& value) const { ::setenv(name_.c_str(), value.c_str(), 1); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The main window with only the batch bound to its Go button: the archive list fill and the
// description loading stay out of the way, the browse target updates stay in.
forms::FormDescription batch_alone() {
  forms::FormDescription form = mainfrm::description();
  std::erase_if(form.events, [](const forms::EventBinding& binding) {
    return binding.event == forms::Event::kLostFocus ||
           (binding.control == names::kGoButton && binding.event == forms::Event::kGotFocus);
  });
  return form;
}

// The C: drive of the tests: the current directory is C:\WORK, the interpreter C:\RECORD.EXE.
class Batch : public ::testing::Test, public test_support::ProgramOnDrive<RecordingBackend> {
 protected:
  Batch() : ProgramOnDrive("work") {
    fs::copy_file(QUILLET_BATCH_RECORD, drive.root() / "RECORD.EXE");
    backend.run_log = drive.root() / "runs.log";
    runtime.register_form(batch_alone());
    runtime.show(mainfrm::kFormName);
    runtime.set_focus(control(names::kGoButton));
    runtime.process_queue();
    runtime.set_event_logging(true);
  }

  std::string text(std::string_view name) { return control(name).text().bytes(); }

  // Fills the fields, and puts the archives into the host folder below the drive where
  // FILE_ID.DIZ is looked for.
  void fill(const std::string& specification, const Lines& archives, const std::string& box,
            const std::string& diz_folder) {
    drive.folder(diz_folder);
    diz = drive.root() / diz_folder / "FILE_ID.DIZ";
    diz_env.set(diz.string());
    for (const std::string& archive : archives) {
      if (!fs::exists(diz.parent_path() / archive)) write_file(diz.parent_path() / archive, "");
    }
    control(names::kSpecificationField).set_text(dos::Text(specification));
    control(names::kDescriptionFileField).set_text("C:\\LINES.TXT");
    control(names::kDescriptionBox).set_text(dos::Text(box));
    for (const std::string& archive : archives)
      control(names::kArchiveList).add_item(dos::Text(archive));
  }
  // The lines of the message box on the screen, separated by "/".
  std::string message_shown() {
    std::string shown;
    for (int line = 1; runtime.loaded_form("MessageBox") != nullptr; ++line) {
      forms::Form& box = *runtime.loaded_form("MessageBox");
      const forms::Control* label = box.find("Line" + std::to_string(line));
      if (label == nullptr) break;
      shown += (line > 1 ? "/" : "") + label->text().bytes();
    }
    return shown;
  }
  // Presses Go, and closes with Enter the message box that ends the batch; its lines.
  std::string press_go() {
    backend.alt('g');
    std::string shown;
    backend.probe([&] { shown = message_shown(); });
    backend.key(forms::Key::kEnter);
    runtime.run_until_idle();
    return shown;
  }
  // Each run of the interpreter: "/C|command line|FILE_ID.DIZ as it found it".
  Lines runs() const {
    Lines lines;
    if (!fs::exists(backend.run_log)) return lines;
    const std::string log = read_file(backend.run_log);
    for (std::size_t start = 0; start < log.size();) {
      const std::size_t end = log.find('\n', start);
      lines.push_back(log.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // The fields and the list, for checks that nothing changed.
  std::string fields() {
    std::string all = text(names::kSpecificationField) + "|" + text(names::kDescriptionFileField) +
                      "|" + text(names::kDescriptionBox);
    for (std::size_t i = 0; i < control(names::kArchiveList).item_count(); ++i) {
      all += "|" + control(names::kArchiveList).item(static_cast<long>(i)).bytes();
    }
    return all;
  }

  ScopedEnv comspec{"COMSPEC", "C:\\RECORD.EXE"};
  ScopedEnv log_env{"BATCH_RECORD_LOG", (drive.root() / "runs.log").string()};
  ScopedEnv diz_env{"BATCH_RECORD_DIZ", ""};
  fs::path diz;
};

// A folder of 46 characters as a DOS directory: with an 11-character name the command line
// has 124 characters, with a 12-character one 125.
constexpr const char* kDeepFolder = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEE";
constexpr const char* kDeepDirectory = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEE\\";

struct StampCase {
  const char* name;
  std::string specification;
  Lines archives;
  std::string box;
  std::string diz_folder;  // host folder below the drive of the archives and FILE_ID.DIZ
  Lines runs;              // "/C|command line|FILE_ID.DIZ"
  std::string old_diz;     // FILE_ID.DIZ before the batch, when not empty
};

const StampCase kStampCases[] = {
    {"TwoArchives",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP", "B.ZIP"},
     "alpha\r\nbeta\r\n",
     "ZIPS",
     {"/C|PKZIP -U C:\\ZIPS\\A.ZIP C:\\ZIPS\\FILE_ID.DIZ|alpha",
      "/C|PKZIP -U C:\\ZIPS\\B.ZIP C:\\ZIPS\\FILE_ID.DIZ|beta"},
     ""},
    {"RightmostBackslashEndsTheDirectory",
     "C:\\ZIPS\\SUB\\*.ZIP",
     {"A.ZIP"},
     "one\r\n",
     "ZIPS/SUB",
     {"/C|PKZIP -U C:\\ZIPS\\SUB\\A.ZIP C:\\ZIPS\\SUB\\FILE_ID.DIZ|one"},
     ""},
    {"SlashSeparatesToo",
     "C:\\ZIPS/SUB/*.ZIP",
     {"A.ZIP"},
     "one\r\n",
     "ZIPS/SUB",
     {"/C|PKZIP -U C:\\ZIPS/SUB/A.ZIP C:\\ZIPS/SUB/FILE_ID.DIZ|one"},
     ""},
    {"SpecificationEndingInBackslash",
     "C:\\ZIPS\\",
     {"A.ZIP"},
     "one\r\n",
     "ZIPS",
     {"/C|PKZIP -U C:\\ZIPS\\A.ZIP C:\\ZIPS\\FILE_ID.DIZ|one"},
     ""},
    {"NoDirectoryMeansTheCurrentDirectory",
     "*.ZIP",
     {"A.ZIP", "B.ZIP"},
     "one\r\ntwo\r\n",
     "work",
     {"/C|PKZIP -U A.ZIP FILE_ID.DIZ|one", "/C|PKZIP -U B.ZIP FILE_ID.DIZ|two"},
     ""},
    {"DrivePrefixNamesThatDrivesCurrentDirectory",
     "c:*.ZIP",
     {"A.ZIP"},
     "one\r\n",
     "work",
     {"/C|PKZIP -U c:A.ZIP c:FILE_ID.DIZ|one"},
     ""},
    {"NameThatLooksLikeASwitch",
     "*.ZIP",
     {"-A.ZIP"},
     "one\r\n",
     "work",
     {"/C|PKZIP -U .\\-A.ZIP FILE_ID.DIZ|one"},
     ""},
    {"LastLineWithCrLf",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP"},
     "gamma\r\n",
     "ZIPS",
     {"/C|PKZIP -U C:\\ZIPS\\A.ZIP C:\\ZIPS\\FILE_ID.DIZ|gamma"},
     ""},
    {"LastLineWithoutCrLfKeepsEveryCharacter",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP", "B.ZIP"},
     "alpha\r\ngamma",
     "ZIPS",
     {"/C|PKZIP -U C:\\ZIPS\\A.ZIP C:\\ZIPS\\FILE_ID.DIZ|alpha",
      "/C|PKZIP -U C:\\ZIPS\\B.ZIP C:\\ZIPS\\FILE_ID.DIZ|gamma"},
     ""},
    {"LinesBeyondTheLastArchiveGoNowhere",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP", "B.ZIP"},
     "one\r\ntwo\r\nthree\r\n",
     "ZIPS",
     {"/C|PKZIP -U C:\\ZIPS\\A.ZIP C:\\ZIPS\\FILE_ID.DIZ|one",
      "/C|PKZIP -U C:\\ZIPS\\B.ZIP C:\\ZIPS\\FILE_ID.DIZ|two"},
     ""},
    {"EmptyLineGivesAnEmptyFile",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP", "B.ZIP"},
     "\r\nlast\r\n",
     "ZIPS",
     {"/C|PKZIP -U C:\\ZIPS\\A.ZIP C:\\ZIPS\\FILE_ID.DIZ|",
      "/C|PKZIP -U C:\\ZIPS\\B.ZIP C:\\ZIPS\\FILE_ID.DIZ|last"},
     ""},
    {"LongerOldFileIsCut",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP"},
     "new\r\n",
     "ZIPS",
     {"/C|PKZIP -U C:\\ZIPS\\A.ZIP C:\\ZIPS\\FILE_ID.DIZ|new"},
     "a much longer old description"},
    {"LettersKeepTheirCase",
     "c:\\Zips\\*.zip",
     {"Mixed.Zip"},
     "Line\r\n",
     "ZIPS",
     {"/C|PKZIP -U c:\\Zips\\Mixed.Zip c:\\Zips\\FILE_ID.DIZ|Line"},
     ""},
    {"CommandLineOf124Characters",
     std::string(kDeepDirectory) + "*.ZIP",
     {"ABCDEFG.ZIP"},
     "deep\r\n",
     kDeepFolder,
     {"/C|PKZIP -U " + std::string(kDeepDirectory) + "ABCDEFG.ZIP " + kDeepDirectory +
      "FILE_ID.DIZ|deep"},
     ""},
};

class Stamping : public Batch, public ::testing::WithParamInterface<StampCase> {};

TEST_P(Stamping, EachArchiveGetsItsOwnLineAndTheWindowEndsEmptyInText2) {
  const StampCase& c = GetParam();
  fill(c.specification, c.archives, c.box, c.diz_folder);
  // After fill, which makes the folder.
  if (!c.old_diz.empty()) write_file(diz, c.old_diz);
  runtime.clear_event_log();
  const std::string report = press_go();

  EXPECT_EQ(runs(), c.runs);
  EXPECT_EQ(report, "Stamped " + std::to_string(c.archives.size()) +
                        (c.archives.size() == 1 ? " archive." : " archives."));
  // Each run found its own line; afterwards FILE_ID.DIZ is as the batch found it.
  if (c.old_diz.empty()) {
    EXPECT_FALSE(fs::exists(diz));
  } else {
    EXPECT_EQ(read_file(diz), c.old_diz);
  }
  EXPECT_EQ(fields(), "||");
  EXPECT_EQ(focus(), names::kSpecificationField);
  EXPECT_EQ(control(names::kBrowseButton).tag(), dos::Text(names::kDirectoryTarget));
  // The windows came back without reporting a regained focus: only the batch's own move.
  EXPECT_EQ(runtime.event_log(), (Lines{"Mainfrm.Command1 Click", "Mainfrm.Command1 LostFocus",
                                        "Mainfrm.Text2 GotFocus"}));
  EXPECT_EQ(backend.bells(), 0);
  EXPECT_TRUE(backend.on_screen());
  EXPECT_EQ(runtime.text_mode(), forms::kTextMode80Colour);
}

INSTANTIATE_TEST_SUITE_P(Batch, Stamping, ::testing::ValuesIn(kStampCases), case_name<StampCase>);

TEST_F(Batch, HandsTheScreenOverAroundEachRunAndShowsTheProgressBetweenRuns) {
  fill("C:\\ZIPS\\*.ZIP", {"A.ZIP", "B.ZIP"}, "alpha\r\nbeta\r\n", "ZIPS");
  press_go();
  const Lines one_run{"leave", "clear", "discard", "run", "discard", "clear", "enter"};
  Lines both = one_run;
  both.insert(both.end(), one_run.begin(), one_run.end());
  EXPECT_EQ(backend.steps, both);

  // Row 9 holds the first rows of the list and of the box.
  ASSERT_EQ(backend.screens_at_leave.size(), 2u);
  const std::string first = backend.screens_at_leave[0].row_text(9);
  EXPECT_NE(first.find("B.ZIP"), std::string::npos) << first;
  EXPECT_NE(first.find("beta"), std::string::npos) << first;
  EXPECT_EQ(first.find("A.ZIP"), std::string::npos) << first;
  const std::string second = backend.screens_at_leave[1].row_text(9);
  EXPECT_EQ(second.find("B.ZIP"), std::string::npos) << second;
  EXPECT_EQ(second.find("beta"), std::string::npos) << second;
}

struct RefusalCase {
  const char* name;
  std::string specification;
  Lines archives;
  std::string box;
  std::string comspec;
  std::string message;  // the lines of the box, separated by "/"
};

const RefusalCase kRefusals[] = {
    {"EmptyList",
     "C:\\ZIPS\\*.ZIP",
     {},
     "alpha\r\n",
     "C:\\RECORD.EXE",
     "The archive list is empty./Nothing was stamped."},
    {"FewerLinesThanArchives",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP", "B.ZIP", "C.ZIP"},
     "a\r\nb",
     "C:\\RECORD.EXE",
     "3 archives, but only 2 description lines./Nothing was stamped."},
    {"EmptyBox",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP"},
     "",
     "C:\\RECORD.EXE",
     "1 archive, but no description lines./Nothing was stamped."},
    {"CommandLineOf125Characters",
     std::string(kDeepDirectory) + "*.ZIP",
     {"ABCDEFGH.ZIP"},
     "x\r\n",
     "C:\\RECORD.EXE",
     "The command line for ABCDEFGH.ZIP has 125 characters (at most 124)./Nothing was stamped."},
    {"MissingDirectory",
     "C:\\NOPE\\*.ZIP",
     {"A.ZIP"},
     "x\r\n",
     "C:\\RECORD.EXE",
     "The archive directory does not exist:/C:\\NOPE\\/Nothing was stamped."},
    {"MissingDrive",
     "Q:\\ZIPS\\*.ZIP",
     {"A.ZIP"},
     "x\r\n",
     "C:\\RECORD.EXE",
     "The archive directory is on a drive that does not exist:/Q:\\ZIPS\\/Nothing was stamped."},
    {"BadDirectoryName",
     "C:\\A+B\\*.ZIP",
     {"A.ZIP"},
     "x\r\n",
     "C:\\RECORD.EXE",
     "The archive directory is not a valid name:/C:\\A+B\\/Nothing was stamped."},
    {"WildcardInTheDirectory",
     "C:\\ZI*\\*.ZIP",
     {"A.ZIP"},
     "x\r\n",
     "C:\\RECORD.EXE",
     "The archive directory is not a valid name:/C:\\ZI*\\/Nothing was stamped."},
    {"MissingInterpreter",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP"},
     "x\r\n",
     "C:\\NOPE.EXE",
     "The command interpreter (COMSPEC) cannot be found./Nothing was stamped."},
    {"InterpreterNotExecutable",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP"},
     "x\r\n",
     "C:\\runs.log",
     "The command interpreter (COMSPEC) cannot be found./Nothing was stamped."},
    {"InterpreterNoProgram",
     "C:\\ZIPS\\*.ZIP",
     {"A.ZIP"},
     "x\r\n",
     "C:\\TEXT.EXE",
     "The command interpreter C:\\TEXT.EXE (COMSPEC) is not a program./Nothing was stamped."},
    {"BlankAtTheEndOfTheDirectory",
     "C:\\ZIPS \\*.ZIP",
     {"A.ZIP"},
     "x\r\n",
     "",
     "The archive directory \"C:\\ZIPS \\\" holds a blank,/at which the command line would be "
     "split./Type the directory without it./Nothing was stamped."},
};

class Refusal : public Batch, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, SaysWhyAndChangesNothing) {
  const RefusalCase& c = GetParam();
  write_file(drive.root() / "runs.log", "");
  write_file(drive.root() / "TEXT.EXE", "not a program");
  ::chmod((drive.root() / "TEXT.EXE").c_str(), 0755);
  write_file(drive.folder("ZIPS") / "FILE_ID.DIZ", "old");
  fill(c.specification, c.archives, c.box, "ZIPS");
  if (!c.comspec.empty()) comspec.set(c.comspec);
  const std::string before = fields();
  const std::string shown = press_go();

  EXPECT_EQ(shown, c.message);
  EXPECT_EQ(runtime.loaded_form("MessageBox"), nullptr);
  EXPECT_EQ(fields(), before);
  EXPECT_EQ(focus(), names::kGoButton);
  EXPECT_EQ(read_file(drive.root() / "ZIPS/FILE_ID.DIZ"), "old");
  EXPECT_FALSE(fs::exists(drive.root() / "work/FILE_ID.DIZ"));
  EXPECT_EQ(read_file(drive.root() / "runs.log"), "");
  EXPECT_EQ(backend.leaves(), 0);
}

INSTANTIATE_TEST_SUITE_P(Batch, Refusal, ::testing::ValuesIn(kRefusals), case_name<RefusalCase>);

// What the archive directory holds when Go is pressed: an archive that is no longer there,
// or a FILE_ID.DIZ that is a folder or a link, refuses the batch before anything is run.
TEST_F(Batch, AListedArchiveThatIsGoneOrAFileIdDizThatIsNoFileOfItsOwnIsRefused) {
  const std::vector<std::pair<std::function<void(const fs::path&)>, std::string>> cases = {
      {[](const fs::path& zips) { fs::remove(zips / "B.ZIP"); },
       "B.ZIP is not a file in C:\\ZIPS\\./Leave the File Spec field to list the archives "
       "again./Nothing was stamped."},
      {[](const fs::path& zips) {
         fs::remove(zips / "B.ZIP");
         fs::create_directory(zips / "B.ZIP");
       },
       "B.ZIP is not a file in C:\\ZIPS\\./Leave the File Spec field to list the archives "
       "again./Nothing was stamped."},
      {[](const fs::path& zips) { fs::create_directory(zips / "FILE_ID.DIZ"); },
       "FILE_ID.DIZ in C:\\ZIPS\\ is a folder; rename or remove it./Nothing was stamped."},
      {[](const fs::path& zips) {
         write_file(zips / "OTHER", "someone else's");
         fs::create_symlink(zips / "OTHER", zips / "FILE_ID.DIZ");
       },
       "FILE_ID.DIZ in C:\\ZIPS\\ is a link; remove it./Nothing was stamped."},
      {[](const fs::path& zips) {
         write_file(zips / "OTHER", "someone else's");
         fs::create_hard_link(zips / "OTHER", zips / "FILE_ID.DIZ");
       },
       "FILE_ID.DIZ in C:\\ZIPS\\ is a link; remove it./Nothing was stamped."},
  };
  for (const auto& [arrange, message] : cases) {
    fs::remove_all(drive.root() / "ZIPS");
    fill("C:\\ZIPS\\*.ZIP", {"A.ZIP", "B.ZIP"}, "a\r\nb\r\n", "ZIPS");
    arrange(drive.root() / "ZIPS");
    const std::string before = fields();
    EXPECT_EQ(press_go(), message);
    EXPECT_EQ(fields(), before);
    EXPECT_EQ(runs(), Lines{});
    control(names::kArchiveList).clear_items();
  }
}

struct ReportCase {
  const char* name;
  std::size_t archives;
  std::string failing;  // BATCH_RECORD_FAIL: the runs whose command line holds it fail
  std::string report;   // the lines of the report, separated by "/"
};

std::string numbered_archive(std::size_t index) {
  return "A" + std::string(index < 10 ? "0" : "") + std::to_string(index) + ".ZIP";
}

const ReportCase kReports[] = {
    {"AllStamped", 3, "", "Stamped 3 archives."},
    {"OneArchive", 1, "", "Stamped 1 archive."},
    {"OneRefused", 3, "A02.ZIP=3",
     "Stamped 2 of 3 archives./A02.ZIP: status 3, not a ZIP archive it may update"},
    {"InterpreterFailures", 2, "A01.ZIP=127",
     "Stamped 1 of 2 archives./A01.ZIP: status 127, the archiver was not found"},
    {"UnknownAndSignal", 2, "PKZIP=137",
     "Stamped 0 of 2 archives./A01.ZIP: status 137, ended by signal 9/A02.ZIP: status 137, ended "
     "by signal 9"},
    {"FifteenShown", 17, "PKZIP=4", ""},
};

class Report : public Batch, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(Report, SaysHowManyWereStampedAndWhyTheOthersWereNot) {
  const ReportCase& c = GetParam();
  Lines archives;
  std::string box;
  for (std::size_t i = 1; i <= c.archives; ++i) {
    archives.push_back(numbered_archive(i));
    box += "line " + std::to_string(i) + "\r\n";
  }
  const ScopedEnv failing{"BATCH_RECORD_FAIL", c.failing};
  fill("C:\\ZIPS\\*.ZIP", archives, box, "ZIPS");
  std::string expected = c.report;
  if (expected.empty()) {  // every run fails: fifteen lines, then the count of the rest
    expected = "Stamped 0 of " + std::to_string(c.archives) + " archives.";
    for (std::size_t i = 1; i <= 15; ++i) {
      expected += "/" + numbered_archive(i) + ": status 4, the archive could not be written";
    }
    expected += "/and " + std::to_string(c.archives - 15) + " more.";
  }
  EXPECT_EQ(press_go(), expected);
  EXPECT_EQ(runs().size(), c.archives);
  EXPECT_EQ(fields(), "||");
  EXPECT_EQ(focus(), names::kSpecificationField);
  EXPECT_EQ(backend.bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Batch, Report, ::testing::ValuesIn(kReports), case_name<ReportCase>);

// Before each run the name must still lead to the file that was listed: one that now
// leads to another file, or to none, is not run, and the report says why.
TEST_F(Batch, AnArchiveWhoseNameNowLeadsElsewhereIsNotRun) {
  fill("C:\\ZIPS\\*.ZIP", {}, "a\r\nb\r\nc\r\n", "ZIPS");
  const fs::path zips = drive.root() / "ZIPS";
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) write_file(zips / name, name);
  std::vector<forms::ListItem> items;
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
    const dos::FileIdentity identity = *dos::host_file_identity(zips / name);
    items.push_back({name, forms::ItemValue{identity.device, identity.inode}});
  }
  control(names::kArchiveList).add_items(std::move(items));
  write_file(zips / "NEW.ZIP", "another file");
  fs::rename(zips / "NEW.ZIP", zips / "B.ZIP");
  EXPECT_EQ(press_go(),
            "Stamped 2 of 3 archives./B.ZIP: not stamped, another file has taken its name");
  EXPECT_EQ(runs(), (Lines{"/C|PKZIP -U C:\\ZIPS\\A.ZIP C:\\ZIPS\\FILE_ID.DIZ|a",
                           "/C|PKZIP -U C:\\ZIPS\\C.ZIP C:\\ZIPS\\FILE_ID.DIZ|c"}));
  EXPECT_EQ(fields(), "||");
}

// Failures that only the attempt reveals end the program by the fatal path. Each case runs
// in a child process (as an ordinary user where file modes must count) and reports the
// error number and whether the windows were on the screen when it struck.
struct FatalCase {
  const char* name;
  std::function<void(const dos::testing::TempDrive&)> arrange;
  bool ordinary_user;
  std::optional<rlimit> file_size_limit;
  std::string line;
  std::string expected;  // "<number> <windows on|off>"
};

const FatalCase kFatalCases[] = {
    {"DiskFullWhileWriting", [](const dos::testing::TempDrive&) {}, false, rlimit{4, 4},
     "0123456789", "61 on"},
};

class Fatal : public Batch, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(Fatal, EndsTheProgramWithTheMessage) {
  const FatalCase& c = GetParam();
  drive.folder("ZIPS");
  c.arrange(drive);
  fill("C:\\ZIPS\\*.ZIP", {"A.ZIP"}, c.line + "\r\n", "ZIPS");
  if (c.ordinary_user) {
    for (const fs::path& path : {drive.root(), drive.root() / "ZIPS", drive.root() / "work"}) {
      ::chmod(path.c_str(), 0777);
    }
  }
  std::string seen = "no failure";
  runtime.set_fatal_handler(
      [&](const dos::RuntimeError& error, std::string_view module, std::string_view) {
        seen = std::to_string(error.number()) + (backend.on_screen() ? " on" : " off") +
               (module == "MAINFRM" ? "" : " in " + std::string(module));
      });
  int pipe_fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (c.ordinary_user && ::geteuid() == 0 && !test_support::become_nobody()) {
      ::_exit(100);
    }
    if (c.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      ::setrlimit(RLIMIT_FSIZE, &*c.file_size_limit);
    }
    backend.alt('g');
    runtime.run_until_idle();
    (void)!::write(pipe_fds[1], seen.data(), seen.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string reported;
  char buffer[64];
  for (ssize_t got = 0; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    reported.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(reported, c.expected);
  EXPECT_EQ(runs(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Batch, Fatal, ::testing::ValuesIn(kFatalCases), case_name<FatalCase>);

}  // namespace
