#pragma once
// How the archiver's calls of the system fail: a SystemError, the errno of the call that
// failed, taken right at that call and returned, never left in errno for a later look. A call
// that gives a value returns a Result, the value or the error; one that gives none returns a
// Status, nothing when it worked. The run's failures (failure.h) are made from these.

#include <optional>
#include <utility>
#include <variant>

namespace pkzip {

struct SystemError {
  int error = 0;  // the errno of the failing call
};

using Status = std::optional<SystemError>;

template <typename T>
class Result {
 public:
  Result(T value) : held_(std::move(value)) {}  // NOLINT: a value is a result
  Result(SystemError error) : held_(error) {}   // NOLINT: so is an error

  bool has_value() const { return held_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  // The errno of the failing call; only for a result without a value.
  int error() const { return std::get<1>(held_).error; }

 private:
  std::variant<T, SystemError> held_;
};

}  // namespace pkzip
