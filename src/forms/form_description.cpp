/*
 * Finds an event's handler by scanning the event table in order, ignoring letter case in control
 * names; the first of several matching rows wins.
 */
#include "forms/form_description.h"

#include <algorithm>

#include "dos/text.h"

namespace forms {

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](char x, char y) { return dos::to_capital(x) == dos::to_capital(y); });
}

const EventBinding* FormDescription::binding(std::string_view control, Event event) const {
  for (const EventBinding& row : events) {
    if (row.event == event && same_name(row.control, control)) return &row;
  }
  return nullptr;
}

}  // namespace forms
