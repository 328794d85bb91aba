// The signals at the 22 marked points of the structural scheme, computed
// from one line of the motion table and the scheme's coefficients, with the
// 7-character caption each carries in the graph table. The state indices
// count back from N, so the same formulas serve the order-8 scheme and the
// reduced order-6 ones.
#ifndef LODEX_SCHEME_SCHEME_SIGNALS_H_
#define LODEX_SCHEME_SCHEME_SIGNALS_H_

#include <span>
#include <string>

#include "common/motion_figures.h"
#include "common/parameter_set.h"

namespace lodex {

// The marked points, 1..kSignalPoints.
inline constexpr int kSignalPoints = 22;

// The lowest order the formulas can be evaluated for: they reach x_(N-4).
inline constexpr int kMinSchemeOrder = 5;

// The caption of point p in CP866, exactly 7 characters; some hold one or
// two double quotes as part of the text. REQUIRES: 1 <= p <= 22.
const std::string& SignalCaption(int p);

// The value of point p's signal for the states x[1..n] (x[0] is not used)
// and the coefficients k1..k14, f7 of `coefficients` (1-based), evaluated
// from left to right as the formula is written, in extended reals.
// REQUIRES: 1 <= p <= 22, n >= kMinSchemeOrder, x.size() > n.
long double SignalValue(
    int p, std::span<const long double> x, int n,
    const std::array<long double, kCoefficientCount + 1>& coefficients);

// Point p's signal as weights over the states x1..xn: each the signal of
// that state alone, the formulas being linear in the states, so that the
// figures of the signal are those of the weighted sum.
// REQUIRES: as SignalValue.
StateWeights SignalWeights(
    int p, int n,
    const std::array<long double, kCoefficientCount + 1>& coefficients);

}  // namespace lodex

#endif  // LODEX_SCHEME_SCHEME_SIGNALS_H_
