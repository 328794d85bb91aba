// Reads "one value per line" files: before a value, characters of codes 0 to
// 32 (blank lines too) are skipped; the value is the token up to the next such
// character; the rest of its line is then skipped. Ctrl-Z ends the file.
#ifndef LODEX_COMMON_VALUE_READER_H_
#define LODEX_COMMON_VALUE_READER_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lodex {

// What a read does when the file has ended before the value.
enum class AtEnd {
  kZero,   // the value reads as 0, without error
  kError,  // an input error
};

// Parses a whole token as a real in the usual notations (integer, decimal
// fraction, exponent with E or e). Returns nullopt for anything else, for
// "nan" and "inf", and for a value outside the extended range.
std::optional<long double> ParseReal(std::string_view token);

// A real as a person types it: as ParseReal, and a decimal comma reads as
// the decimal point ("1,5" is 1.5).
std::optional<long double> ParseTypedReal(std::string_view token);

// The format error of a value-per-line file:
// "Ошибка формата числа: <file_name>, строка <line>" (CP866).
Error NumberFormatError(std::string_view file_name, int line);

// What a value-per-line file of `lines` lines may hold: each line at most
// 255 characters (the longest text line of the system) and its CR LF.
constexpr size_t ValueFileLimit(int lines) {
  return static_cast<size_t>(lines) * 257;
}

// Reads a value-per-line working file whole. A file longer than `limit`
// (more than any valid file of its kind holds) fails with the format error
// of the first line that the limit cuts; a FIFO or device with that of
// line 1, at once. Errors of opening and reading are kIo, with the
// system's reason. `file_name` names the file in the format errors.
Result<std::string> ReadValueFile(const std::filesystem::path& path,
                                  std::string_view file_name, size_t limit);

class ValueReader {
 public:
  // `file_name` only names the file in error messages.
  ValueReader(std::string content, std::string file_name);

  // Reads one real. Errors name the file and the 1-based line.
  Result<long double> ReadReal(AtEnd at_end);
  // Reads one real into `slot`; on failure `slot` is left as it was.
  Status ReadRealInto(long double& slot, AtEnd at_end);
  // Reads one integer (optional sign and decimal digits only).
  Result<long> ReadInt(AtEnd at_end);
  // Reads the rest of the current line as text (without CR LF) and moves to
  // the next line; does not skip leading blanks. An empty result at the end.
  std::string ReadLine();
  // True when nothing but the end (or Ctrl-Z) is left.
  bool AtEndOfFile() const;
  // The 1-based line the next read starts on.
  int line() const { return line_; }

 private:
  Result<std::string> NextToken(AtEnd at_end);
  Error FormatError(int line) const;
  void SkipRestOfLine();

  std::string content_;
  std::string file_name_;
  size_t pos_ = 0;
  int line_ = 1;
  int token_line_ = 1;  // the line of the token read last
};

}  // namespace lodex

#endif  // LODEX_COMMON_VALUE_READER_H_
