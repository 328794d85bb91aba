// Small text helpers that every folder shares.
#ifndef LODEX_COMMON_TEXT_H_
#define LODEX_COMMON_TEXT_H_

#include <string>
#include <string_view>

namespace lodex {

// `text` without the characters of `chars` at either end; empty when it
// holds nothing else.
inline std::string_view Trimmed(std::string_view text,
                                std::string_view chars = " ") {
  const size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

// UTF-8 text as the character data or an attribute value of XML (the SVG
// files): & < > " ' as entities, and every control character as a blank
// (XML admits few of them, and a line end would break an attribute).
std::string XmlEscaped(std::string_view utf8);

}  // namespace lodex

#endif  // LODEX_COMMON_TEXT_H_
