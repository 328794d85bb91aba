// The full motion: the coefficients of the exponential, cosine and sine terms
// of every state, the polynomial terms of the last repeated root, and the
// checks that the motion is real before it is stored.
#ifndef LODEX_ENGINE_MOTION_H_
#define LODEX_ENGINE_MOTION_H_

#include "common/motion_file.h"
#include "common/motion_formulas.h"
#include "engine/engine_state.h"

namespace lodex {

// Fills state.MotionCoef for j = 1..N+s, state.extra_terms and
// state.group_start. Cannot fail.
void MakeMotionCoef(EngineState& state);

// Merges the terms of equal eigenvalues into the first of them and checks the
// motion: one repeated group at most, every coefficient finite, imaginary
// parts negligible. Returns true when the motion may be stored; otherwise
// sets StatusText ("ПРИСУТСТВУЕТ МНИМАЯ СОСТАВЛЯЮЩАЯ В ПОЛНОМ ДВИЖЕНИИ" or one
// of the engine's own texts) and returns false.
bool MergeAndCheckMotion(EngineState& state);

// The motion file's content for this run: RunCounter + 1, N, s, the real
// parts of the terms, Lambda, S and the multiplicities.
MotionData MotionFileData(const EngineState& state);

}  // namespace lodex

#endif  // LODEX_ENGINE_MOTION_H_
