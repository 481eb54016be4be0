#pragma once
// The settings that form descriptions give their controls, by what they are for, so that each
// form's table names them in its last column rather than spelling the fields out.

#include <string>
#include <utility>

#include "forms/form_description.h"

namespace forms::settings {

// A button's colour when it has none of its own: the run time's.
inline constexpr int kButtonColour = kDefaultColour;

inline ControlSettings plain() {
  return ControlSettings{};
}

inline ControlSettings field() {  // border style 1, no scroll bars
  ControlSettings settings;
  settings.border_style = 1;
  return settings;
}

inline ControlSettings text_area() {  // a field whose lines wrap
  ControlSettings settings = field();
  settings.multi_line = true;
  return settings;
}

inline ControlSettings sorted() {
  ControlSettings settings;
  settings.sorted = true;
  return settings;
}

inline ControlSettings aligned(Alignment alignment) {  // no border
  ControlSettings settings;
  settings.alignment = alignment;
  return settings;
}

inline ControlSettings centred() {
  return aligned(Alignment::kCentre);
}

inline ControlSettings right_aligned() {
  return aligned(Alignment::kRight);
}

inline ControlSettings files_matching(std::string pattern) {  // a file list's names
  ControlSettings settings;
  settings.pattern = std::move(pattern);
  return settings;
}

inline ControlSettings cancel_button() {  // pressed by Esc
  ControlSettings settings;
  settings.cancel_button = true;
  return settings;
}

}  // namespace forms::settings
