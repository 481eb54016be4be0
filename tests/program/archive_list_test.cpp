// Leaving the specification field fills the archive list: which files a specification
// finds, the sorted order, a list that shows only what the field names now, the identity
// kept beside each name, and the quiet end on a failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"
#include "support/temp_drive.h"

namespace {

namespace names = mainfrm::names;

using Names = std::vector<std::string>;

// The main window on a headless screen, fatal errors recorded instead of ending the test.
struct Window {
  Window() : Window(std::nullopt) {}
  explicit Window(std::optional<forms::FormDescription> replacement) {
    runtime.set_fatal_handler([this](const dos::RuntimeError& error, std::string_view,
                                     std::string_view) { fatal.push_back(error.number()); });
    if (replacement) {
      runtime.register_form(*replacement);
      runtime.show(mainfrm::kFormName);
    } else {
      app::start(runtime);
    }
    runtime.process_queue();
  }
  forms::Control& control(std::string_view name) { return runtime.control(names::kForm, name); }

  // Puts the specification into Text2 and leaves the field with Tab (going back into it
  // first when the focus is elsewhere).
  void leave_with(std::string_view specification) {
    control(names::kSpecificationField).set_text(dos::Text(specification));
    if (runtime.focus() != &control(names::kSpecificationField)) backend.key(forms::Key::kBackTab);
    backend.key(forms::Key::kTab);
    runtime.run_until_idle();
  }

  Names items() {
    Names names;
    forms::Control& list = control(names::kArchiveList);
    for (long i = 0; i < static_cast<long>(list.item_count()); ++i) {
      names.push_back(list.item(i).bytes());
    }
    return names;
  }

  // Nothing but the list tells how a run went: no fatal end, no bell, no box, and the
  // focus where Tab put it.
  void expect_quiet() {
    EXPECT_EQ(fatal, std::vector<int>{});
    EXPECT_EQ(backend.bells(), 0);
    EXPECT_FALSE(runtime.modal_form_up());
    EXPECT_EQ(runtime.focus(), &control(names::kDescriptionFileField));
  }

  forms::HeadlessBackend backend;
  forms::Runtime runtime{backend};
  std::vector<int> fatal;
};

// Drive C: with host names in both cases; the working directory is C:\CUR. B.ZIP comes
// before a.zip in the folder's order.
class ArchiveListTest : public ::testing::Test {
 protected:
  ArchiveListTest() {
    for (const char* file :
         {"ARC/B.ZIP", "ARC/a.zip", "ARC/.h.zip", "ARC/notes.txt", "ORDER/ab.zip", "ORDER/a1.zip",
          "ORDER/a.zip", "CUR/x.zip", "CUR/y.txt", "DOWNLOAD/a.zip", "DOWNLOAD.S/z.zip"}) {
      drive.file(file, "PK");
    }
    drive.folder("ARC/D.ZIP");
  }

  dos::testing::TempDrive drive{"CUR"};
};

struct Case {
  const char* specification;
  Names listed;
};

TEST_F(ArchiveListTest, ListsThePlainFilesEachSpecificationFindsInSortedOrder) {
  const Case cases[] = {
      {"", {}},
      {"   ", {"X.ZIP", "Y.TXT"}},
      {"C:\\ARC\\", {"A.ZIP", "B.ZIP", "NOTES.TXT"}},
      {"C:\\ARC", {}},
      {"C:\\ARC\\*.ZIP", {"A.ZIP", "B.ZIP"}},
      {"c:\\arc\\*.zip", {"A.ZIP", "B.ZIP"}},
      {"C:\\ARC\\*.ZIP ", {"A.ZIP", "B.ZIP"}},
      {"C:\\ORDER\\*.*", {"A.ZIP", "A1.ZIP", "AB.ZIP"}},
      {"*.ZIP", {"X.ZIP"}},
      {"C:\\DOWNLOADS\\*.ZIP", {"Z.ZIP"}},
      // Nothing matches, or the search fails: the list stays empty and nothing shows.
      {"C:\\ARC\\*.RAR", {}},
      {"C:\\NONE\\*.ZIP", {}},
      {"Q:\\*.ZIP", {}},
      {"C:\\ARC\\|.ZIP", {}},
      {" C:\\ARC\\*.ZIP", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.specification + "\"");
    Window window;
    window.leave_with(c.specification);
    EXPECT_EQ(window.items(), c.listed);
    EXPECT_EQ(window.control(names::kSpecificationField).text().bytes(), c.specification);
    window.expect_quiet();
  }
}

// Whatever the list held before, each leave shows what the field names now: the same
// specification again, another one, one that finds nothing, an empty or a refused one.
TEST_F(ArchiveListTest, EachLeaveListsOnlyWhatTheFieldNamesNow) {
  const std::vector<std::pair<Names, Names>> cases = {
      {{"C:\\ARC\\*.ZIP", "C:\\ARC\\*.ZIP"}, {"A.ZIP", "B.ZIP"}},
      {{"C:\\ORDER\\*.*", "C:\\ARC\\*.ZIP"}, {"A.ZIP", "B.ZIP"}},
      {{"C:\\ARC\\*.ZIP", "C:\\ORDER\\*.*"}, {"A.ZIP", "A1.ZIP", "AB.ZIP"}},
      {{"C:\\ARC\\*.ZIP", "C:\\NONE\\*.ZIP"}, {}},
      {{"C:\\ARC\\*.ZIP", ""}, {}},
      {{"C:\\ARC\\*.ZIP", "Q:\\*.ZIP"}, {}},
      {{"C:\\ARC\\*.ZIP", " C:\\ARC\\*.ZIP"}, {}},
  };
  for (const auto& [specifications, listed] : cases) {
    SCOPED_TRACE(specifications.back());
    Window window;
    for (const std::string& specification : specifications) window.leave_with(specification);
    EXPECT_EQ(window.items(), listed);
    window.expect_quiet();
  }
}

// Beside each name the list keeps, unseen, the identity of the file it led to (the device
// and inode of a status).
// A link keeps the identity of the file it leads to.
TEST_F(ArchiveListTest, EachNameKeepsTheIdentityOfItsFile) {
  std::filesystem::create_symlink("a.zip", drive.root() / "ARC" / "C.ZIP");
  Window window;
  window.leave_with("C:\\ARC\\*.ZIP");
  ASSERT_EQ(window.items(), (Names{"A.ZIP", "B.ZIP", "C.ZIP"}));
  for (const auto& [index, host_name] :
       {std::pair{0L, "a.zip"}, std::pair{1L, "B.ZIP"}, std::pair{2L, "a.zip"}}) {
    struct stat status {};
    ASSERT_EQ(::stat((drive.root() / "ARC" / host_name).c_str(), &status), 0);
    EXPECT_EQ(window.control("List1").item_value(index),
              (forms::ItemValue{status.st_dev, status.st_ino}));
  }
}

TEST_F(ArchiveListTest, AListThatRefusesItemsEndsTheRunQuietly) {
  // List1 as a label, which has no items: adding raises 423.
  forms::FormDescription broken = mainfrm::description();
  for (forms::ControlDescription& described : broken.controls) {
    if (described.name == names::kArchiveList) described.kind = forms::ControlKind::kLabel;
  }
  Window window(broken);
  window.leave_with("C:\\ARC\\*.ZIP");
  window.expect_quiet();
}

}  // namespace
