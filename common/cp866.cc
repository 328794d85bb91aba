/*
 * Converts text between UTF-8 and CP866 through one table of the upper 128 characters, with ASCII
 * passing unchanged both ways. Towards CP866, each UTF-8 sequence is decoded to a code point and
 * then looked up in reverse; the other way, each byte is looked up and encoded. Nothing reports an
 * error: what cannot be converted ends as '?'.
 */
#include "common/cp866.h"

#include <array>

namespace lodex {
namespace {

// Bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0x80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0x88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0x90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0x98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xA0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xE0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xE8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // 0xF8
};

// Decodes one UTF-8 sequence at text[pos]; advances pos. Returns U+FFFD for
// a malformed sequence.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  // A byte that does not continue the sequence is left unread, so the next call takes it as a
  // lead: D0 41 gives U+FFFD, then 'A'.
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size()) return 0xFFFD;
    const auto next = static_cast<unsigned char>(text[pos]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six low bits: D0 90 gives 0x10, then 0x10 << 6 | 0x10 = 0x0410.
    cp = (cp << 6) | (next & 0x3F);
    ++pos;
  }
  return cp;
}

// Three bytes are the longest form needed, since the code points come from a table of char16_t.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t Cp866ToUnicode(unsigned char byte) {
  return byte < 0x80 ? byte : kUpperHalf[byte - 0x80];
}

std::optional<unsigned char> UnicodeToCp866(char32_t code_point) {
  if (code_point < 0x80) return static_cast<unsigned char>(code_point);
  // The Cyrillic letters А..я, nearly all of the system's own texts, lie in
  // two runs of the upper half.
  if (code_point >= 0x0410 && code_point <= 0x043F) {
    return static_cast<unsigned char>(0x80 + (code_point - 0x0410));
  }
  // The second run starts at 0xE0 because 0xB0 to 0xDF hold the box-drawing characters; U+044F
  // becomes 0xEF.
  if (code_point >= 0x0440 && code_point <= 0x044F) {
    return static_cast<unsigned char>(0xE0 + (code_point - 0x0440));
  }
  // The rest, such as Ё or line-drawing characters, are searched for one by one. U+FFFD is not in
  // the table, so a malformed sequence also ends in nullopt.
  for (size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == code_point)
      return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

std::string Cp866(std::string_view utf8) {
  std::string out;
  // Enough for any input: each step consumes at least one byte and adds exactly one.
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = UnicodeToCp866(DecodeUtf8(utf8, pos));
    out += byte ? static_cast<char>(*byte) : '?';
  }
  return out;
}

std::string PaddedCp866(std::string_view utf8, size_t width) {
  std::string text = Cp866(utf8);
  // Measured after the conversion, since a Cyrillic letter takes two bytes in UTF-8. Text already
  // wider than `width` is not cut.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Cp866ToUtf8(std::string_view cp866) {
  std::string out;
  // Two bytes suit Cyrillic; box-drawing characters take three, so the string may still grow.
  out.reserve(cp866.size() * 2);
  for (char c : cp866)
    AppendUtf8(out, Cp866ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace lodex
