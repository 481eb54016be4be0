// Screen operations: the windows leave the screen and come back around a program that
// needs the plain text screen; the text mode is set only while no window is up.
#include <algorithm>

#include "forms/runtime.h"

namespace forms {

namespace {

bool is_text_mode(int mode) {
  return mode == kTextMode40Mono || mode == kTextMode40Colour || mode == kTextMode80Mono ||
         mode == kTextMode80Colour || mode == kTextModeMonochrome;
}

bool is_80_column(int mode) {
  return mode == kTextMode80Mono || mode == kTextMode80Colour || mode == kTextModeMonochrome;
}

}  // namespace

void Runtime::hide_all_windows() {
  // Every modal state ends: the boxes go, and their waiting loops return.
  while (!modal_ids_.empty()) {
    if (Form* modal = form_by_id(modal_ids_.back())) {
      unload_form(*modal);
    } else {
      modal_ids_.pop_back();
    }
  }
  drag_ = Drag::kNone;
  pressed_form_id_ = 0;
  pressed_index_ = -1;
  if (windows_off_) return;
  windows_off_ = true;
  backend_.leave_screen();
}

void Runtime::show_all_windows() {
  if (!is_80_column(text_mode_)) dos::raise(dos::ErrorCode::kInvalidScreenMode);
  if (modal_form_up()) dos::raise(dos::ErrorCode::kCantShowNonModal);
  if (!windows_off_) return;
  windows_off_ = false;
  backend_.enter_screen();
  present();
}

void Runtime::set_text_mode(int mode) {
  if (!is_text_mode(mode)) dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  const bool window_up =
      !windows_off_ && std::ranges::any_of(forms_, [](const auto& f) { return f->visible(); });
  if (window_up) dos::raise(dos::ErrorCode::kInvalidWhenFormsShowing);
  if (mode == text_mode_) return;
  text_mode_ = mode;
  backend_.clear_plain_screen();
}

void Runtime::discard_pending_input() {
  queue_.clear();
  backend_.discard_input();
}

}  // namespace forms
