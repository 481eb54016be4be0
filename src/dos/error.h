#pragma once
// Numbered run-time errors with their fixed messages. A handler raises one with raise()
// and an error path is a plain try/catch of RuntimeError.

#include <exception>
#include <string>
#include <string_view>

namespace dos {

enum class ErrorCode : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kBadFileNameOrNumber = 52,
  kFileAlreadyOpen = 55,
  kDiskFull = 61,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kInvalidScreenMode = 271,
  kInvalidWhenFormsShowing = 272,
  kCantShowNonModal = 401,
  kPropertyOrControlNotFound = 423,
};

// The message of a run-time error number; "Unprintable error" for a number without text.
std::string_view error_message(int number);

class RuntimeError : public std::exception {
 public:
  explicit RuntimeError(int number);
  explicit RuntimeError(ErrorCode code) : RuntimeError(static_cast<int>(code)) {}

  int number() const { return number_; }
  bool is(ErrorCode code) const { return number_ == static_cast<int>(code); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int number_;
  std::string message_;
};

[[noreturn]] void raise(ErrorCode code);

}  // namespace dos
