#include "dos/collate.h"

#include <array>

namespace dos {

namespace {

// The accented letters of code page 437 (0x80 to 0xA5), each with its unaccented capital.
constexpr std::string_view kAccentedFrom80 =
    "CUEAAAACEEEIIIAAE"  // 80..90: Ç ü é â ä à å ç ê ë è ï î ì Ä Å É
    "AAOOOUUYOU"         // 91..9A: æ Æ ô ö ò û ù ÿ Ö Ü
    ;
constexpr std::string_view kAccentedFromA0 = "AIOUNN";  // A0..A5: á í ó ú ñ Ñ

constexpr std::array<unsigned char, 256> make_sequence() {
  std::array<unsigned char, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<unsigned char>(i);
  for (std::size_t c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 'a' + 'A');
  for (std::size_t i = 0; i < kAccentedFrom80.size(); ++i) {
    table[0x80 + i] = static_cast<unsigned char>(kAccentedFrom80[i]);
  }
  for (std::size_t i = 0; i < kAccentedFromA0.size(); ++i) {
    table[0xA0 + i] = static_cast<unsigned char>(kAccentedFromA0[i]);
  }
  return table;
}

constexpr std::array<unsigned char, 256> kSequence = make_sequence();

}  // namespace

unsigned char collate_weight(unsigned char byte) {
  return kSequence[byte];
}

int collate_compare(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const int wa = kSequence[static_cast<unsigned char>(a[i])];
    const int wb = kSequence[static_cast<unsigned char>(b[i])];
    if (wa != wb) return wa - wb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace dos
