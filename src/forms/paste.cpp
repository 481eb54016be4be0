#include "forms/paste.h"

#include <algorithm>

#include "dos/text.h"

namespace forms {

namespace {

bool is_control(char c) {
  return static_cast<unsigned char>(c) < 0x20;
}

// The length of the line end (CR LF, LF or CR) that begins at i, 0 where none does.
std::size_t line_end_at(std::string_view bytes, std::size_t i) {
  if (bytes[i] == '\n') return 1;
  if (bytes[i] != '\r') return 0;
  return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
}

// The bytes kept of a paste, each line end replaced by line_end.
std::string kept_of(std::string_view bytes, std::string_view line_end) {
  std::string kept;
  kept.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (const std::size_t length = line_end_at(bytes, i); length > 0) {
      kept += line_end;
      i += length - 1;
    } else if (!is_control(bytes[i])) {
      kept += bytes[i];
    }
  }
  return kept;
}

}  // namespace

std::string single_line_paste(std::string_view bytes) {
  // The line ends that end the paste, as a copied line carries them, go; the others join
  // the lines with a blank.
  const std::size_t last = bytes.find_last_not_of("\r\n");
  return kept_of(bytes.substr(0, last == std::string_view::npos ? 0 : last + 1), " ");
}

std::string multi_line_paste(std::string_view bytes) {
  return kept_of(bytes, dos::kCrLf);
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
