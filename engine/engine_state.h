// The storage of one run of lodex1: the task, the decomposition, the
// constants, the motion and the text the last computing step left. It is
// taken once at the start of the run and handed to every step, so that a
// test can build one and run any step on it.
#ifndef LODEX_ENGINE_ENGINE_STATE_H_
#define LODEX_ENGINE_ENGINE_STATE_H_

#include <array>
#include <string>
#include <string_view>

#include "common/motion_file.h"
#include "common/task_file.h"
#include "engine/charpoly.h"
#include "engine/complex.h"

namespace lodex {

// Tables are 1-based as the task's formulas are; slot 0 is unused.
using ComplexVector = std::array<Complex, kMaxOrder + 1>;
using ComplexMatrix = std::array<ComplexVector, kMaxOrder + 1>;
// MotionTable[i][j][part]: state i, term j = 1..N+s, part 1 (cosine or plain
// exponential) and part 2 (sine).
using MotionTable =
    std::array<std::array<std::array<Complex, 3>, kMaxTerms + 1>,
               kMaxOrder + 1>;

// What the last computing step left: a step done, or the failure that ends
// the run. The run decides by the code alone; StatusText holds its text
// (CP866, the form in which the report prints it), with the deviation or
// the time after the failures that carry one.
enum class StepStatus {
  kNone,
  kCharPolyDone,
  kRootsDone,
  kFastFailed,
  kWrongEigenvalues,
  kMultipleVectors,
  kSingularS,
  kImaginaryMotion,
  kSeveralGroups,
  kCharPolyOverflow,
  kVectorsOverflow,
  kConstantsOverflow,
  kMotionOverflow,
  kCheckFailed,
  kFalseGroup,
  kBeyondRange,
};

// The text of each (UTF-8): see StepText.
namespace status {
inline constexpr StepStatus kCharPolyDone = StepStatus::kCharPolyDone;
inline constexpr StepStatus kRootsDone = StepStatus::kRootsDone;
inline constexpr StepStatus kFastFailed = StepStatus::kFastFailed;
inline constexpr StepStatus kWrongEigenvalues = StepStatus::kWrongEigenvalues;
inline constexpr StepStatus kMultipleVectors = StepStatus::kMultipleVectors;
inline constexpr StepStatus kSingularS = StepStatus::kSingularS;
inline constexpr StepStatus kImaginaryMotion = StepStatus::kImaginaryMotion;
// The motion of an earlier group of repeated roots would be printed wrong:
// only the last group gets its polynomial terms.
inline constexpr StepStatus kSeveralGroups = StepStatus::kSeveralGroups;
// A step whose result left the extended range; nothing of it is printed as a
// number or stored.
inline constexpr StepStatus kCharPolyOverflow = StepStatus::kCharPolyOverflow;
inline constexpr StepStatus kVectorsOverflow = StepStatus::kVectorsOverflow;
inline constexpr StepStatus kConstantsOverflow = StepStatus::kConstantsOverflow;
inline constexpr StepStatus kMotionOverflow = StepStatus::kMotionOverflow;
// The motion disagrees with the matrix exponential; the deviation follows
// in the text (see SetCheckFailure).
inline constexpr StepStatus kCheckFailed = StepStatus::kCheckFailed;
// A group of equal roots that the matrix does not bear out as one root:
// its chain lies over distinct roots.
inline constexpr StepStatus kFalseGroup = StepStatus::kFalseGroup;
// The motion leaves the extended range before t_k; the time follows in the
// text (see SetBeyondRange).
inline constexpr StepStatus kBeyondRange = StepStatus::kBeyondRange;
}  // namespace status

// The step's text in UTF-8: "Making roots", "МАТРИЦА S - ВЫРОЖДЕННАЯ !!!",
// ...; the head of the text for kCheckFailed and kBeyondRange; empty for
// kNone.
std::string_view StepText(StepStatus step);

// The units a task is analysed in (task_scale.h), as powers of two: A as
// D^-1 A D / 2^time with D = diag(2^state[i]), X(t0) as D^-1 X(t0) /
// 2^amplitude, every time t as t 2^time. All 0 for a task of ordinary
// size.
struct AnalysisScale {
  int time = 0;
  int amplitude = 0;
  std::array<int, kMaxOrder + 1> state{};  // 1-based
  bool ordinary() const {
    if (time != 0 || amplitude != 0) return false;
    for (int e : state) {
      if (e != 0) return false;
    }
    return true;
  }
  AnalysisScale Inverse() const {
    AnalysisScale back{-time, -amplitude, {}};
    for (size_t i = 0; i < state.size(); ++i) back.state[i] = -state[i];
    return back;
  }
};

// The program-wide values keep the names the system gives them (SystemOrder,
// RunCounter, CharPoly, Lambda, ...); the rest are lower snake_case.
struct EngineState {
  TaskData task;  // as read from the task file
  // The task's N in a first run, the motion file's in a later one.
  int SystemOrder = 0;
  int RunCounter = 0;
  CharPolyCoefs CharPoly{};
  // Eigenvalues; slot N+1 is the sentinel of the grouping.
  std::array<Complex, kMaxOrder + 2> Lambda{};
  std::array<int, kMaxOrder + 2> Multiplicity{};
  // EigenVectors[i][p]: component i of the vector of Lambda_p (matrix S).
  ComplexMatrix EigenVectors{};
  ComplexVector Constants{};
  MotionTable MotionCoef{};
  int extra_terms = 0;  // s
  int group_start = 0;  // g, the first member of the last repeated group
  StepStatus Step = StepStatus::kNone;
  std::string StatusText;  // CP866: Step's text
  // The deviation of the stored motion from exp(A tau) X(t0); negative
  // until a motion has passed the check.
  long double motion_deviation = -1;
  // The same for the report's formulas as printed, relative to
  // max(1, max|x|); negative until known.
  long double printed_deviation = -1;
  // The report prints the formulas' numbers with 15 digits: 4 decimals do
  // not carry this motion.
  bool wide_formulas = false;
  // Each state's deviation relative to its own range, 1-based; set with
  // motion_deviation.
  std::array<long double, kMaxOrder + 1> state_deviation{};
  // The units the numbers above are in (task_scale.h); ScaleState keeps
  // it. 0 for the task's own.
  AnalysisScale units;
  // In a view restored to the task's own units from an analysis in others:
  // those units. The report's tolerances follow them.
  AnalysisScale analysed_at;
};

// Sets Step and its text.
void SetStatus(EngineState& state, StepStatus step);
// True when the last step left `step`.
bool StatusIs(const EngineState& state, StepStatus step);
// No step has left anything yet.
void ClearStatus(EngineState& state);

// StatusText for a motion that failed the check: status::kCheckFailed and
// the deviation in three digits ("2.34E-0003"), or "БЕСКОНЕЧНО" when it is
// not finite.
void SetCheckFailure(EngineState& state, long double deviation);
// A check's deviation as the failure texts give it: three digits, or
// "БЕСКОНЕЧНО" (CP866) when it is not finite.
std::string DeviationText(long double deviation);
// True when the step left a check failure.
bool CheckFailed(const EngineState& state);
// StatusText for a motion that leaves the extended range from time t
// (E23), and the test for it.
void SetBeyondRange(EngineState& state, long double t);
bool BeyondRange(const EngineState& state);

// A deviation in the report's short exponent form: `digits` significant
// digits, 'E', the exponent's sign and four digits ("3.1E-0015"). With
// `round_up` the last digit is rounded up, so that the text is a bound.
// REQUIRES: deviation is finite and not negative, digits >= 1.
std::string FormatDeviation(long double deviation, int digits, bool round_up);

}  // namespace lodex

#endif  // LODEX_ENGINE_ENGINE_STATE_H_
