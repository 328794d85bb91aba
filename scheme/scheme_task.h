// The scheme's mathematics: the parameter set of the drive's structural
// scheme becomes the system x' = Ax of order 8 (with the serial correction)
// or 6 (without it, the operator's torque constant or a sine). It stands
// on common/ alone, so that the sweep and the engine's tests form scheme
// tasks without the screens.
#ifndef LODEX_SCHEME_SCHEME_TASK_H_
#define LODEX_SCHEME_SCHEME_TASK_H_

#include <string>

#include "common/parameter_set.h"
#include "common/result.h"
#include "common/task_file.h"

namespace lodex {

// Stands in for a zero T2 or T4 while the other is not zero.
inline constexpr long double kCompletedTimeConstant = 1e-6L;
// Times closer than this (strictly) count as equal.
inline constexpr long double kTimeTolerance = 1e-5L;

enum class SchemeVariant {
  kFull,        // order 8, with the serial correction
  kReduced,     // order 6, the operator's torque constant
  kSinusoidal,  // order 6, the operator's torque a sine of period t_r / 2
};

// True iff the serial correction is there: k4 differs from 1 or one of T1,
// T2, T3, T4 from 0 (exact comparisons).
bool CorrectionPresent(const ParameterSet& set);
// The correction absent and both abs(t_t - t_r) and abs(t_k - t_t) below
// 1e-5. The editor tests it on opening as well.
bool SinusoidalCondition(const ParameterSet& set);

// The task as the assembly forms it.
struct SchemeTask {
  ParameterSet parameters;  // the input, with T2 or T4 completed by 1e-6
  SchemeVariant variant = SchemeVariant::kFull;
  TaskData task;  // N, A, X, the times, the kind marker
};

// Completes T2 / T4, chooses the variant and forms A and X, every product
// evaluated from the left in the order the model's formulas give, so that
// the extended results are those of a computation by hand in that order.
// Fails with kRange and a CP866 message naming the coefficients at fault
// when an entry would divide by zero (T6 = 0; with the correction T2 = T4
// or T2 = T4 = 0; in the sinusoidal variant k1 = 0 or t_r = 0) or would not
// be a finite number.
Result<SchemeTask> FormSchemeTask(const ParameterSet& set);

}  // namespace lodex

#endif  // LODEX_SCHEME_SCHEME_TASK_H_
