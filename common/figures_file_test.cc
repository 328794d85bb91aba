/*
 * Builds figures in memory, formats them as the file's text and checks that text, without touching
 * the disk. The first test appends a phased section to a first run's text, reads it back through
 * the parser and compares the curves, then removes the last line to see the section refused. The
 * second checks the wording for two states that both end where they began. Russian phrases are
 * searched for after conversion to UTF-8, since the formatters return CP866.
 */
#include "common/figures_file.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "common/file_io.h"

namespace lodex {
namespace {

// A motion from 0 to 1 whose numbers agree: the peak 1.3723 exceeds the final value by 37.23 % of
// the step. The third settling time is absent, so the round trip also covers a missing value.
StateFigures Settles() {
  StateFigures s;
  s.start = 0;
  s.final_value = 1;
  s.moves = true;
  s.peak = s.highest = 1.3723261049265899L;
  s.peak_time = s.highest_time = 1.6466419709575801L;
  s.overshoot = 37.23;
  s.settling = {5.6L, 5.5L, std::nullopt};
  s.rise = 0.66L;
  s.lowest = -0.25L;
  s.lowest_time = 3;
  s.end = 0.9974L;
  return s;
}

// The first element of times is a filler: t_0 = 0, t_r = 1, t_t = 2 and t_k = 10 stand at indices
// 1 to 4.
PhasedMotionHeader Header(bool reverses, bool releases) {
  PhasedMotionHeader h;
  h.times = {0, 0, 1, 2, 10};
  h.order = 8;
  h.reverses = reverses;
  h.releases = releases;
  h.table_lines = 120;
  return h;
}

// What the graphs command writes is what the viewer reads back: the span,
// the table it goes with and each block, by name, to the 15 digits the
// file keeps.
TEST(FiguresFile, PhasedSectionReadsBack) {
  StateFigures stays;
  stays.start = stays.peak = stays.highest = stays.lowest = stays.end = 2;
  stays.final_value = 2;
  const std::vector<NamedFigures> states = {{"x1", Settles()}, {"x2", stays}};
  // Quotes in a signal's name must survive the round trip.
  const std::vector<NamedFigures> signals = {{"a_d\"\"", Settles()}};
  const std::string first = FormatNoFiguresFile();
  const std::string file =
      first + FormatPhasedFigures(Header(true, false), states, signals);
  EXPECT_EQ(FirstRunPart(file), first);
  EXPECT_EQ(FirstRunPart("other\r\n"), std::nullopt);

  const std::optional<PhasedFigures> read = ReadPhasedFigures(file);
  ASSERT_TRUE(read.has_value()) << Cp866ToUtf8(file);
  EXPECT_EQ(read->t0, 0);
  EXPECT_EQ(read->tk, 10);
  EXPECT_EQ(read->table_lines, 120);
  ASSERT_EQ(read->curves.size(), 3u);
  EXPECT_EQ(read->curves[1].name, "x2");
  EXPECT_EQ(read->curves[2].name, "a_d\"\"");
  const StateFigures& a = read->curves[0].figures;
  const StateFigures want = Settles();
  // The literals have 17 digits and the file keeps 15, so these two may differ by rounding; the
  // shorter values below must match exactly.
  EXPECT_NEAR(a.highest, want.highest, 1e-14L);
  EXPECT_NEAR(a.highest_time, want.highest_time, 1e-14L);
  EXPECT_EQ(a.lowest, want.lowest);
  EXPECT_EQ(a.end, want.end);
  EXPECT_EQ(a.final_value, want.final_value);
  EXPECT_TRUE(a.moves);
  EXPECT_EQ(a.settling, want.settling);
  const StateFigures& b = read->curves[1].figures;
  EXPECT_FALSE(b.moves);
  EXPECT_EQ(b.settling[1], std::nullopt);

  // Which rules took effect, in the state's names.
  const std::string text = Cp866ToUtf8(file);
  // Order 8 makes x8 the negated state.
  EXPECT_NE(text.find("При t_r = 1.00000000000000E+0000: x8 := -x8\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("При t_t = 2.00000000000000E+0000: без изменений\r\n"),
            std::string::npos);
  EXPECT_NE(Cp866ToUtf8(FormatPhasedFigures(Header(false, false), states, {}))
                .find("Правила интервалов движения не меняют"),
            std::string::npos);

  // A section cut short, or one whose block lost a value, is none.
  const std::vector<std::string_view> lines = SplitLines(file);
  std::string cut;
  // SplitLines gives no empty item after the final line end, so this drops the last real line.
  for (size_t i = 0; i + 1 < lines.size(); ++i) AppendFileLine(cut, lines[i]);
  EXPECT_EQ(ReadPhasedFigures(cut), std::nullopt);
  EXPECT_EQ(ReadPhasedFigures(first), std::nullopt);
}

// A state that leaves its start and comes back to it is not said to stay.
TEST(FiguresFile, AStateThatComesBackIsNotSaidToStay) {
  MotionFigures figures;
  StateFigures back;
  back.final_value = 0;
  back.peak = 1.34L;
  back.peak_time = 0.8L;
  StateFigures stays;
  stays.final_value = 1;
  stays.start = stays.peak = 1;
  figures.states = {back, stays};
  TaskData task;
  task.times = {0, 0, 1, 2, 10};
  const std::string text = Cp866ToUtf8(FormatFiguresFile(figures, task));
  // The heading line of x2 divides the text, so each phrase is looked for in its own state's
  // block.
  const size_t x2 = text.find("\r\nx2\r\n");
  ASSERT_NE(x2, std::string::npos);
  EXPECT_NE(text.substr(0, x2).find(
                "не определены: x возвращается к начальному значению"),
            std::string::npos)
      << text;
  EXPECT_NE(text.substr(x2).find("не определены: x не меняется"),
            std::string::npos);
}

}  // namespace
}  // namespace lodex
