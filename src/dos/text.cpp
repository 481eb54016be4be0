/*
 * Builds, joins and slices byte strings under one length limit. The two constructors here and the
 * append share a single check that raises error 5, and the slicing functions reject bad numbers
 * while they are still signed, before the cast to an unsigned index.
 */
#include "dos/text.h"

#include "dos/error.h"

namespace dos {

namespace {

void check_length(std::size_t length) {
  if (length > kTextMax) raise(ErrorCode::kIllegalFunctionCall);
}

}  // namespace

Text::Text(std::string_view bytes) : bytes_(bytes) {
  check_length(bytes_.size());
}

Text::Text(std::size_t count, char byte) {
  check_length(count);
  bytes_.assign(count, byte);
}

Text& Text::operator+=(const Text& tail) {
  // Checked before the append, so a failed join leaves this text as it was.
  check_length(bytes_.size() + tail.bytes_.size());
  bytes_ += tail.bytes_;
  return *this;
}

std::size_t instr(const Text& haystack, const Text& needle, long start) {
  if (start < 1) raise(ErrorCode::kIllegalFunctionCall);
  const auto from = static_cast<std::size_t>(start - 1);
  // A start just past the end still goes on: instr("AB", "", 3) searches from 2 and gives 3, while
  // start 4 gives 0.
  if (from > haystack.size()) return 0;
  const std::size_t found = haystack.view().find(needle.view(), from);
  return found == std::string_view::npos ? 0 : found + 1;
}

Text left(const Text& text, long count) {
  if (count < 0) raise(ErrorCode::kIllegalFunctionCall);
  return Text(text.view().substr(0, static_cast<std::size_t>(count)));
}

Text right(const Text& text, long count) {
  if (count < 0) raise(ErrorCode::kIllegalFunctionCall);
  const auto n = static_cast<std::size_t>(count);
  // Without this, size - n would wrap below zero.
  if (n >= text.size()) return text;
  return Text(text.view().substr(text.size() - n));
}

Text mid(const Text& text, long start) {
  if (start < 1) raise(ErrorCode::kIllegalFunctionCall);
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return Text();
  return Text(text.view().substr(from));
}

Text mid(const Text& text, long start, long count) {
  if (count < 0) raise(ErrorCode::kIllegalFunctionCall);
  const Text tail = mid(text, start);
  return left(tail, count);
}

}  // namespace dos
