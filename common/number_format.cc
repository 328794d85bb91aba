#include "common/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lodex {

std::string FormatE23(long double v) {
  if (v == 0) return " 0.00000000000000E+0000";  // negative zero too
  // printf rounds the exact binary value to 15 significant digits, carry
  // included, which is what the file form asks for.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14Le", std::fabs(v));
  // buf is "d.ddddddddddddddde[+-]x..." with at least two exponent digits.
  std::string text(buf);
  const size_t e = text.find('e');
  const char exp_sign = text[e + 1];
  const long exponent = std::strtol(text.c_str() + e + 2, nullptr, 10);
  char exp_buf[16];
  std::snprintf(exp_buf, sizeof exp_buf, "%04ld", exponent);
  std::string out;
  out.reserve(23);
  out += std::signbit(v) ? '-' : ' ';
  out.append(text, 0, e);
  out += 'E';
  out += exp_sign;
  out += exp_buf;
  return out;
}

std::string FormatFixed(long double v, int width, int decimals) {
  char buf[6000];  // the extended range needs up to 4933 integer digits
  std::snprintf(buf, sizeof buf, "%.*Lf", decimals, v);
  std::string digits(buf);
  // A value that rounds to zero is printed without a sign: "-0.0000" would
  // read as a number of its own.
  if (!digits.empty() && digits[0] == '-' &&
      digits.find_first_not_of("0.", 1) == std::string::npos) {
    digits.erase(0, 1);
  }
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
  }
  return digits;
}

std::string FormatInt(long long v) { return std::to_string(v); }

std::string FormatSignificant(long double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lg", digits, v);
  return text;
}

}  // namespace lodex
