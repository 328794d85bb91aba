/*
 * Checks the text of the engine's report character by character. One test runs the engine in a
 * temporary directory and compares the answer file it leaves with a stored expected report. The
 * others fill an EngineState by hand, call a single section formatter or TimeOrigin, and compare
 * the result with a literal, so no root search or integration is needed first. Report text is
 * CP866 with CR LF line ends; helpers turn it into UTF-8 where a literal or a log message has to
 * be readable.
 */
#include "engine/report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "engine/engine_test_util.h"
#include "engine/motion.h"

namespace lodex {
namespace {

using testing::ExpectedReport;
using testing::FirstRunIn;
using testing::MakeState;
using testing::TempDir;

// The first line where two reports differ, readable in a test log.
std::string FirstDifference(const std::string& got, const std::string& want) {
  std::istringstream g(Cp866ToUtf8(got));
  std::istringstream w(Cp866ToUtf8(want));
  std::string gl;
  std::string wl;
  for (int line = 1;; ++line) {
    // Both streams advance before either result is looked at, which keeps the two line numbers in
    // step. Comparing the flags as well as the strings catches a text that merely continues the
    // other, even if its extra line is empty.
    const bool more_g = static_cast<bool>(std::getline(g, gl));
    const bool more_w = static_cast<bool>(std::getline(w, wl));
    if (!more_g && !more_w) return "no difference";
    if (gl != wl || more_g != more_w) {
      return "line " + std::to_string(line) + "\n  got:  [" + gl +
             "]\n  want: [" + wl + "]";
    }
  }
}

// One full run: the file with the expected report, the system matrix, the initial state, the start
// time and the task marker.
struct GoldenCase {
  const char* file;
  testing::Rows a;
  std::vector<long double> x0;
  long double t0;
  std::string marker;
};

// Expected reports written line by line from the report's rules.
TEST(Report, GoldenFirstRuns) {
  const GoldenCase cases[] = {
      {"report_diag.txt", {{-1, 0}, {0, -2}}, {1, 1}, 0, "Making Wellcome"},
      {"report_rotation.txt", {{-1, 2}, {-2, -1}}, {1, 0}, 0, "Making HelloS"},
      {"report_odd.txt",
       {{1, 0, 0}, {0, 0, 0}, {0, 0, -2}},
       {1, 2, 3},
       0.5L,
       "Making Wellcome "},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    EngineState state = MakeState(c.a, c.x0);
    // The start time sits in slot 1 and the later times follow one unit apart: t0 = 0.5 gives {0,
    // 0.5, 1.5, 2.5, 3.5}.
    state.task.times = {0, c.t0, c.t0 + 1, c.t0 + 2, c.t0 + 3};
    state.task.marker = c.marker;
    // A run that did not complete has no report worth comparing, so the test stops here instead of
    // going on to read the file.
    ASSERT_EQ(FirstRunIn(dir, state.task), EngineExit::kComplete);
    const std::string got = dir.Read("lodex.ans");
    const std::string want = ExpectedReport(c.file);
    // The whole strings decide, line ends included; FirstDifference is evaluated only on failure,
    // to locate the spot.
    EXPECT_EQ(got, want) << FirstDifference(got, want);
  }
}

// One state with one term: lambda, the coefficient and its part.
EngineState OneTerm(Complex lambda, long double v, int part) {
  EngineState state;
  state.SystemOrder = 1;
  // Counter 2 selects times[1] as the time origin. The tests leave it unset, hence "t-0.0000" in
  // the expected lines.
  state.RunCounter = 2;
  state.Lambda[1] = lambda;
  state.Multiplicity[1] = 1;
  // The indices are state, term and part; part 1 multiplies the cosine and part 2 the sine.
  state.MotionCoef[1][1][part] = Complex{v, 0};
  return state;
}

// The line of state 1 in section 7, without margin and line end.
std::string StateLine(const EngineState& state, int i = 1) {
  const std::string text = Cp866ToUtf8(FormatMotionReport(state).text);
  const std::string prefix = "  X [" + std::to_string(i) + "]= ";
  const size_t at = text.find(prefix);
  // A missing line gives a text that no expectation equals, so the test fails with a readable
  // message.
  if (at == std::string::npos) return "(no line)";
  return text.substr(at + 2, text.find("\r\n", at) - at - 2);
}

// Each row isolates one rule of the term text. The imaginary part is printed without its sign, so
// -2 gives SIN(2.0000*...), and a factor whose exponent or frequency counts as 0 is left out. A
// positive first coefficient follows "=" after one space, a negative one after two. When no term
// survives, the line reads 0.00. The skipping test uses the unrounded coefficient: 6e-11 is
// printed although it shows as 0.0000.
TEST(Report, TermTexts) {
  struct Case {
    const char* name;
    Complex lambda;
    long double v;
    int part;
    const char* line;
  } cases[] = {
      {"exponential",
       {-3, 0},
       1.5L,
       1,
       "X [1]= 1.5000*EXP(-3.0000*(t-0.0000))"},
      {"cosine alone", {0, 2}, 1.5L, 1, "X [1]= 1.5000*COS(2.0000*(t-0.0000))"},
      {"constant", {0, 0}, 1.5L, 1, "X [1]= 1.5000"},
      {"damped sine",
       {-1, -2},
       1.5L,
       2,
       "X [1]= 1.5000*EXP(-1.0000*(t-0.0000))*SIN(2.0000*(t-0.0000))"},
      {"sine alone", {0, 2}, 1.5L, 2, "X [1]= 1.5000*SIN(2.0000*(t-0.0000))"},
      {"sine of a real root is skipped", {-1, 0}, 1.5L, 2, "X [1]=  0.00"},
      {"negative first term",
       {-1, 0},
       -1.5L,
       1,
       "X [1]=  -1.5000*EXP(-1.0000*(t-0.0000))"},
      {"wide fields",
       {123.4567L, 0},
       -123.45671L,
       1,
       "X [1]=  -123.4567*EXP(123.4567*(t-0.0000))"},
      // EpsZero / N / N / 2 is the bound; at N = 1 it is 5e-11.
      {"at the bound: skipped", {-1, 0}, 5e-11L, 1, "X [1]=  0.00"},
      {"above the bound: printed",
       {-1, 0},
       6e-11L,
       1,
       "X [1]= 0.0000*EXP(-1.0000*(t-0.0000))"},
      {"a part below EpsZero is absent",
       {5e-11L, 2},
       1,
       1,
       "X [1]= 1.0000*COS(2.0000*(t-0.0000))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StateLine(OneTerm(c.lambda, c.v, c.part)), c.line) << c.name;
  }
}

TEST(Report, WorkedLines) {
  // State 1 of the Jordan example, tau0 = 0.
  EngineState jordan;
  jordan.SystemOrder = 2;
  jordan.RunCounter = 2;
  jordan.Lambda[1] = jordan.Lambda[2] = Complex{-1, 0};
  jordan.Multiplicity[1] = jordan.Multiplicity[2] = 2;
  jordan.extra_terms = 1;
  jordan.group_start = 1;
  // Term slots 1 and 2 belong to the two roots; slot 3, N + 1, is the extra term of the repeated
  // group, which carries the factor (t - origin). That factor has three decimals, the one in the
  // exponent four.
  jordan.MotionCoef[1][3][1] = Complex{1, 0};
  EXPECT_EQ(StateLine(jordan),
            "X [1]= 1.0000*(t-0.000)*EXP(-1.0000*(t-0.0000))");

  // A state driven by the pair -1 +/- 2j: part-1 terms before part-2 terms.
  EngineState pair;
  pair.SystemOrder = 2;
  pair.RunCounter = 2;
  pair.Lambda[1] = Complex{-1, 2};
  pair.Lambda[2] = Complex{-1, -2};
  pair.Multiplicity[1] = pair.Multiplicity[2] = 1;
  // The sine coefficient is set first on purpose: the order in the line must come from the part
  // index. Both terms hang on slot 1, the pair's first member, and together describe the whole
  // pair.
  pair.MotionCoef[2][1][2] = Complex{-0.5L, 0};
  pair.MotionCoef[2][1][1] = Complex{2, 0};
  EXPECT_EQ(StateLine(pair, 2),
            "X [2]= 2.0000*EXP(-1.0000*(t-0.0000))*COS(2.0000*(t-0.0000)) "
            "-0.5000*EXP(-1.0000*(t-0.0000))*SIN(2.0000*(t-0.0000))");
}

TEST(Report, TimeOriginFollowsTheRaisedCounter) {
  TaskData task;
  task.times = {0, 0.25L, 1.5L, 2.75L, 9};
  // Counters 2, 4 and 5 read time slots 1, 2 and 3. Other values, here 3 and 8, fall back to slot
  // 1.
  EXPECT_EQ(TimeOrigin(2, task), 0.25L);
  EXPECT_EQ(TimeOrigin(4, task), 1.5L);
  EXPECT_EQ(TimeOrigin(5, task), 2.75L);
  EXPECT_EQ(TimeOrigin(3, task), 0.25L);
  EXPECT_EQ(TimeOrigin(8, task), 0.25L);

  EngineState state;
  state.SystemOrder = 2;
  state.task = task;
  state.RunCounter = 5;
  state.Lambda[1] = state.Lambda[2] = Complex{-1, 0};
  state.Multiplicity[1] = state.Multiplicity[2] = 2;
  state.extra_terms = 1;
  state.group_start = 1;
  state.MotionCoef[1][3][1] = Complex{1, 0};
  EXPECT_EQ(StateLine(state),
            "X [1]= 1.0000*(t-2.750)*EXP(-1.0000*(t-2.7500))");
}

TEST(Report, FailureTextsEndTheRun) {
  struct Case {
    StepStatus status;
    // A pointer to the section's formatter lets one loop cover failures that surface in different
    // sections.
    ReportSection (*format)(const EngineState&);
  } cases[] = {
      {status::kWrongEigenvalues, FormatEigenVectorReport},
      {status::kMultipleVectors, FormatEigenVectorReport},
      {status::kSingularS, FormatConstantsReport},
      {status::kImaginaryMotion, FormatMotionReport},
      {status::kSeveralGroups, FormatMotionReport},
      {status::kCharPolyOverflow, FormatCharPolyReport},
  };
  for (const auto& c : cases) {
    EngineState state;
    state.SystemOrder = 2;
    SetStatus(state, c.status);
    const ReportSection section = c.format(state);
    EXPECT_TRUE(section.ends_run) << StepText(c.status);
    // The section holds the status text alone: no title and no numbers come before it.
    EXPECT_EQ(section.text, "\r\n  " + Cp866(StepText(c.status)) + "\r\n");
  }
  // A normal status must not end the run, or the sections after it would be lost.
  EngineState ok;
  ok.SystemOrder = 2;
  SetStatus(ok, status::kRootsDone);
  EXPECT_FALSE(FormatEigenVectorReport(ok).ends_run);
  EXPECT_FALSE(FormatConstantsReport(ok).ends_run);
}

TEST(Report, AlarmBlockAfterFailedRootSearch) {
  EngineState state;
  state.SystemOrder = 2;
  SetStatus(state, status::kFastFailed);
  const ReportSection section = FormatRootsReport(state);
  EXPECT_TRUE(section.ends_run);
  // A zero root in the report's number format: a leading blank, 14 decimals and a four-digit
  // exponent. No roots were stored, so both lines show zeros ahead of the alarm.
  const std::string z = " 0.00000000000000E+0000";
  const std::string bang = "  !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\r\n";
  const std::string want =
      "\r\n  " + Cp866("     КОРНИ ХАРАКТЕРИСТИЧЕСКОГО ПОЛИНОМА") + "\r\n  " +
      Cp866("        (  СОБСТВЕННЫЕ ЗНАЧЕНИЯ  )") + "\r\n\r\n" +
      "  Liambda [1] = " + z + " +J*" + z + "\r\n" + "  Liambda [2] = " + z +
      " +J*" + z + "\r\n\r\n" + bang + "  " +
      Cp866("!!!!!! ОШИБКА В ПОДПРОГРАММЕ FAST !!!!!") + "\r\n  " +
      Cp866("!!! СОБСТВЕННЫЕ ЗНАЧЕНИЯ НЕВЕРНЫ !!!!!!") + "\r\n  " +
      Cp866("!!! ПЕРЕОПРЕДЕЛИТЕ СИСТЕМУ !!!!!!!!!!!!") + "\r\n  " +
      Cp866("!!!!!!!!!!! ФАЙЛ ЗАКРЫВАЕТСЯ !!!!!!!!!!") + "\r\n" + bang;
  EXPECT_EQ(section.text, want);
  // Every alarm line is 39 characters after the margin.
  std::istringstream lines(section.text);
  int alarm_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  !", 0) == 0) {
      // Two characters of margin, 39 of text, and the CR that getline leaves behind. CP866 uses
      // one byte per character, so size() counts Cyrillic letters correctly.
      EXPECT_EQ(line.size(), 2u + 39u + 1u) << Cp866ToUtf8(line);
      ++alarm_lines;
    }
  }
  // Two rows of exclamation marks and the four text lines between them.
  EXPECT_EQ(alarm_lines, 6);
}

// The marker must match exactly: a trailing blank or a different case gives neither title nor
// captions.
TEST(Report, TitleAndCaptionsByMarker) {
  struct Case {
    const char* marker;
    const char* title;  // first title line, "" for none
    int captions;
  } cases[] = {
      {"Making Hello8", "ПРОГОНКА СТРУКТУРНОЙ СХЕМЫ ЛИНЕЙНОГО ПРИВОДА C ", 8},
      {"Making Hello6", "ПРОГОНКА СТРУКТУРНОЙ СХЕМЫ ЛИНЕЙНОГО ПРИВОДА C ", 6},
      {"Making HelloS", "ПРОГОНКА СТРУКТУРНОЙ СХЕМЫ ЛИНЕЙНОГО ПРИВОДА C ", 6},
      {"Making Wellcome", "РЕШЕНИЕ СИСТЕМЫ ЛИНЕЙНЫХ ДИФФЕРЕНЦИАЛЬНЫХ УРАВНЕНИЙ",
       0},
      {"Making Hello8 ", "", 0},
      {"making hello8", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    EngineState state = MakeState({{-1, 0}, {0, -2}});
    state.task.marker = c.marker;
    state.RunCounter = 2;
    const std::string header = FormatReportHeader(state).text;
    // The header opens with a line end; the first title line lies between it and the next one.
    const std::string first = header.substr(2, header.find("\r\n", 2) - 2);
    EXPECT_EQ(first, c.title[0] ? "  " + Cp866(c.title) : "");
    const std::string motion = FormatMotionReport(state).text;
    int captions = 0;
    // State lines such as "X [1]=" match this search too, so the number and dash after the X tell
    // a caption apart. Expecting captions + 1 also means that captions count only in rising order
    // from 1.
    for (size_t at = 0; (at = motion.find("\r\n  X", at)) != std::string::npos;
         ++at) {
      const std::string label = std::to_string(captions + 1) + " - ";
      if (motion.compare(at + 5, label.size(), label) == 0) {
        ++captions;
        // "X1 - " and a caption of 44 characters.
        EXPECT_EQ(motion.find("\r\n", at + 2) - (at + 4), 5u + 44u);
      }
    }
    EXPECT_EQ(captions, c.captions);
  }
}

}  // namespace
}  // namespace lodex
