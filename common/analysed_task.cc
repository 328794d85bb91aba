#include "common/analysed_task.h"

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/motion_formulas.h"
#include "common/number_format.h"
#include "common/text.h"

namespace lodex {
namespace {

// The task as the first section of a report prints it: N, then the
// matrix's and X(t0)'s reals as printed.
struct PrintedTask {
  int order = 0;
  std::vector<std::string_view> matrix;  // row by row
  std::vector<std::string_view> initial;
};

// "<head><i>] = <value>" or "<head><i>,<j>] = <value>": the value when the
// indices are the ones expected.
std::optional<std::string_view> Entry(std::string_view line,
                                      const std::string& head) {
  line = Trimmed(line);
  if (!line.starts_with(head)) return std::nullopt;
  const size_t equals = line.find("] = ");
  if (equals == std::string_view::npos) return std::nullopt;
  return Trimmed(line.substr(equals + 4));
}

std::optional<PrintedTask> ReadPrintedTask(std::string_view report) {
  const std::string order_label = Cp866("СИСТЕМА ПОРЯДКА N = ");
  PrintedTask printed;
  for (std::string_view line : SplitLines(report)) {
    if (printed.order == 0) {
      const size_t at = line.find(order_label);
      if (at == std::string_view::npos) continue;
      const std::string_view digits =
          Trimmed(line.substr(at + order_label.size()));
      if (digits.empty() || digits.size() > 2 ||
          digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
      }
      printed.order = std::stoi(std::string(digits));
      if (printed.order < 1 || printed.order > kMaxOrder) return std::nullopt;
      continue;
    }
    const int n = printed.order;
    const size_t a = printed.matrix.size();
    if (a < static_cast<size_t>(n * n)) {
      const std::string head = "A [" + std::to_string(a / n + 1) + "," +
                               std::to_string(a % n + 1) + "]";
      if (auto value = Entry(line, head)) printed.matrix.push_back(*value);
      continue;
    }
    const std::string head =
        "X [" + std::to_string(printed.initial.size() + 1) + "]";
    if (auto value = Entry(line, head)) printed.initial.push_back(*value);
    if (printed.initial.size() == static_cast<size_t>(n)) return printed;
  }
  return std::nullopt;
}

using Complex = std::complex<long double>;
using CMatrix = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic>;

// True when the stored decomposition is one of `task`'s matrix: A·S = S·J,
// J holding the roots and a 1 above the diagonal where a column continues a
// Jordan chain ((A - lambda E) S_p = S_(p-1)). Compared column by column,
// each relative to the size of its own terms, the vectors' scale being
// free; no inverse of S is formed, so a decomposition near a defective one
// is judged as well as any other.
bool DecompositionHolds(const TaskData& task, const MotionData& motion) {
  const int n = task.order;
  CMatrix a(n, n), s(n, n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      a(i - 1, j - 1) = task.matrix[i][j];
      const ReIm& v = motion.vectors[i][j];
      s(i - 1, j - 1) = Complex(v.re, v.im);
    }
  }
  if (!a.allFinite() || !s.allFinite()) return false;
  const long double a_size = a.cwiseAbs().rowwise().sum().maxCoeff();
  const CMatrix as = a * s;
  // The chain of a repeated root, as the engine builds it: the members of a
  // group with k_p other than 1 follow one another, k_p of them.
  int chain = 0;
  bool continues = false;
  for (int p = 1; p <= n; ++p) {
    const Complex lambda(motion.lambda[p].re, motion.lambda[p].im);
    Eigen::Matrix<Complex, Eigen::Dynamic, 1> residual =
        as.col(p - 1) - lambda * s.col(p - 1);
    const long double column = s.col(p - 1).cwiseAbs().maxCoeff();
    long double size = (a_size + std::abs(lambda)) * column;
    if (continues) {
      residual -= s.col(p - 2);
      size += s.col(p - 2).cwiseAbs().maxCoeff();
    }
    const long double off = residual.cwiseAbs().maxCoeff();
    if (!(off <= kDecompositionTolerance * size)) return false;
    continues = false;
    if (motion.multiplicity[p] != 1) {
      ++chain;
      continues = chain < motion.multiplicity[p];
      if (!continues) chain = 0;
    }
  }
  return true;
}

}  // namespace

bool AnalysedTaskIs(const TaskData& task, const MotionData& motion,
                    std::string_view report_start) {
  const int n = task.order;
  if (n != motion.order) return false;
  // The solution at the origin: every term's cosine part, the polynomial
  // factors of the extra terms being 0 there. Its rounding is that of the
  // largest coefficient of all, whatever the state.
  long double size = 0;
  for (int r = 1; r <= n; ++r) {
    size = std::fmax(size, std::fabs(task.initial_values[r]));
    for (int p = 1; p <= n; ++p) {
      size = std::fmax(size, std::fabs(motion.terms[r][p].part1));
    }
  }
  for (int r = 1; r <= n; ++r) {
    long double at_origin = 0;
    for (int p = 1; p <= n; ++p) at_origin += motion.terms[r][p].part1;
    if (!(std::fabs(at_origin - task.initial_values[r]) <= 1e-7L * size)) {
      return false;
    }
  }
  if (!DecompositionHolds(task, motion)) return false;
  const std::optional<PrintedTask> printed = ReadPrintedTask(report_start);
  if (!printed) return true;
  if (printed->order != n) return false;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (printed->matrix[(i - 1) * n + (j - 1)] !=
          Trimmed(FormatE23(task.matrix[i][j]))) {
        return false;
      }
    }
    if (printed->initial[i - 1] != Trimmed(FormatE23(task.initial_values[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace lodex
