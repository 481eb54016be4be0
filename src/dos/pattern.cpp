/*
 * Decides whether a DOS name fits a wildcard pattern by expanding both into the same 11-character
 * form and comparing them position by position.
 */
#include "dos/pattern.h"

#include <array>
#include <cstddef>

#include "dos/text.h"

namespace dos {

namespace {

constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kExtensionWidth = 3;
using Fields = std::array<char, kNameWidth + kExtensionWidth>;

void fill_field(std::string_view part, char* field, std::size_t width) {
  std::size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    if (part[i] == '*') break;
    field[i] = to_capital(part[i]);
  }
  const bool star = i < width && i < part.size();
  for (; i < width; ++i) field[i] = star ? '?' : ' ';
}

Fields fields_of(std::string_view name) {
  Fields fields{};
  const std::size_t dot = name.find('.');
  // Without a dot the whole name goes to the first field and the extension stays blank, so "*"
  // alone does not match "A.TXT".
  fill_field(name.substr(0, dot), fields.data(), kNameWidth);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  fill_field(extension, fields.data() + kNameWidth, kExtensionWidth);
  return fields;
}

}  // namespace

bool matches_pattern(std::string_view pattern, std::string_view dos_name) {
  const Fields wanted = fields_of(pattern);
  const Fields name = fields_of(dos_name);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != name[i]) return false;
  }
  return true;
}

}  // namespace dos
