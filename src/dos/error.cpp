#include "dos/error.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dos {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 15> kMessages{{
    {5, "Illegal function call"},
    {7, "Out of memory"},
    {52, "Bad file name or number"},
    {55, "File already open"},
    {61, "Disk full"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {271, "Invalid screen mode"},
    {272, "Invalid when forms are showing"},
    {401, "Can't show non-modal form when modal form is displayed"},
    {423, "Property or control not found"},
}};

}  // namespace

std::string_view error_message(int number) {
  const auto* found = std::find_if(kMessages.begin(), kMessages.end(),
                                   [number](const auto& entry) { return entry.first == number; });
  return found == kMessages.end() ? std::string_view("Unprintable error") : found->second;
}

RuntimeError::RuntimeError(int number) : number_(number), message_(error_message(number)) {}

void raise(ErrorCode code) {
  throw RuntimeError(code);
}

}  // namespace dos
