#pragma once
// A form holding a drive list, a directory list and a file list on a scratch DOS machine:
// drive C: on a temporary folder, D: on a folder inside it and E: on a folder that does
// not exist.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/machine.h"
#include "forms/drive_list.h"
#include "forms/form_description.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "support/list_items.h"
#include "support/temp_drive.h"

namespace forms::testing {

using test_support::items_of;

class ListControlsTest : public ::testing::Test {
 protected:
  // Installs the machine with its current directory at working (below C:), then shows the
  // form. Cancel is a cancel button, so that Esc has somewhere else to go.
  void open(const std::string& working = "", const std::string& pattern = "*.*") {
    drive.folder("d");
    drive.folder(working);
    dos::install_machine(dos::Machine(
        {"DOSDRIVE_C=" + drive.root().string(), "DOSDRIVE_D=" + (drive.root() / "d").string(),
         "DOSDRIVE_E=" + (drive.root() / "gone").string()},
        "/nonexistent-z", drive.root() / working));
    FormDescription form;
    form.name = "Lists";
    form.module = "LISTS";
    form.height = 19;
    form.width = 48;
    ControlSettings files;
    files.pattern = pattern;
    ControlSettings cancel;
    cancel.cancel_button = true;
    form.controls = {
        {"Drive1", ControlKind::kDriveList, 1, 1, 1, 21, 0, kTabStop, "", 7, 0, {}},
        {"Dir1", ControlKind::kDirectoryList, 3, 1, 11, 21, 1, kTabStop, "", 7, 0, {}},
        {"File1", ControlKind::kFileList, 1, 25, 13, 18, 2, kTabStop, "", 7, 0, files},
        {"Cancel", ControlKind::kCommandButton, 15, 28, 1, 12, 3, kTabStop, "&Cancel", 7,
         kDefaultColour, cancel},
    };
    runtime.register_form(form);
    runtime.show("Lists");
    runtime.process_queue();
    runtime.set_event_logging(true);
  }

  Control& control(std::string_view name) { return runtime.control("Lists", name); }
  std::string focus() const { return runtime.focus() ? runtime.focus()->name() : "none"; }
  // The screen cell of a control's row and column.
  std::pair<int, int> cell(std::string_view name, int row = 0, int column = 0) {
    const auto [top, left] = runtime.screen_cell(control(name));
    return {top + row, left + column};
  }
  void click(std::string_view name, int row = 0, int column = 0) {
    const auto [r, c] = cell(name, row, column);
    backend.click(r, c);
  }
  void keys(std::initializer_list<Key> list) {
    for (const Key key : list) backend.key(key);
    runtime.run_until_idle();
  }
  std::string screen_row(int row) const {
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      text += static_cast<char>(runtime.screen().at(row, column).ch);
    }
    return text;
  }

  dos::testing::TempDrive drive;
  HeadlessBackend backend;
  Runtime runtime{backend};
};

}  // namespace forms::testing
