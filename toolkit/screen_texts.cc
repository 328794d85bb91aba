/*
 * Keeps the fixed strings in tables that are built once and then only read. Each accessor taking
 * an index owns a function-local static, so its UTF-8 literals are converted to CP866 at the first
 * call to that accessor. Later calls only check the index through Pick and return a reference into
 * the table, which stays valid until the statics are destroyed at exit.
 */
#include "toolkit/screen_texts.h"

#include <array>
#include <cstdlib>

#include "common/cp866.h"

namespace lodex {

namespace {

// Callers must name N, since it cannot be deduced from a braced list. A list longer than N does
// not compile, but a shorter one does and leaves null pointers at the end, so a count constant and
// its lists must change together.
template <std::size_t N>
std::array<std::string, N> PaddedAll(const std::array<const char*, N>& utf8,
                                     std::size_t width) {
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) texts[i] = PaddedCp866(utf8[i], width);
  return texts;
}

// Text i of a table. An index off the table is the caller's fault, never
// the data's: the program stops (the terminal is given back on the way
// out) rather than read past it or throw out of the toolkit.
template <std::size_t N>
const std::string& Pick(const std::array<std::string, N>& texts, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= N) std::abort();
  return texts[static_cast<std::size_t>(i)];
}

// The item and title widths equal kItemLength and kTitleLength in screen_layout.h, which the
// centred columns come from: (80 - 39) / 2 = 20. Changing one side alone shifts the texts off
// centre.
constexpr std::size_t kItemWidth = 39;
constexpr std::size_t kHelpWidth = 66;
constexpr std::size_t kTitleWidth = 31;

}  // namespace

const std::string& MainItemText(int i) {
  static const auto texts = PaddedAll<kMainItemCount>(
      {"        ВВОД ДАННЫХ", "        АНАЛИЗ СИСТЕМЫ",
       "        ПРОСМОТР РЕЗУЛЬТАТОВ", "        ГРАФИКИ", "        ВЫХОД"},
      kItemWidth);
  return Pick(texts, i);
}

// Parallel to MainItemText: entry i here explains item i there, so both lists must be reordered
// together.
const std::string& MainHelpText(int i) {
  static const auto texts = PaddedAll<kMainItemCount>(
      {" Ввод или обновление исходных данных в файле lodex.dat",
       " Запуск программы анализа системы по данным файла lodex.dat",
       " Просмотр отчета работы программы анализа системы",
       " Выбор и показ графиков динамических переменных движения системы",
       " Выход в операционную систему"},
      kHelpWidth);
  return Pick(texts, i);
}

const std::string& EntryItemText(int i) {
  static const auto texts = PaddedAll<kEntryItemCount>(
      {"           СИСТЕМА УРАВНЕНИЙ", "           СТРУКТУРНАЯ СХЕМА",
       "           НАЗАД"},
      kItemWidth);
  return Pick(texts, i);
}

const std::string& EntryHelpText(int i) {
  static const auto texts = PaddedAll<kEntryItemCount>(
      {" Решение системы линейных диф. уравнений с пост. коэфф.  (n < 13)",
       " Анализ структурной схемы ДПТ, коррекция: ИВ, ОС и ПК  (n = 8)",
       " Назад в головное меню (Esc)"},
      kHelpWidth);
  return Pick(texts, i);
}

const std::string& MainTitleLine(int r) {
  static const auto texts = PaddedAll<kTitleLineCount>(
      {"", "    РАСЧЕТ ПОЛНОГО ДВИЖЕНИЯ    ", "     ЛИНЕЙНОЙ ДИНАМИЧЕСКОЙ     ",
       "      СИСТЕМЫ УПРАВЛЕНИЯ       "},
      kTitleWidth);
  return Pick(texts, r);
}

const std::string& EntryTitleLine(int r) {
  // The empty lines become 31 blanks, so this block covers the same four rows as the main title.
  static const auto texts = PaddedAll<kTitleLineCount>(
      {"", "  ВЫБОР СПОСОБА ВВОДА ДАННЫХ   ", "", ""}, kTitleWidth);
  return Pick(texts, r);
}

// Not padded, unlike the menu texts: the headings are 21, 25 and 19 bytes long.
const std::string& TableHeading(int table) {
  static const std::array<std::string, 3> texts = {
      Cp866("ВВОДИМЫЕ КОЭФФИЦИЕНТЫ"), Cp866("ВЕКТОР НАЧАЛЬНЫХ ЗНАЧЕНИЙ"),
      Cp866("ВРЕМЕННЫЕ ИНТЕРВАЛЫ")};
  return Pick(texts, table);
}

const std::string& BlankRow78() {
  // Parentheses matter: braces would make a two-character string of code 78 and a blank.
  static const std::string text(78, ' ');
  return text;
}

}  // namespace lodex
