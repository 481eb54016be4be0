#pragma once
// How the archiver's steps fail: each returns a Result, its value or its error, and one that
// gives no value returns a Result<void>, which holds only an error when it failed. A call of
// the system fails with a SystemError, the errno of the call that failed, taken right at that
// call and returned, never left in errno for a later look; a step of the run fails with a
// Failure (failure.h), made from these.

#include <cerrno>
#include <optional>
#include <utility>
#include <variant>

namespace pkzip {

struct SystemError {
  int number = 0;  // the errno of the failing call
};

template <typename T, typename E = SystemError>
class Result {
 public:
  Result(T value)
      : held_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a value is a result
  Result(E error) : held_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: so is an error

  bool has_value() const { return held_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  // Only for a result without a value.
  E& error() { return std::get<1>(held_); }
  const E& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, E> held_;
};

template <typename E>
class Result<void, E> {
 public:
  Result() = default;                            // it worked
  Result(E error) : error_(std::move(error)) {}  // NOLINT: an error is a result

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // Only for a result without a value.
  E& error() { return *error_; }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

// A call of the system that gives no value.
using Status = Result<void>;

// The status of a call that has just returned returned: 0, or -1 with its errno, taken here
// before any other call.
inline Status status_of_call(int returned) {
  if (returned == 0) return {};
  return SystemError{errno};
}

}  // namespace pkzip
