#include "mainfrm/archive_label.h"

#include <algorithm>

#include "dos/codepage.h"
#include "dos/shown_names.h"

namespace mainfrm {

bool host_name_differs(const dos::Text& name, const dos::Text& host) {
  const std::string_view a = name.view();
  const std::string_view b = host.view();
  if (b.empty()) return false;
  return !std::ranges::equal(a, b, [](char x, char y) {
    return dos::capital_letter(static_cast<unsigned char>(x)) ==
           dos::capital_letter(static_cast<unsigned char>(y));
  });
}

dos::Text archive_label(const dos::Text& name, const dos::Text& host) {
  if (!host_name_differs(name, host)) return name;
  std::string label = name.bytes() + " (" + host.bytes() + ")";
  if (label.size() > dos::kTextMax) label.resize(dos::kTextMax);
  return dos::Text(label);
}

dos::Text archive_label_in(const dos::Text& directory, const dos::Text& name) {
  return archive_label(name, dos::shown_host_name(directory, name));
}

}  // namespace mainfrm
