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
    kIo,      // a file could not be opened, read, written or renamed
    kFormat,  // a token is not a number, or a value is missing
    kRange,   // a value is outside what the file's contract allows
  };
  Kind kind = Kind::kIo;
  // One line in CP866, like every other text inside the programs, whatever
  // the kind: for an I/O error the operation, the path and the system's
  // reason turned from the system's UTF-8 into CP866 where the error is
  // made. It is turned back only at the edge, where it reaches a terminal
  // or standard error, so no caller has to know where a message came from.
  std::string message;
  // The file concerned as the file system spells it, when there is one.
  std::string file;
  int line = 0;  // 1-based line of the file, 0 when not known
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
