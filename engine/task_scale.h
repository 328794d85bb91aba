// The scale a task is analysed at. The steps of the analysis judge roots,
// pivots and coefficients against fixed tolerances (EpsZero, Eps_k_i,
// Eps_k_j) that are set for a matrix and a state of size about 1, so that
// a matrix of 1e-12 has all its roots grouped as one and a motion of 1e-12
// prints none of its terms. A task far from that size is therefore
// analysed in other units, the same motion in another unit of time and of
// the states: A as D^-1 A D / 2^time with the states balanced by D, X(t0)
// as D^-1 X(t0) / 2^amplitude. Everything the run prints or stores is
// restored to the task's own units. Powers of two keep both ways exact,
// and a task of ordinary size is analysed as it stands.
#ifndef LODEX_ENGINE_TASK_SCALE_H_
#define LODEX_ENGINE_TASK_SCALE_H_

#include <string>

#include "common/task_file.h"
#include "engine/engine_state.h"

namespace lodex {

// The size of a matrix: the geometric mean of its singular values above
// kSizeFloor times the largest. It grows with A as A does, and of a stiff
// matrix (roots of 1 beside roots of 1e10) it stays near the middle, where
// the analysis tells both ends apart, while the largest root or a norm
// would take the small roots down to the tolerances.
inline constexpr long double kSizeFloor = 1e-16L;
long double MatrixSize(int n, const CharPolyMatrix& a);

// A task whose matrix (balanced) is of a size in [2^kLeastTimeExponent,
// 2^kGreatestTimeExponent], and whose largest initial value lies in
// [2^kLeastAmplitudeExponent, 2^kGreatestAmplitudeExponent] (or is 0), is
// analysed as it stands. So is a matrix of a size beyond
// 2^kLargestScaledExponent, about 1e19: the size sees only the singular
// values within kSizeFloor of the largest, and roots further below, which
// the analysis tells apart as they stand (roots of 1e20 beside roots of
// 1), would go under the tolerances.
inline constexpr int kLeastTimeExponent = -14;
inline constexpr int kGreatestTimeExponent = 30;
inline constexpr int kLargestScaledExponent = 64;
inline constexpr int kLeastAmplitudeExponent = -20;
inline constexpr int kGreatestAmplitudeExponent = 40;

// The units `task` is analysed in: where its matrix is of a size outside
// the ordinary range, the states balanced (BalanceMatrix) and the power of
// two nearest the balanced matrix's size; where its initial values are,
// the power of two nearest the largest. 0 for each inside.
AnalysisScale ScaleOf(const TaskData& task);

// Carries `state` (the task, and whatever of the decomposition, constants
// and motion it holds) to the units `by` gives. The roots follow A; the
// polynomial its coefficients; the vectors D^-1, and the p-th member of a
// chain of equal roots 2^(time (p - 1)) besides, so that (A' - L'E) S'_p =
// S'_(p-1) still holds; the constants and the coefficients of (t - t0)^p
// terms as the motion demands; a time in a failure text follows the
// times; `units` adds `by`. by.Inverse() goes back.
void ScaleState(EngineState& state, const AnalysisScale& by);

// The same for a failure text alone: the time in the beyond-range text
// times 2^time; any other text as it stands.
std::string ScaleStatusText(const std::string& cp866_text, int time);

// `analysed`, a state in the units of its `units`, in the task's own
// units, with those units in its analysed_at; with `task` as read where
// given (so that the header and the stored times are the file's to the
// bit).
EngineState RestoredView(const EngineState& analysed,
                         const TaskData* task = nullptr);

}  // namespace lodex

#endif  // LODEX_ENGINE_TASK_SCALE_H_
