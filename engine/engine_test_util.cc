/*
 * Builds engine states and task files from small matrices and runs the engine on them, either step
 * by step in memory or as a whole run in a directory. MakeState fills the state that Analyse then
 * carries through the computing steps, each reading what earlier ones left there. Similar turns a
 * matrix of known roots into a dense one with the same roots by way of Eigen, and ExpectedReport
 * supplies the bytes to compare a report with.
 */
#include "engine/engine_test_util.h"

#include <Eigen/Dense>
#include <cmath>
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
    // Shifts the 0-based rows to the task's 1-based tables; each row needs at least n entries, and
    // so does x0 unless it is empty.
    for (int j = 1; j <= n; ++j) state.task.matrix[i][j] = a[i - 1][j - 1];
    if (!x0.empty()) state.task.initial_values[i] = x0[i - 1];
  }
  state.task.marker = std::string(kMarkerEquations);
  return state;
}

// Success is read from StatusText: after FAST it must be kRootsDone, and the vector and constant
// steps count as passed only while that text still stands.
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
  // These pointers and the lambda's `this` refer to this very object, so it must stay in place
  // while env is in use.
  env.out = &out;
  env.err = &err;
  env.wait_for_key = [this] { ++key_waits; };
}

namespace {

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;

Matrix MatrixOf(const Rows& rows) {
  const int n = static_cast<int>(rows.size());
  Matrix m(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) m(r, c) = rows[r][c];
  }
  return m;
}

// The entries of `a`, each rounded to an integer where `round`.
Rows RowsOf(const Matrix& a, bool round) {
  const int n = static_cast<int>(a.rows());
  Rows out(n, std::vector<long double>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      out[r][c] = round ? std::round(a(r, c)) : a(r, c);
    }
  }
  return out;
}

// L U J U^-1 L^-1 with the entries below L's diagonal and above U's from
// `entry`, in this order: row by row, L's part of a row before U's.
template <class Entry>
Matrix SimilarMatrix(const Matrix& j, Entry entry) {
  const auto n = j.rows();
  Matrix l = Matrix::Identity(n, n);
  Matrix u = Matrix::Identity(n, n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < r; ++c) l(r, c) = entry(r, c);
    for (int c = r + 1; c < n; ++c) u(r, c) = entry(r, c);
  }
  // L and U have unit diagonals, so both inverses exist.
  return l * u * j * u.inverse() * l.inverse();
}

}  // namespace

Rows Similar(const Rows& rows, unsigned seed) {
  unsigned x = seed;
  auto entry = [&x](int, int) {
    x = x * 1103515245u + 12345u;
    // Entries depend on the call order, not on the position. With seed 1, x becomes 1103527590, x
    // >> 16 is 16838, and 16838 % 3 - 1 gives 1. The cast comes before the subtraction because an
    // unsigned 0 - 1 would wrap.
    return static_cast<long double>((x >> 16) % 3) - 1;
  };
  return RowsOf(SimilarMatrix(MatrixOf(rows), entry), false);
}

Rows Similar(const Rows& rows) {
  const Matrix j = MatrixOf(rows);
  const Matrix a = SimilarMatrix(j, [](int r, int c) {
    return static_cast<long double>(r < c ? (2 * r + c) % 3 - 1
                                          : (r + 2 * c) % 3 - 1);
  });
  // Exact for integer J; the rounding only removes the noise of the
  // triangular inverses.
  return RowsOf(a, j == j.array().round().matrix());
}

EngineExit FirstRunIn(const TempDir& dir, const TaskData& task) {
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
    // "a\nb" becomes "a\r\nb"; a CR already in the file would be doubled.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Cp866(crlf);
}

}  // namespace lodex::testing
