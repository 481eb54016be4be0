#include "dos/name_rule.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/names.h"
#include "dos/text.h"

namespace dos {

namespace {

constexpr std::string_view kNamePunctuation = "!#$%&'()-@^_`{}~";

// What each byte of a host name gives in BASE or EXT (mapped_character), as a table: the
// look-ups run it over every name of a folder.
constexpr std::array<char, 256> kMapped = [] {
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const auto c = static_cast<char>(byte);
    const bool name_char = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') ||
                           (byte < 0x80 && kNamePunctuation.find(c) != std::string_view::npos);
    if (c == ' ' || c == '.' || (byte >= 0x80 && byte < 0xC0)) {
      table[byte] = 0;  // a blank, a dot or a UTF-8 continuation byte gives nothing
    } else {
      table[byte] = name_char ? to_capital(c) : '_';
    }
  }
  return table;
}();

// A part of a host name in name characters: capitals, blanks and dots dropped, any other
// refused character or UTF-8 sequence as one "_".
std::string mapped_part(std::string_view part) {
  std::string out;
  for (const char c : part) {
    if (const char mapped = mapped_character(c); mapped != 0) out += mapped;
  }
  return out;
}

}  // namespace

char mapped_character(char c) {
  return kMapped[static_cast<unsigned char>(c)];
}

ShortNameParts short_name_parts(std::string_view host_name) {
  const std::size_t first = host_name.find_first_not_of('.');
  const std::string_view stem = first == std::string_view::npos ? "" : host_name.substr(first);
  const std::size_t dot = stem.rfind('.');
  ShortNameParts parts;
  parts.base = mapped_part(dot == std::string_view::npos ? stem : stem.substr(0, dot));
  if (dot != std::string_view::npos) parts.extension = mapped_part(stem.substr(dot + 1));
  if (parts.base.empty()) parts.base = "_";
  if (parts.extension.size() > 3) parts.extension.resize(3);
  return parts;
}

std::size_t kept_base_length(std::size_t digits) {
  return 8 - std::min<std::size_t>(digits + 1, 8);
}

std::string numbered_name(const ShortNameParts& parts, std::uint32_t number) {
  const std::string digits = std::to_string(number);
  std::string name = parts.base.substr(0, kept_base_length(digits.size())) + "~" + digits;
  if (!parts.extension.empty()) name += "." + parts.extension;
  return name;
}

namespace {

// The DOS names given so far: positions of the names, in a table of open addressing that
// is sized once for every name a folder can give (each entry gets exactly one), so that it
// never grows and holds 8 bytes a name.
class TakenNames {
 public:
  explicit TakenNames(std::span<const FixedName> names) : names_(names) {
    std::size_t size = 16;
    while (size < 2 * names.size()) size *= 2;
    slots_.assign(size, kEmpty);
  }

  bool contains(std::string_view name) const { return slots_[slot_of(name)] != kEmpty; }
  // Records the name now at position (it must not be taken).
  void take(std::uint32_t position) { slots_[slot_of(names_[position].view())] = position; }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  // The slot that holds name, or the empty slot where it would go.
  std::size_t slot_of(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(name)&mask;; slot = (slot + 1) & mask) {
      const std::uint32_t position = slots_[slot];
      if (position == kEmpty || names_[position].view() == name) return slot;
    }
  }

  std::span<const FixedName> names_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace

bool is_name_char(char c) {
  const char mapped = kMapped[static_cast<unsigned char>(c)];
  return mapped != 0 && (mapped != '_' || c == '_');
}

std::string capitals(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), to_capital);
  return out;
}

std::string small_letters(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

Spelling spelling_of(std::string_view host_name) {
  bool small = false;
  bool capital = false;
  for (const char c : host_name) {
    small = small || (c >= 'a' && c <= 'z');
    capital = capital || (c >= 'A' && c <= 'Z');
  }
  if (!small) return Spelling::kCapitals;
  return capital ? Spelling::kMixed : Spelling::kSmall;
}

void name_in_order(std::size_t count,
                   const std::function<std::string_view(std::size_t)>& host_name_at,
                   std::span<FixedName> names) {
  // Rule 1's spelling of each valid 8.3 name, for its three passes; other names wait.
  constexpr unsigned char kNotValid = 3;
  constexpr unsigned char kNamed = 4;
  std::vector<unsigned char> spelling(count, kNotValid);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view host_name = host_name_at(i);
    if (is_dos_name(host_name)) spelling[i] = static_cast<unsigned char>(spelling_of(host_name));
  }
  TakenNames taken(names.first(count));
  const auto take = [&](std::size_t i, const std::string& name) {
    if (taken.contains(name)) return false;
    names[i] = FixedName(name);
    taken.take(static_cast<std::uint32_t>(i));
    return true;
  };
  for (const Spelling pass : {Spelling::kCapitals, Spelling::kSmall, Spelling::kMixed}) {
    for (std::size_t i = 0; i < count; ++i) {
      if (spelling[i] != static_cast<unsigned char>(pass)) continue;
      if (take(i, capitals(host_name_at(i)))) spelling[i] = kNamed;
    }
  }
  // The next number to try for each BASE~N.EXT shape, so that many long names of one
  // shape do not each count up from 1.
  std::unordered_map<std::string, std::uint32_t> next_number;
  for (std::size_t i = 0; i < count; ++i) {
    if (spelling[i] == kNamed) continue;
    const ShortNameParts parts = short_name_parts(host_name_at(i));
    std::uint32_t& number = next_number[parts.base.substr(0, 6) + "." + parts.extension];
    if (number == 0) number = 1;
    std::string name = numbered_name(parts, number);
    while (!take(i, name)) name = numbered_name(parts, ++number);
    ++number;
  }
}

}  // namespace dos
