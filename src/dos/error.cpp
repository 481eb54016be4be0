/*
 * Turns a run-time error number into its fixed text through one table, and throws it as an
 * exception carrying both. A RuntimeError looks its message up once, when it is built, so raise()
 * and a direct throw of the same number give the same text.
 */
#include "dos/error.h"

#include <algorithm>
#include <array>

namespace dos {

namespace {

struct ErrorText {
  ErrorCode code;
  std::string_view message;
};

constexpr auto kMessages = std::to_array<ErrorText>({
    {ErrorCode::kIllegalFunctionCall, "Illegal function call"},
    {ErrorCode::kOutOfMemory, "Out of memory"},
    {ErrorCode::kBadFileNameOrNumber, "Bad file name or number"},
    {ErrorCode::kFileAlreadyOpen, "File already open"},
    {ErrorCode::kDiskFull, "Disk full"},
    {ErrorCode::kBadFileName, "Bad file name"},
    {ErrorCode::kTooManyFiles, "Too many files"},
    {ErrorCode::kDeviceUnavailable, "Device unavailable"},
    {ErrorCode::kPermissionDenied, "Permission denied"},
    {ErrorCode::kPathFileAccessError, "Path/File access error"},
    {ErrorCode::kPathNotFound, "Path not found"},
    {ErrorCode::kInvalidScreenMode, "Invalid screen mode"},
    {ErrorCode::kInvalidWhenFormsShowing, "Invalid when forms are showing"},
    {ErrorCode::kCantShowNonModal, "Can't show non-modal form when modal form is displayed"},
    {ErrorCode::kPropertyOrControlNotFound, "Property or control not found"},
});

}  // namespace

std::string_view error_message(int number) {
  const auto* found = std::ranges::find(
      kMessages, number, [](const ErrorText& entry) { return static_cast<int>(entry.code); });
  // A number without a row still gets a text: 52 gives "Bad file name or number", 53 gives
  // "Unprintable error".
  return found == kMessages.end() ? std::string_view("Unprintable error") : found->message;
}

// The text is copied into a std::string because what() must return a NUL-terminated pointer, which
// a string_view does not promise.
RuntimeError::RuntimeError(int number) : number_(number), message_(error_message(number)) {}

void raise(ErrorCode code) {
  throw RuntimeError(code);
}

}  // namespace dos
