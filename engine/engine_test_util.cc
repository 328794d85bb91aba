#include "engine/engine_test_util.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "common/cp866.h"
#include "common/task_file.h"
#include "engine/constants.h"
#include "engine/eigenvectors.h"
#include "engine/motion.h"
#include "engine/ordering.h"
#include "engine/roots.h"

namespace lodex::testing {

EngineState MakeState(const Rows& a, const std::vector<long double>& x0) {
  EngineState state;
  const int n = static_cast<int>(a.size());
  state.SystemOrder = n;
  state.task.order = n;
  state.RunCounter = 1;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) state.task.matrix[i][j] = a[i - 1][j - 1];
    if (!x0.empty()) state.task.initial_values[i] = x0[i - 1];
  }
  state.task.marker = std::string(kMarkerEquations);
  return state;
}

bool Analyse(EngineState& state) {
  state.CharPoly = MakeCharPoly(state.SystemOrder, state.task.matrix);
  SetStatus(state, status::kCharPolyDone);
  FAST(state);
  if (!StatusIs(state, status::kRootsDone)) return false;
  OrderEigenvalues(state);
  MakeEigenVectors(state);
  if (!StatusIs(state, status::kRootsDone)) return false;
  SolveConstants(state);
  if (!StatusIs(state, status::kRootsDone)) return false;
  MakeMotionCoef(state);
  return MergeAndCheckMotion(state);
}

std::string StatusUtf8(const EngineState& state) {
  return Cp866ToUtf8(state.StatusText);
}

TestEnv::TestEnv(const std::filesystem::path& dir) {
  env.current_directory = [dir]() -> Result<std::filesystem::path> {
    return dir;
  };
  env.out = &out;
  env.err = &err;
  env.wait_for_key = [this] { ++key_waits; };
}

int FirstRunIn(const TempDir& dir, const TaskData& task) {
  dir.Write("lodex.dat", FormatTaskFile(task));
  dir.Write("lodex.mot", "1\r\n");
  TestEnv test_env(dir.path());
  auto state = std::make_unique<EngineState>();
  return RunEngine(*state, test_env.env);
}

std::string ExpectedReport(const std::string& name) {
  std::ifstream in(std::filesystem::path(LODEX_ENGINE_TESTDATA) / name,
                   std::ios::binary);
  if (!in) throw std::runtime_error("missing test data " + name);
  std::ostringstream all;
  all << in.rdbuf();
  std::string crlf;
  for (char c : all.str()) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Cp866(crlf);
}

}  // namespace lodex::testing
