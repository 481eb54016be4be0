#pragma once
// A text without the blanks and line feeds at its end, as a screen row or a program's
// output is compared.

#include <string>

namespace test_support {

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace test_support
