/*
 * Works out which host names must be ranked together to settle one numbered DOS name. A shape
 * comes either from a DOS name being looked up or from a host name and a digit count; competes
 * then tests each host name of the folder against it. That test walks the name in place instead of
 * building its parts, so its result has to stay in step with short_name_parts and
 * kept_base_length.
 */
#include "dos/name_family.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "dos/name_rule.h"
#include "dos/names.h"

namespace dos {

namespace {

constexpr std::size_t kMaxDigits = 10;  // of a 32-bit number

}  // namespace

std::optional<NameShape> generated_shape(std::string_view dos_name) {
  const std::size_t dot = dos_name.find('.');
  const std::string_view base = dos_name.substr(0, dot);
  // The last "~" counts, since BASE may hold one itself: "A~B~1" has the prefix "A~B".
  const std::size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos) return std::nullopt;
  const std::string_view number = base.substr(tilde + 1);
  if (number.empty() || number.size() > kMaxDigits || number.front() == '0') return std::nullopt;
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // At equal length, text order is numeric order: "4294967296" is refused, "4294967295" passes.
  if (number.size() == kMaxDigits &&
      number > std::to_string(std::numeric_limits<std::uint32_t>::max())) {
    return std::nullopt;
  }
  // One digit leaves room for 6 characters, so "ABCDEFG~1", with 7, is refused.
  if (tilde > kept_base_length(number.size())) return std::nullopt;
  NameShape shape;
  shape.prefix = std::string(base.substr(0, tilde));
  shape.digits = number.size();
  if (dot != std::string_view::npos) shape.extension = std::string(dos_name.substr(dot + 1));
  return shape;
}

NameShape numbered_shape(std::string_view host_name, std::size_t digits) {
  const ShortNameParts parts = short_name_parts(host_name);
  return NameShape{parts.base.substr(0, kept_base_length(digits)), digits, parts.extension};
}

bool competes(std::string_view host_name, const NameShape& shape) {
  // Rule 1 may give such a name its capitals before any numbering, so it competes whatever the
  // shape.
  if (host_name.find('~') != std::string_view::npos && is_dos_name(host_name)) return true;
  const std::size_t first = host_name.find_first_not_of('.');
  const std::string_view stem =
      first == std::string_view::npos ? std::string_view() : host_name.substr(first);
  const std::size_t dot = stem.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? stem : stem.substr(0, dot);
  // BASE cut to the length its names keep, character by character, until it differs.
  const std::size_t kept = kept_base_length(shape.digits);
  std::size_t matched = 0;
  for (const char c : base) {
    if (matched == kept) break;
    const char mapped = mapped_character(c);
    if (mapped == 0) continue;
    // A prefix shorter than the room must be the whole BASE: for "A~1", host name "AB" fails at
    // "B".
    if (matched == shape.prefix.size() || shape.prefix[matched] != mapped) return false;
    ++matched;
  }
  // From 7 digits on nothing of BASE is kept, so an empty prefix matches any BASE.
  if (matched == 0 && kept > 0) {  // an empty BASE stands as "_"
    if (shape.prefix != "_") return false;
  } else if (matched != shape.prefix.size()) {
    return false;
  }
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : stem.substr(dot + 1);
  std::array<char, 3> head{};
  std::size_t extension_size = 0;
  for (const char c : extension) {
    // Only characters that map to something count towards the 3.
    if (extension_size == head.size()) break;
    if (const char mapped = mapped_character(c); mapped != 0) head[extension_size++] = mapped;
  }
  return std::string_view(head.data(), extension_size) == shape.extension;
}

std::size_t number_digits(std::string_view dos_name) {
  const std::string_view base = dos_name.substr(0, dos_name.find('.'));
  const std::size_t tilde = base.rfind('~');
  // What follows "~" is not checked to be digits: "A~B" gives 1.
  return tilde == std::string_view::npos ? 0 : base.size() - tilde - 1;
}

}  // namespace dos
