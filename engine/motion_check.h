// The engine's own check of a motion before it is stored: the formulas, with
// the values as the motion file holds them, against x(tau) = exp(A tau) x0
// from Eigen's matrix exponential in long double. A motion that passes is
// trusted as far as the deviation found; one that does not is never stored.
#ifndef LODEX_ENGINE_MOTION_CHECK_H_
#define LODEX_ENGINE_MOTION_CHECK_H_

#include <array>
#include <optional>

#include "common/motion_file.h"
#include "engine/charpoly.h"
#include "engine/engine_state.h"

namespace lodex {

// A motion is right when it deviates from the exponential by 1e-6 at most
// anywhere. It is accepted only when it deviates by no more than a tenth of
// that at the check's times, so that it is right between them too. Most
// right answers deviate by 1e-12 or less even on stiff and spread tasks;
// the wrong ones of the polynomial route by a few 1e-6 up to 1e13.
inline constexpr long double kMotionCheckLimit = 1e-7L;
// The formulas as the report prints them, with 4 decimals, must stay within
// this of the motion, relative to max(1, max|x|); the report prints its
// numbers with 15 digits where they do not.
inline constexpr long double kPrintedLimit = 1e-3L;
// Each state is also held to its own range: its deviation relative to its
// largest |x| may be this at most. A state below kStateFloor of the largest
// of all is held to that floor instead: the stored motion's 15 digits round
// every state by some 1e-15 of the whole, which is no fault of a state of
// 1e-9 of it (a later phase that sets states to 0 makes such ones), while
// an error of many times a state's own size still shows.
inline constexpr long double kStateCheckLimit = 1e-6L;
inline constexpr long double kStateFloor = 1e-6L;

// The closed-form motion as a set of terms, evaluated at every time of the
// check: term p has the root alpha_p + j beta_p (beta_p >= 0), the power
// (tau + poly_shift)^power_p, and per state a cosine (or plain exponential)
// and a sine coefficient. The exponential and the waves run in
// tau + exp_shift. The stored motion has no shifts; the printed formulas
// carry the difference between the time origin and its printed value.
struct Formulas {
  int order = 0;
  int terms = 0;  // N + s
  std::array<long double, kMaxTerms + 1> alpha{}, beta{};
  std::array<int, kMaxTerms + 1> power{};
  std::array<std::array<TermCoef, kMaxTerms + 1>, kMaxOrder + 1> coef{};
  long double exp_shift = 0;
  long double poly_shift = 0;
};

// Balances the 1-based matrix a of order n in place by a diagonal
// similarity of powers of 2, B = D^-1 A D, so that its rows and columns are
// of like size, and returns D's diagonal (1-based). exp(A t) = D exp(B t)
// D^-1, and B's exponential is far more accurate where A's entries spread
// over many decades.
std::array<long double, kMaxOrder + 1> BalanceMatrix(int n, CharPolyMatrix& a);

// The stored motion's terms. REQUIRES: consistent multiplicities.
Formulas FormulasOf(const MotionData& motion);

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
// is a squaring away; and kEvenTimes times evenly spread over the horizon,
// where an error that peaks between the doublings shows. Times where the
// exponential leaves the extended range are not compared. Infinity when a
// formula's value is not finite.
// A horizon that is not positive and finite is replaced by 1/|A| (1 for
// A = 0): the motion is still compared over one time constant.
struct Deviation {
  long double value = 0;
  // False when the exponential left the extended range before the horizon:
  // the slower parts of the motion were then compared over a fraction of
  // their time only.
  bool whole_horizon = true;
  // The same for `printed`, relative to max(1, max|x_exp|); negative when
  // none was given.
  long double printed = -1;
  // Per state r (1-based), relative to its own range (kStateFloor).
  std::array<long double, kMaxOrder + 1> states{};
};
inline constexpr int kEvenTimes = 400;
Deviation MotionDeviation(const CheckTask& task, const MotionData& motion);
Deviation MotionDeviation(const CheckTask& task, const Formulas& motion,
                          const Formulas* printed);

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

// The check of the motion and of its printed formulas at once: the stored
// motion's deviation as CheckMotion gives it, and the printed formulas'
// (relative to max(1, max|x|)) in the form the report will use, 4 decimals
// where they hold within kPrintedLimit, 15 digits otherwise.
struct MotionCheck {
  long double stored = 0;
  long double printed = 0;
  bool wide = false;
  std::array<long double, kMaxOrder + 1> states{};  // Deviation::states
  // The tau from which the motion leaves the extended range, before the
  // horizon; empty when it stays in range.
  std::optional<long double> beyond_range;
};
MotionCheck CheckMotionAndReport(const EngineState& state);

// The first tau in [0, horizon] from which a state of the stored motion (or
// its first two derivatives, which the figures take) may leave the extended
// range, by the sum of its terms' sizes; empty when none does.
std::optional<long double> BeyondRangeFrom(const MotionData& motion,
                                           long double horizon);

// Stores the check's figures in `state` when the motion passed, and the
// failure in StatusText otherwise: the check's deviation, a state's own one
// beyond kStateCheckLimit (with the state's name), or the time from which
// the motion leaves the extended range.
void AcceptIfRight(EngineState& state, const MotionCheck& check);

// Of two motions that passed, the one whose formulas are right with 4
// decimals, then the one that deviates less.
bool Preferred(const EngineState& x, const EngineState& y);

}  // namespace lodex

#endif  // LODEX_ENGINE_MOTION_CHECK_H_
