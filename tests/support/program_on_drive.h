#pragma once
// The program's forms on the headless backend over a temporary drive C:, for the tests of
// its handlers: the drive, the backend and the run time, the main window's controls by
// name, the focus, and clicks on a control.

#include <string>
#include <string_view>

#include "app/startup.h"
#include "forms/headless_backend.h"
#include "forms/runtime.h"
#include "mainfrm/names.h"
#include "support/temp_drive.h"

namespace test_support {

template <class Backend = forms::HeadlessBackend>
class ProgramOnDrive {
 public:
  // working: the DOS current directory below C: ("" for its root).
  explicit ProgramOnDrive(std::string_view working = "") : drive(working) {}

  // Starts the program as its start module does and handles what that queued.
  void start() {
    app::start(runtime);
    runtime.process_queue();
  }

  forms::Control& control(std::string_view name) {
    return runtime.control(mainfrm::names::kForm, name);
  }
  std::string focus() const { return runtime.focus() ? runtime.focus()->name() : "none"; }

  // Clicks the cell row, column counted from the control's top left corner on the screen.
  void click_on(std::string_view name, int row = 0, int column = 0) {
    const auto [top, left] = runtime.screen_cell(control(name));
    backend.click(top + row, left + column);
  }

  dos::testing::TempDrive drive;
  Backend backend;
  forms::Runtime runtime{backend};
};

}  // namespace test_support
