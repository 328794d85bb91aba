/*
 * Copies the text byte by byte in a single pass, so the ampersand of an entity just written is not
 * escaped again.
 */
#include "common/text.h"

namespace lodex {

std::string XmlEscaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // Without the cast, UTF-8 bytes from 0x80 up would turn to blanks where char is signed.
      default:
        // XML admits no control characters but the blanks.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

}  // namespace lodex
