// The one error style of the project: a function that can fail returns a
// Result<T> (or a Status, which carries no value) that the caller must look at.
#ifndef LODEX_COMMON_RESULT_H_
#define LODEX_COMMON_RESULT_H_

#include <optional>
#include <string>
#include <utility>

namespace lodex {

// What went wrong, in a form both a program and a person can use.
struct Error {
  enum class Kind {
    kIo,       // a file could not be opened, read, written or renamed
    kFormat,   // a token is not a number, or a value is missing
    kRange,    // a value is outside what the file's contract allows
  };
  Kind kind = Kind::kIo;
  // One line: the system's own text in CP866 for format and range errors;
  // for I/O errors the operation, the path as the system spells it and the
  // system's reason.
  std::string message;
  std::string file;     // the file concerned, when there is one
  int line = 0;         // 1-based line of the file, 0 when not known
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // REQUIRES: ok().
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // REQUIRES: !ok().
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : failed_(true), error_(std::move(error)) {}  // NOLINT
  static Status Ok() { return Status(); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  bool failed_ = false;
  Error error_;
};

}  // namespace lodex

#endif  // LODEX_COMMON_RESULT_H_
