/*
 * Turns the text of a value-per-line file into numbers and lines. ReadValueFile loads the bytes
 * under a size limit, and a ValueReader then walks them with one cursor, the offset and line
 * number that its reading calls share, so values must be asked for in file order. Numeric reads
 * take a token from NextToken, which also moves past that line, and check its shape before
 * converting it. Ctrl-Z stops the cursor and is not consumed, so later reads meet the end again.
 */
#include "common/value_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/cp866.h"
#include "common/file_io.h"

namespace lodex {
namespace {

// Ctrl-Z (code 26) counts as a separator too, so a loop that skips separators has to test for it
// first.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape [sign] digits [. [digits]] [E [sign] digits], with at
// least one mantissa digit, so that strtold's extras (hex, nan, inf) are out.
bool HasRealShape(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t mantissa_digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++mantissa_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++mantissa_digits;
  }
  // "5." and ".5" get past this check, while "." and "-" do not.
  if (mantissa_digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Leftover characters fail the token: "1.5x" stops at index 3 of 4.
  return i == t.size();
}

}  // namespace

std::optional<long double> ParseReal(std::string_view token) {
  if (!HasRealShape(token)) return std::nullopt;
  // strtold needs a terminating null, which a string_view need not have.
  const std::string text(token);
  errno = 0;
  const long double v = std::strtold(text.c_str(), nullptr);
  // An underflow reads as the nearest tiny value or zero; only an overflow
  // leaves the extended range.
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

std::optional<long double> ParseTypedReal(std::string_view token) {
  std::string text(token);
  // Each comma is replaced, so "1,5,2" becomes "1.5.2" and the shape check rejects it.
  std::replace(text.begin(), text.end(), ',', '.');
  return ParseReal(text);
}

Error NumberFormatError(std::string_view file_name, int line) {
  return Error{Error::Kind::kFormat,
               Cp866("Ошибка формата числа: ") + std::string(file_name) +
                   Cp866(", строка ") + std::to_string(line),
               std::string(file_name), line};
}

Result<std::string> ReadValueFile(const std::filesystem::path& path,
                                  std::string_view file_name, size_t limit) {
  Result<FilePrefix> prefix = ReadFilePrefix(path, limit);
  // A device, FIFO, socket or directory in the file's place is named as
  // such (still a kFormat error: it holds no number), not as a bad number.
  if (!prefix.ok()) return prefix.error();
  if (prefix->cut) {
    const auto& bytes = prefix->bytes;
    const int whole_lines =
        static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
    return NumberFormatError(file_name, whole_lines + 1);
  }
  return std::move(prefix->bytes);
}

ValueReader::ValueReader(std::string content, std::string file_name)
    : content_(std::move(content)), file_name_(std::move(file_name)) {}

bool ValueReader::AtEndOfFile() const {
  // Looks ahead with its own index, leaving the cursor and line count alone.
  for (size_t p = pos_; p < content_.size(); ++p) {
    if (content_[p] == kCtrlZ) return true;
    if (!IsSeparator(content_[p])) return false;
  }
  return true;
}

Error ValueReader::FormatError(int line) const {
  return NumberFormatError(file_name_, line);
}

Result<std::string> ValueReader::NextToken(AtEnd at_end) {
  while (pos_ < content_.size() && content_[pos_] != kCtrlZ &&
         IsSeparator(content_[pos_])) {
    if (content_[pos_] == '\n') ++line_;
    ++pos_;
  }
  if (pos_ >= content_.size() || content_[pos_] == kCtrlZ) {
    // A "0" token lets both the real and the integer read succeed through their normal path.
    if (at_end == AtEnd::kZero) return std::string("0");
    return FormatError(line_);
  }
  token_line_ = line_;
  const size_t start = pos_;
  while (pos_ < content_.size() && !IsSeparator(content_[pos_])) ++pos_;
  std::string token = content_.substr(start, pos_ - start);
  SkipRestOfLine();
  return token;
}

void ValueReader::SkipRestOfLine() {
  while (pos_ < content_.size() && content_[pos_] != '\n' &&
         content_[pos_] != kCtrlZ) {
    ++pos_;
  }
  if (pos_ < content_.size() && content_[pos_] == '\n') {
    ++pos_;
    ++line_;
  }
}

Result<long double> ValueReader::ReadReal(AtEnd at_end) {
  auto token = NextToken(at_end);
  if (!token.ok()) return token.error();
  const auto v = ParseReal(*token);
  if (!v) return FormatError(token_line_);
  return *v;
}

Status ValueReader::ReadRealInto(long double& slot, AtEnd at_end) {
  auto v = ReadReal(at_end);
  if (!v.ok()) return v.error();
  slot = *v;
  return Status::Ok();
}

Result<long> ValueReader::ReadInt(AtEnd at_end) {
  auto token = NextToken(at_end);
  if (!token.ok()) return token.error();
  const std::string& t = *token;
  size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  bool digits_only = i < t.size();
  for (size_t k = i; k < t.size(); ++k)
    digits_only = digits_only && IsDigit(t[k]);
  // The cap counts the sign; 18 digits fit a 64-bit long, so strtol cannot overflow there.
  if (!digits_only || t.size() > 18) return FormatError(token_line_);
  return std::strtol(t.c_str(), nullptr, 10);
}

// After a numeric read the cursor is already on the next line: with "5 x" then "name", ReadInt
// gives 5 and this gives "name".
std::string ValueReader::ReadLine() {
  const size_t start = pos_;
  while (pos_ < content_.size() && content_[pos_] != '\n' &&
         content_[pos_] != kCtrlZ) {
    ++pos_;
  }
  std::string text = content_.substr(start, pos_ - start);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (pos_ < content_.size() && content_[pos_] == '\n') {
    ++pos_;
    ++line_;
  }
  return text;
}

}  // namespace lodex
