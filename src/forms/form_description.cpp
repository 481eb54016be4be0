#include "forms/form_description.h"

#include <algorithm>

namespace forms {

namespace {

unsigned char fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return fold(x) == fold(y); });
}

const EventBinding* FormDescription::binding(std::string_view control, Event event) const {
  for (const EventBinding& row : events) {
    if (row.event == event && same_name(row.control, control)) return &row;
  }
  return nullptr;
}

}  // namespace forms
