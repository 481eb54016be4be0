#pragma once
// A backend without a display, for tests: it keeps the last screen presented and replays
// scripted keys and mouse actions. With the script used up, next_event() reports
// kTerminate (signal 0), which ends Runtime::run_until_idle().

#include <deque>
#include <functional>
#include <string_view>

#include "forms/backend.h"

namespace forms {

class HeadlessBackend : public Backend {
 public:
  void present(const CellScreen& screen) override;
  InputEvent next_event() override;
  void leave_screen() override;
  void enter_screen() override;
  void clear_plain_screen() override { ++plain_screen_clears_; }
  void discard_input() override { ++discards_; }
  void bell() override { ++bells_; }
  void shutdown() override { shut_down_ = true; }
  int visible_rows() const override { return visible_rows_; }
  void set_visible_rows(int rows) { visible_rows_ = rows; }

  // The script
  void push(const InputEvent& event) { script_.push_back(Step{event, nullptr}); }
  void key(Key key, unsigned char ch = 0);
  // Each byte as a printable key.
  void type(std::string_view bytes);
  void alt(char letter) { key(Key::kAlt, static_cast<unsigned char>(letter)); }
  void mouse(MouseAction action, int row, int column);
  // A bracketed paste of code page 437 bytes, as the terminal backend delivers it.
  void paste(std::string_view bytes);
  // Press and release on the same cell.
  void click(int row, int column);
  // Runs the probe when the script reaches this point, e.g. to look at a modal box.
  void probe(std::function<void()> probe);
  bool script_empty() const { return script_.empty(); }

  // What the run time did
  const CellScreen& screen() const { return screen_; }
  bool on_screen() const { return on_screen_; }
  int presents() const { return presents_; }
  int leaves() const { return leaves_; }
  int enters() const { return enters_; }
  int plain_screen_clears() const { return plain_screen_clears_; }
  int discards() const { return discards_; }
  int bells() const { return bells_; }
  bool shut_down() const { return shut_down_; }

 private:
  struct Step {
    InputEvent event;
    std::function<void()> probe;
  };
  std::deque<Step> script_;
  CellScreen screen_;
  bool on_screen_ = true;
  int presents_ = 0;
  int leaves_ = 0;
  int enters_ = 0;
  int plain_screen_clears_ = 0;
  int discards_ = 0;
  int bells_ = 0;
  bool shut_down_ = false;
  int visible_rows_ = kScreenRows;
};

}  // namespace forms
