/*
 * Plays scripted input from one queue and records what is asked of the display as a copied screen,
 * flags and counters. The input helpers append steps at the back and next_event() takes them from
 * the front, so a probe runs after the events queued before it have been handed out.
 */
#include "forms/headless_backend.h"

namespace forms {

void HeadlessBackend::present(const CellScreen& screen) {
  screen_ = screen;
  ++presents_;
}

InputEvent HeadlessBackend::next_event() {
  for (;;) {
    if (script_.empty()) {
      // An empty script is no lasting end: steps pushed later are still delivered by the next
      // call.
      InputEvent end;
      end.kind = InputEvent::Kind::kTerminate;
      return end;
    }
    // The step leaves the queue before its probe runs, so a probe can push further steps itself.
    Step next = std::move(script_.front());
    script_.pop_front();
    if (!next.probe) return next.event;
    next.probe();
  }
}

void HeadlessBackend::probe(std::function<void()> probe) {
  script_.push_back(Step{InputEvent{}, std::move(probe)});
}

void HeadlessBackend::leave_screen() {
  on_screen_ = false;
  ++leaves_;
}

void HeadlessBackend::enter_screen() {
  on_screen_ = true;
  ++enters_;
}

void HeadlessBackend::key(Key key, unsigned char ch) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = KeyEvent{key, ch};
  push(event);
}

void HeadlessBackend::type(std::string_view bytes) {
  for (const char byte : bytes) key(Key::kChar, static_cast<unsigned char>(byte));
}

void HeadlessBackend::mouse(MouseAction action, int row, int column) {
  InputEvent event;
  event.kind = InputEvent::Kind::kMouse;
  event.mouse = MouseEvent{action, row, column, 1};
  push(event);
}

void HeadlessBackend::paste(std::string_view bytes) {
  InputEvent event;
  event.kind = InputEvent::Kind::kPaste;
  event.paste = std::string(bytes);
  push(event);
}

void HeadlessBackend::click(int row, int column) {
  mouse(MouseAction::kPress, row, column);
  mouse(MouseAction::kRelease, row, column);
}

}  // namespace forms
