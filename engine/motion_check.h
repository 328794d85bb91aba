// The engine's own check of a motion before it is stored: the formulas, with
// the values as the motion file holds them, against x(tau) = exp(A tau) x0
// from Eigen's matrix exponential in long double. A motion that passes is
// trusted as far as the deviation found; one that does not is never stored.
#ifndef LODEX_ENGINE_MOTION_CHECK_H_
#define LODEX_ENGINE_MOTION_CHECK_H_

#include <array>

#include "common/motion_file.h"
#include "engine/charpoly.h"
#include "engine/engine_state.h"

namespace lodex {

// A motion that deviates by more than this from the exponential is refused.
// Most right answers deviate by 1e-12 or less even on stiff and spread
// tasks, a Jordan block taken as two close roots up to a few 1e-7; the wrong
// ones of the polynomial route by a few 1e-6 up to 1e13.
inline constexpr long double kMotionCheckLimit = 1e-6L;

struct CheckTask {
  int order = 0;
  CharPolyMatrix matrix{};                      // 1-based, like the task
  std::array<long double, kMaxOrder + 1> x0{};  // 1-based
  long double horizon = 0;                      // tau of the last time
};

// The largest |x_formula - x_exp| over the check's times, relative to the
// largest |x_exp| there (absolute when x_exp is 0 throughout). The times are
// 0 and h, 2h, 4h, ..., horizon, with h = horizon / 2^J for the least J that
// makes |A|·h at most 1/4, so that exp(A h) is accurate and every later time
// is a squaring away. Times where the exponential leaves the extended range
// are not compared. Infinity when a formula's value is not finite.
// A horizon that is not positive and finite is replaced by 1/|A| (1 for
// A = 0): the motion is still compared over one time constant.
struct Deviation {
  long double value = 0;
  // False when the exponential left the extended range before the horizon:
  // the slower parts of the motion were then compared over a fraction of
  // their time only.
  bool whole_horizon = true;
};
Deviation MotionDeviation(const CheckTask& task, const MotionData& motion);

// The deviation of the motion this run has formed (state.motion_coef after
// merging, with its roots, S and multiplicities), rounded to the 15 digits of
// the motion file, compared with the task's matrix. A later run whose task
// file is of another order than its stored decomposition is compared with
// the matrix that decomposition stands for, S·J·S^-1.
// The horizon is t_k minus the time origin of the formulas.
// Where the exponential leaves the range before the horizon, every column of
// S must also satisfy its own equation, A s_j = lambda_j s_j (+ s_(j-1) in a
// chain), within the same limit relative to |lambda_j| |s_j| (the smallest
// nonzero |lambda| standing in for a zero root), and the deviation is the
// larger of the two: a fast growing part would otherwise hide a wrong slow
// one.
long double CheckMotion(const EngineState& state);

}  // namespace lodex

#endif  // LODEX_ENGINE_MOTION_CHECK_H_
