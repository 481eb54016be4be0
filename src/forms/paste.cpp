#include "forms/paste.h"

#include <algorithm>

#include "dos/text.h"

namespace forms {

namespace {

bool is_control(char c) {
  return static_cast<unsigned char>(c) < 0x20;
}

}  // namespace

std::string single_line_paste(std::string_view bytes) {
  std::string kept;
  kept.reserve(bytes.size());
  std::ranges::copy_if(bytes, std::back_inserter(kept), [](char c) { return !is_control(c); });
  return kept;
}

std::string multi_line_paste(std::string_view bytes) {
  std::string kept;
  kept.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      kept += dos::kCrLf;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (!is_control(c)) {
      kept += c;
    }
  }
  return kept;
}

PasteResult insert_pasted(std::string& text, std::size_t& caret, std::string_view kept) {
  const std::size_t room = dos::kTextMax - std::min(dos::kTextMax, text.size());
  std::size_t taken = std::min(room, kept.size());
  if (taken > 0 && taken < kept.size() && kept.substr(taken - 1, 2) == dos::kCrLf) --taken;
  text.insert(caret, kept.substr(0, taken));
  caret += taken;
  return taken < kept.size() ? PasteResult::kCut : PasteResult::kWhole;
}

}  // namespace forms
