#pragma once
// Texts: length-counted byte strings in the DOS character set, 0 to 32,767 bytes, any byte
// (NUL included) allowed. Joining past the limit is a failure, never a truncation.

#include <cstddef>
#include <string>
#include <string_view>

namespace dos {

inline constexpr std::size_t kTextMax = 32767;

class Text {
 public:
  Text() = default;
  Text(std::string_view bytes);  // NOLINT(google-explicit-constructor): texts come from literals
  Text(const char* bytes) : Text(std::string_view(bytes)) {}  // NOLINT
  Text(std::size_t count, char byte);

  const std::string& bytes() const { return bytes_; }
  std::string_view view() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  unsigned char at(std::size_t index) const { return static_cast<unsigned char>(bytes_[index]); }

  // Raises 5 "Illegal function call" when the result would pass kTextMax.
  Text& operator+=(const Text& tail);
  friend Text operator+(Text head, const Text& tail) { return head += tail; }

  friend bool operator==(const Text&, const Text&) = default;

 private:
  std::string bytes_;
};

// 1-based position of the first occurrence of needle at or after start, 0 when absent.
// An empty needle is found at start (when start <= size + 1). start below 1 raises 5.
std::size_t instr(const Text& haystack, const Text& needle, long start = 1);
// The first count characters (all when count is larger). A negative count raises 5.
Text left(const Text& text, long count);
// The last count characters (all when count is larger). A negative count raises 5.
Text right(const Text& text, long count);
// From the 1-based start to the end; empty past the end. start below 1 raises 5.
Text mid(const Text& text, long start);
// count characters from the 1-based start. start below 1 or a negative count raises 5.
Text mid(const Text& text, long start, long count);

inline constexpr std::string_view kCrLf = "\r\n";

// The capital of an ASCII letter a to z; every other byte as it is. DOS names and drive
// letters are in capitals.
constexpr char to_capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace dos
