// Helpers shared by the engine's tests: a state built from a small matrix,
// the analysis run in memory, and a temporary working directory.
#ifndef LODEX_ENGINE_ENGINE_TEST_UTIL_H_
#define LODEX_ENGINE_ENGINE_TEST_UTIL_H_

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "engine/driver.h"
#include "engine/engine_state.h"

namespace lodex::testing {

using Rows = std::vector<std::vector<long double>>;

// A first-run state: N from the rows, A, X(t0) (zeros when empty), t_0 = 0
// and the equation-mode marker.
EngineState MakeState(const Rows& a, const std::vector<long double>& x0 = {});

// The steps of a first run in memory, from the polynomial to the merged
// motion, stopping at the first step that fails. Returns true when the motion
// may be stored.
bool Analyse(EngineState& state);

// P J P^-1 with P = L U, L unit lower and U unit upper triangular with small
// integer entries: P^-1 is an integer matrix too, so an integer J gives an
// integer A exactly and the roots and the Jordan structure of A are J's.
Rows Similar(const Rows& j);
// The same with the entries of L and U in {-1, 0, 1} drawn from `seed`:
// each seed another similarity, most of them far worse conditioned than
// the fixed one above, as a user's own basis may be.
Rows Similar(const Rows& j, unsigned seed);

// StatusText back in UTF-8, for readable failures.
std::string StatusUtf8(const EngineState& state);

using TempDir = ::lodex::TempDir;

// Surroundings of an in-process run in `dir`: the messages are captured and
// the key waits counted.
class TestEnv {
 public:
  explicit TestEnv(const std::filesystem::path& dir);
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;
  EngineEnv env;
  std::ostringstream out;
  std::ostringstream err;
  int key_waits = 0;
};

// Writes the task file and the motion file "1" into `dir` and runs a first
// run there. Returns the exit status.
EngineExit FirstRunIn(const TempDir& dir, const TaskData& task);

// A file of the test data folder, UTF-8 with LF line ends, turned into what
// the engine writes: CP866 with CR LF.
std::string ExpectedReport(const std::string& name);

}  // namespace lodex::testing

#endif  // LODEX_ENGINE_ENGINE_TEST_UTIL_H_
