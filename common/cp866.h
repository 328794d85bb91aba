// Code page 866, the character set of every text inside the programs and of
// every working file. One byte is one character, so widths count bytes.
#ifndef LODEX_COMMON_CP866_H_
#define LODEX_COMMON_CP866_H_

#include <optional>
#include <string>
#include <string_view>

namespace lodex {

// Returns the Unicode code point that the CP866 byte stands for.
char32_t Cp866ToUnicode(unsigned char byte);

// Returns the CP866 byte for a code point, or nullopt when CP866 has none.
std::optional<unsigned char> UnicodeToCp866(char32_t code_point);

// Turns a UTF-8 text (a source literal, typed input) into CP866 bytes.
// A character that CP866 lacks, or a malformed sequence, becomes '?'.
std::string Cp866(std::string_view utf8);

// The same, padded with blanks to `width` characters (one byte each).
std::string PaddedCp866(std::string_view utf8, size_t width);

// Turns CP866 bytes into UTF-8 for the terminal and for test messages.
std::string Cp866ToUtf8(std::string_view cp866);

}  // namespace lodex

#endif  // LODEX_COMMON_CP866_H_
