/*
 * Turns computed motion figures into CP866 report text and parses part of that text back for
 * charts. FormatFiguresFile writes the first section, with the roots and one block per state.
 * FormatPhasedFigures writes a second section whose leading blank line lets it follow the first.
 * FirstRunPart cuts a file back to its first section, so that a new second one can be added.
 * ReadPhasedFigures finds the second section by its title and rebuilds its curves. Writer and
 * reader share the label constants and the fixed value column, so a change to the layout must be
 * made on both sides.
 */
#include "common/figures_file.h"

#include <algorithm>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "common/value_reader.h"

namespace lodex {
namespace {

// Where a block's values start: every label is shorter.
constexpr size_t kValueColumn = 34;

// The labels of a state's block (UTF-8), shared by the writer and the
// reader.
constexpr std::string_view kStartLabel = "  Начальное значение";
constexpr std::string_view kFinalLabel = "  Установившееся значение";
constexpr std::string_view kPeakLabel = "  Наибольшее отклонение";
constexpr std::string_view kPeakTimeLabel = "  Время наибольшего отклонения";
// Stands in for the overshoot, settling and rise lines when a state has no change to measure them
// by.
constexpr std::string_view kUndefinedLabel = "  Перерегулирование и времена";
constexpr std::string_view kOvershootLabel = "  Перерегулирование, %";
// Paired by index with kSettlingBands in both the writer and the reader, so the two must keep the
// same order and length.
constexpr std::string_view kBandLabels[] = {"  Время регулирования 2 %",
                                            "  Время регулирования 2,5 %",
                                            "  Время регулирования 5 %"};
constexpr std::string_view kRiseLabel = "  Время нарастания 10-90 %";
constexpr std::string_view kHighestLabel = "  Наибольшее значение";
constexpr std::string_view kHighestTimeLabel = "  Время наибольшего значения";
constexpr std::string_view kLowestLabel = "  Наименьшее значение";
constexpr std::string_view kLowestTimeLabel = "  Время наименьшего значения";
constexpr std::string_view kEndLabel = "  Значение при t_k";

constexpr std::string_view kFirstRunTitle =
    "ПОКАЗАТЕЛИ КАЧЕСТВА ПО ФОРМУЛАМ ПОЛНОГО ДВИЖЕНИЯ";
// ReadPhasedFigures compares a whole line with this title and FirstRunPart searches for it between
// line ends, so it must stay alone on its line.
constexpr std::string_view kPhasedTitle =
    "ПОКАЗАТЕЛИ КАЧЕСТВА ДВИЖЕНИЯ НА ГРАФИКАХ";
constexpr std::string_view kSignalsTitle = "СИГНАЛЫ ГРАФИКА";
constexpr std::string_view kIntervalFrom = "Движение по интервалам от t_0 =";
constexpr std::string_view kIntervalTo = " до t_k =";
constexpr std::string_view kTableLines = "Строк в таблице движения: ";

// One line of the file: a label padded to its column, then the value.
void Line(std::string& out, std::string_view label_utf8,
          const std::string& value) {
  // The padding is added after the conversion, when one byte is one character; on the UTF-8 text,
  // Cyrillic letters would count twice. The max keeps resize from cutting a label longer than the
  // column.
  std::string label = Cp866(label_utf8);
  label.resize(std::max<size_t>(label.size(), kValueColumn), ' ');
  AppendFileLine(out, label + value);
}

// An absent time becomes words, not a number, and ReadBlock turns the words back into an absent
// value.
std::string Time(const std::optional<long double>& t) {
  return t ? FormatE23(*t) : Cp866(" не достигается до t_k");
}

// The block of one state as the first run's section has it.
void AppendStateLines(std::string& out, const StateFigures& s) {
  Line(out, kFinalLabel,
       s.final_value ? FormatE23(*s.final_value)
                     : Cp866(" нет: движение не затухает"));
  Line(out, kPeakLabel, FormatE23(s.peak));
  Line(out, kPeakTimeLabel, FormatE23(s.peak_time));
  // This branch returns before the overshoot is dereferenced: moves being true must mean that
  // overshoot holds a value. The lack of an overshoot line also matters to ReadBlock, which then
  // leaves moves at its initial value.
  if (!s.moves) {
    // A state that comes back to where it started (a speed that rises and
    // falls) has no change to measure the rest by, but it does change.
    const char* why = !s.final_value ? " не определены: нет установившегося"
                      : StateChanges(s) ? " не определены: x возвращается к "
                                          "начальному значению"
                                        : " не определены: x не меняется";
    Line(out, kUndefinedLabel, Cp866(why));
    return;
  }
  Line(out, kOvershootLabel, FormatE23(*s.overshoot));
  for (size_t i = 0; i < kSettlingBands.size(); ++i) {
    Line(out, kBandLabels[i], Time(s.settling[i]));
  }
  Line(out, kRiseLabel, Time(s.rise));
}

// A block of the phased section: the first run's lines between the start
// and the extremes and end the chart shows.
void AppendPhasedBlock(std::string& out, const NamedFigures& curve) {
  // The name goes in unindented and the values carry indented labels. The reader tells them apart
  // by the first character, so a name must not be empty or begin with a blank.
  const StateFigures& s = curve.figures;
  AppendFileLine(out, "");
  AppendFileLine(out, curve.name);
  Line(out, kStartLabel, FormatE23(s.start));
  AppendStateLines(out, s);
  Line(out, kHighestLabel, FormatE23(s.highest));
  Line(out, kHighestTimeLabel, FormatE23(s.highest_time));
  Line(out, kLowestLabel, FormatE23(s.lowest));
  Line(out, kLowestTimeLabel, FormatE23(s.lowest_time));
  Line(out, kEndLabel, FormatE23(s.end));
}

std::string StateName(int r) {
  return "x" + FormatInt(static_cast<long long>(r));
}

// The number at the start of a value, after its blanks; nullopt for a text.
std::optional<long double> ValueOf(std::string_view value) {
  // Cutting at the next blank leaves one word to parse: a number parses whole, while a phrase such
  // as the one for a time not reached yields its first word, which is no number.
  const size_t from = value.find_first_not_of(' ');
  if (from == std::string_view::npos) return std::nullopt;
  value.remove_prefix(from);
  return ParseReal(value.substr(0, value.find(' ')));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The label of a block's line, without its padding.
std::string_view LabelOf(std::string_view line) {
  // A line shorter than the column is taken whole. For a blank line find_last_not_of gives npos,
  // and npos + 1 wraps to 0, so the label comes out empty.
  std::string_view label = line.substr(0, kValueColumn);
  return label.substr(0, label.find_last_not_of(' ') + 1);
}

// Fills the figures a chart needs from the block's lines; false when one of
// them is missing or not a number.
bool ReadBlock(const std::vector<std::string_view>& lines, StateFigures& s) {
  // These six figures are required. The peak, its time, the rise time and the amount of the
  // overshoot are not read back, so the result is not a full copy of what was written.
  bool start = false, highest = false, highest_time = false, lowest = false,
       lowest_time = false, end = false;
  for (std::string_view line : lines) {
    const std::string_view label = LabelOf(line);
    const std::optional<long double> v =
        line.size() > kValueColumn ? ValueOf(line.substr(kValueColumn))
                                   : std::nullopt;
    const auto is = [&](std::string_view utf8) { return label == Cp866(utf8); };
    // A text in place of a number leaves both slot and flag untouched, so a required figure
    // without a number makes the block fail.
    auto take = [&](long double& slot, bool& seen) {
      if (v) slot = *v, seen = true;
    };
    if (is(kStartLabel)) take(s.start, start);
    // Here a text is a valid answer: it means that the motion does not settle, and the value stays
    // absent.
    if (is(kFinalLabel)) s.final_value = v;
    if (is(kOvershootLabel)) s.moves = v.has_value();
    for (size_t i = 0; i < kSettlingBands.size(); ++i) {
      if (is(kBandLabels[i])) s.settling[i] = v;
    }
    if (is(kHighestLabel)) take(s.highest, highest);
    if (is(kHighestTimeLabel)) take(s.highest_time, highest_time);
    if (is(kLowestLabel)) take(s.lowest, lowest);
    if (is(kLowestTimeLabel)) take(s.lowest_time, lowest_time);
    if (is(kEndLabel)) take(s.end, end);
  }
  return start && highest && highest_time && lowest && lowest_time && end;
}

}  // namespace

std::string FormatFiguresFile(const MotionFigures& figures,
                              const TaskData& task) {
  std::string out;
  AppendFileLine(out, Cp866(kFirstRunTitle));
  AppendFileLine(out, Cp866("Интервал от t_0 =") + FormatE23(task.times[1]) +
                          Cp866(" до t_k =") + FormatE23(task.times[4]) +
                          Cp866(", время от t_0"));
  AppendFileLine(out, "");
  AppendFileLine(out, Cp866("КОРНИ"));
  for (size_t q = 0; q < figures.roots.size(); ++q) {
    const RootFigures& root = figures.roots[q];
    const std::string name = "L" + FormatInt(static_cast<long long>(q + 1));
    AppendFileLine(out, name + " =" + FormatE23(root.root.re) + " " +
                            FormatE23(root.root.im) + " j");
    Line(out, "  Демпфирование", FormatE23(root.damping));
    Line(out, "  Собственная частота", FormatE23(root.natural_frequency));
    Line(out, "  Постоянная времени",
         root.time_constant ? FormatE23(*root.time_constant)
                            : Cp866(" бесконечна"));
  }
  for (size_t r = 0; r < figures.states.size(); ++r) {
    AppendFileLine(out, "");
    AppendFileLine(out, StateName(static_cast<int>(r + 1)));
    AppendStateLines(out, figures.states[r]);
  }
  return out;
}

std::string FiguresFileText(std::string_view motion_text, const TaskData& task,
                            int threads) {
  // Figures are computed on time counted from t_0: with t_0 = 2 and t_k = 10 the span is 8.
  // Writing the test as !(span > 0) rejects NaN as well as an empty or reversed interval.
  const long double span = task.times[4] - task.times[1];
  auto motion = ParseMotionFile(motion_text, "lodex.mot");
  if (!motion.ok() || motion->order < 1 || !(span > 0)) {
    return FormatNoFiguresFile();
  }
  return FormatFiguresFile(ComputeFigures(*motion, span, 0, threads), task);
}

std::string FormatNoFiguresFile() {
  std::string out;
  // The same title as in a full section lets FirstRunPart accept this text too.
  AppendFileLine(out, Cp866(kFirstRunTitle));
  AppendFileLine(out, Cp866("Не вычислены: анализ не завершён"));
  return out;
}

std::string FormatPhasedFigures(const PhasedMotionHeader& header,
                                std::span<const NamedFigures> states,
                                std::span<const NamedFigures> signals) {
  const auto& t = header.times;
  const int n = header.order;
  std::string out;
  AppendFileLine(out, "");
  AppendFileLine(out, Cp866(kPhasedTitle));
  AppendFileLine(out, Cp866(kIntervalFrom) + FormatE23(t[1]) +
                          Cp866(kIntervalTo) + FormatE23(t[4]) +
                          Cp866(", время t"));
  const std::string none = Cp866(": без изменений");
  // The rule names the last state: at order 8 a reversal prints "x8 := -x8", and the release below
  // prints "x7, x8 := 0".
  AppendFileLine(
      out, Cp866("При t_r =") + FormatE23(t[2]) +
               (header.reverses ? ": " + StateName(n) + " := -" + StateName(n)
                                : none));
  AppendFileLine(out, Cp866("При t_t =") + FormatE23(t[3]) +
                          (header.releases ? ": " + StateName(n - 1) + ", " +
                                                 StateName(n) + " := 0"
                                           : none));
  AppendFileLine(
      out, Cp866(header.reverses || header.releases
                     ? "Выше - свободное движение отчёта, без этих правил"
                     : "Правила интервалов движения не меняют: оно то же, "
                       "что в отчёте"));
  // This is the sixth line counting the title as the first; the reader takes it as line[5] and
  // starts the blocks right after it. A line added above would break that.
  AppendFileLine(out, Cp866(kTableLines) + FormatInt(header.table_lines));
  for (const NamedFigures& s : states) AppendPhasedBlock(out, s);
  if (!signals.empty()) {
    AppendFileLine(out, "");
    AppendFileLine(out, Cp866(kSignalsTitle));
    for (const NamedFigures& s : signals) AppendPhasedBlock(out, s);
  }
  return out;
}

std::optional<std::string_view> FirstRunPart(std::string_view file) {
  if (!StartsWith(file, Cp866(kFirstRunTitle) + "\r\n")) return std::nullopt;
  const std::string mark = "\r\n\r\n" + Cp866(kPhasedTitle) + "\r\n";
  const size_t at = file.find(mark);
  // The + 2 keeps the line end of the first section's last line and drops the blank line after it:
  // a mark found at byte 100 gives 102 bytes. The result is a view into the caller's text.
  return at == std::string_view::npos ? file : file.substr(0, at + 2);
}

std::optional<PhasedFigures> ReadPhasedFigures(std::string_view file) {
  const std::vector<std::string_view> lines = SplitLines(file);
  const std::string title = Cp866(kPhasedTitle);
  auto line = std::find(lines.begin(), lines.end(), title);
  // The title and the five lines under it must be present before line[1] and line[5] are indexed.
  if (line == lines.end() || lines.end() - line < 6) return std::nullopt;
  PhasedFigures out;
  // The interval: two numbers of 23 characters after their texts.
  const std::string from = Cp866(kIntervalFrom);
  const std::string to = Cp866(kIntervalTo);
  const std::string_view interval = line[1];
  // In CP866 the first text takes 31 bytes and the second 9, so the numbers start at bytes 31 and
  // 63 and the line needs at least 86. The length is tested before the substr calls that rely on
  // it.
  if (!StartsWith(interval, from) ||
      interval.size() < from.size() + 2 * 23 + to.size() ||
      interval.substr(from.size() + 23, to.size()) != to) {
    return std::nullopt;
  }
  const auto t0 = ValueOf(interval.substr(from.size(), 23));
  const auto tk = ValueOf(interval.substr(from.size() + 23 + to.size(), 23));
  const std::string count = Cp866(kTableLines);
  if (!t0 || !tk || !StartsWith(line[5], count)) return std::nullopt;
  const auto lines_count = ValueOf(line[5].substr(count.size()));
  if (!lines_count) return std::nullopt;
  out.t0 = *t0;
  out.tk = *tk;
  out.table_lines = static_cast<int>(*lines_count);
  // The blocks: a name at the line's start, its values indented below.
  const std::string signals = Cp866(kSignalsTitle);
  std::vector<std::string_view> block;
  std::string name;
  // Ends the block being gathered and stores its curve. Before the first name there is nothing to
  // store, which counts as success; an incomplete block makes the whole read fail.
  const auto close = [&] {
    if (name.empty()) return true;
    NamedFigures curve{name, {}};
    if (!ReadBlock(block, curve.figures)) return false;
    out.curves.push_back(std::move(curve));
    block.clear();
    return true;
  };
  for (auto it = line + 6; it != lines.end(); ++it) {
    // The signals title is skipped, or it would be taken for a curve's name. States and signals
    // thus land in one list, in file order. Testing for an empty line first also guards the [0]
    // below.
    if (it->empty() || *it == signals) continue;
    if ((*it)[0] == ' ') {
      if (name.empty()) return std::nullopt;
      block.push_back(*it);
      continue;
    }
    // The previous block must be closed while name still holds its own name.
    if (!close()) return std::nullopt;
    name = std::string(*it);
  }
  // No further name follows the last block, so it is closed here.
  if (!close()) return std::nullopt;
  return out;
}

}  // namespace lodex
