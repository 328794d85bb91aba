/*
 * Turns a parameter set into a linear system with its initial vector, times and marker, or into a
 * refusal that names the coefficients to blame. FormSchemeTask completes the time constants on its
 * own copy, picks the variant, refuses zero divisors, and then lets FormFull or FormReduced write
 * the entries through one MatrixBuilder. The builder writes straight into the task and remembers
 * the first entry that is not finite; that record is examined once, after the initial vector is
 * in.
 */
#include "scheme/scheme_task.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "common/cp866.h"

namespace lodex {
namespace {

// The coefficients by name, 1-based as the parameter file holds them.
struct Coefficients {
  explicit Coefficients(const ParameterSet& set) {
    const auto& c = set.Coefficients;
    k1 = c[1], k2 = c[2], k3 = c[3], k4 = c[4], k5 = c[5], k6 = c[6];
    k7 = c[7], k8 = c[8], k9 = c[9], k10 = c[10], k11 = c[11], k12 = c[12];
    k13 = c[13], k14 = c[14], f7 = c[15];
    T1 = c[16], T2 = c[17], T3 = c[18], T4 = c[19], T6 = c[20];
  }
  // FormFull and FormReduced unpack these by position, and all share one type, so a reordered
  // member would swap coefficients without a compile error.
  long double k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14;
  long double f7, T1, T2, T3, T4, T6;
};

constexpr int kT2 = 17;
constexpr int kT4 = 19;

// The matrix being formed, with the coefficients each entry is made of, so
// that an entry that leaves the number range can be told by its causes.
class MatrixBuilder {
 public:
  explicit MatrixBuilder(TaskData& task) : task_(task) {}

  void Set(int i, int j, long double value, std::string_view causes) {
    task_.matrix[i][j] = value;
    // The bad value is stored all the same and forming goes on; the empty string doubles as the
    // flag that nothing has failed yet, so a later failure does not replace the first.
    if (!std::isfinite(value) && overflow_.empty()) {
      overflow_ = "A[" + std::to_string(i) + "," + std::to_string(j) + "] (" +
                  std::string(causes) + ")";
    }
  }
  // The initial vector of the variant; only the sine's starting speed is
  // computed, from x8(t0), k1 and t_r.
  void SetInitial(const ParameterSet& set) {
    // The marker is an input here, so it must be set before this call.
    const int n = SchemeInitialVector(set, task_.marker, task_.initial_values);
    for (int i = 1; i <= n; ++i) {
      if (!std::isfinite(task_.initial_values[i]) && overflow_.empty()) {
        overflow_ = "X[" + std::to_string(i) + "] (x8(t0), k1, t_r)";
      }
    }
  }
  // The first entry that is not a finite number, with its causes; empty
  // when every entry is finite.
  const std::string& overflow() const { return overflow_; }

 private:
  TaskData& task_;
  std::string overflow_;
};

// The correction's quantities enter every entry of rows 2 to 4.
constexpr std::string_view kCorr = "k4, T1, T2, T3, T4";

void FormFull(const Coefficients& c, MatrixBuilder& a) {
  const auto [k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14, f7,
              T1, T2, T3, T4, T6] = c;
  // Splits the correction k4(T1 s + 1)(T3 s + 1) / ((T2 s + 1)(T4 s + 1)) into a direct part P and
  // two first-order lags, G1 with T2 and G2 with T4; Q s + R is the numerator left after P is
  // taken out. For k4 = 1, T1 = T3 = 0, T2 = 2, T4 = 1 this gives P = 0, Q = 0, R = 1, G1 = 1, G2
  // = -1.
  const long double P = k4 * T1 * T3 / T2 / T4;
  const long double Q =
      ((T1 + T3) * k4 * T2 * T4 - k4 * T1 * T3 * (T2 + T4)) / T2 / T4;
  const long double R = (k4 * T2 * T4 - k4 * T1 * T3) / T2 / T4;
  const long double G1 = ((R * T2 - Q) / (T2 - T4)) / T2;
  const long double G2 = ((Q - R * T4) / (T2 - T4)) / T4;
  const std::string corr(kCorr);

  a.Set(1, 5, k9, "k9");
  a.Set(2, 1, -G1 * k2 * k3 * k14, corr + ", k2, k3, k14");
  a.Set(2, 2, -1 / T2, "T2");
  a.Set(2, 4, -G1 * k3 * k11 * k9 * k7, corr + ", k3, k11, k9, k7");
  a.Set(2, 5, -G1 * k3 * k9 * (k10 - k11 * k7 * f7),
        corr + ", k3, k9, k10, k11, k7, f7");
  a.Set(2, 6, G1 * k2 * k3, corr + ", k2, k3");
  a.Set(2, 7, G1 * k3 * k13, corr + ", k3, k13");
  a.Set(2, 8, G1 * k3 * k12, corr + ", k3, k12");
  a.Set(3, 1, -G2 * k3 * k2 * k14, corr + ", k3, k2, k14");
  a.Set(3, 3, -1 / T4, "T4");
  a.Set(3, 4, -G2 * k3 * k11 * k9 * k7, corr + ", k3, k11, k9, k7");
  a.Set(3, 5, -G2 * k3 * k9 * (k10 - k11 * k7 * f7),
        corr + ", k3, k9, k10, k11, k7, f7");
  a.Set(3, 6, G2 * k3 * k2, corr + ", k3, k2");
  a.Set(3, 7, G2 * k3 * k13, corr + ", k3, k13");
  a.Set(3, 8, G2 * k3 * k12, corr + ", k3, k12");
  // Row 4 takes the correction's output: the direct part comes in through P, the two lag states
  // through columns 2 and 3.
  a.Set(4, 1, -k6 * k5 / T6 * P * k3 * k2 * k14,
        "k6, k5, T6, " + corr + ", k3, k2, k14");
  a.Set(4, 2, k6 * k5 / T6, "k6, k5, T6");
  a.Set(4, 3, k6 * k5 / T6, "k6, k5, T6");
  a.Set(4, 4, -k6 * k5 / T6 * P * k3 * k11 * k9 * k7 - 1 / T6,
        "k6, k5, T6, " + corr + ", k3, k11, k9, k7");
  a.Set(4, 5,
        -k6 * k5 / T6 * P * k3 * k9 * (k10 - k11 * k7 * f7) - k6 / T6 * k8,
        "k6, k5, T6, " + corr + ", k3, k9, k10, k11, k7, f7, k8");
  a.Set(4, 6, k6 * k5 / T6 * P * k3 * k2, "k6, k5, T6, " + corr + ", k3, k2");
  a.Set(4, 7, k6 * k5 / T6 * P * k3 * k13, "k6, k5, T6, " + corr + ", k3, k13");
  a.Set(4, 8, k6 * k5 / T6 * P * k3 * k12, "k6, k5, T6, " + corr + ", k3, k12");
  a.Set(5, 4, k7, "k7");
  a.Set(5, 5, -k7 * f7, "k7, f7");
  a.Set(6, 7, 1, "");
  a.Set(7, 8, k1, "k1");
}

// The reduced and the sinusoidal variant: the states x1, x4, x5, x6, x7, x8
// renumbered 1 to 6.
void FormReduced(const Coefficients& c, const ParameterSet& set,
                 bool sinusoidal, MatrixBuilder& a) {
  const auto [k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14, f7,
              T1, T2, T3, T4, T6] = c;
  const long double t_r = set.Times[2];
  a.Set(1, 3, k9, "k9");
  a.Set(2, 1, -k2 * k3 * k5 * k6 / T6, "k2, k3, k5, k6, T6");
  a.Set(2, 2, -1 / T6 - k7 * k9 * k11 * k3 * k5 * k6 / T6,
        "T6, k7, k9, k11, k3, k5, k6");
  a.Set(2, 3,
        -k9 * k10 * k3 * k5 * k6 / T6 + f7 * k7 * k9 * k11 * k3 * k5 * k6 / T6,
        "k9, k10, k3, k5, k6, T6, f7, k7, k11");
  a.Set(2, 4, k2 * k3 * k5 * k6 / T6, "k2, k3, k5, k6, T6");
  a.Set(2, 5, k13 * k3 * k5 * k6 / T6, "k13, k3, k5, k6, T6");
  a.Set(2, 6, k1 * k12 * k3 * k5 * k6 / T6, "k1, k12, k3, k5, k6, T6");
  a.Set(3, 2, k7, "k7");
  a.Set(3, 3, -f7 * k7, "f7, k7");
  a.Set(4, 5, 1, "");
  a.Set(5, 6, k1, "k1");
  if (sinusoidal) {
    // Row 5 has x5' = k1 x6, so the division by k1 cancels that factor and leaves x5'' = -(4 pi /
    // t_r)^2 x5. With t_r = 2 the angular frequency is 2 pi and the period 1.
    a.Set(6, 5, ((kSchemeMinusFourPi / t_r) * 4 * kSchemePi / t_r) / k1,
          "t_r, k1");
  }
}

// The divisions by zero the chosen variant would make, named by their
// coefficients.
std::vector<std::string> ZeroDivisors(const Coefficients& c,
                                      const ParameterSet& set,
                                      SchemeVariant variant) {
  std::vector<std::string> faults;
  if (c.T6 == 0) faults.emplace_back("T6 = 0");
  if (variant == SchemeVariant::kFull) {
    // Tested ahead of plain equality, which two zeros also satisfy, to give the more exact
    // message. A single zero has been completed before this point.
    if (c.T2 == 0 && c.T4 == 0) {
      faults.emplace_back("T2 = T4 = 0");
    } else if (c.T2 == c.T4) {
      faults.emplace_back("T2 = T4");
    }
  }
  if (variant == SchemeVariant::kSinusoidal) {
    if (c.k1 == 0) faults.emplace_back("k1 = 0");
    if (set.Times[2] == 0) faults.emplace_back("t_r = 0");
  }
  return faults;
}

// Only the prefix is converted, so the text passed in must already be ASCII or CP866.
Error Refusal(const std::string& what) {
  return Error{Error::Kind::kRange,
               Cp866("Задача не записана, матрица A не строится: ") + what, "",
               0};
}

}  // namespace

bool CorrectionPresent(const ParameterSet& set) {
  const auto& c = set.Coefficients;
  return c[4] != 1 || c[16] != 0 || c[17] != 0 || c[18] != 0 || c[19] != 0;
}

bool SinusoidalCondition(const ParameterSet& set) {
  const auto& t = set.Times;
  // Neighbours are compared, not the outer pair: times 1, 1.000009 and 1.000018 pass although the
  // ends differ by 1.8e-5.
  return !CorrectionPresent(set) && std::fabs(t[3] - t[2]) < kTimeTolerance &&
         std::fabs(t[4] - t[3]) < kTimeTolerance;
}

Result<SchemeTask> FormSchemeTask(const ParameterSet& set) {
  SchemeTask out;
  out.parameters = set;
  auto& coef = out.parameters.Coefficients;
  // At most one of these two lines acts: T2 = 0 with T4 = 0.05 makes T2 1e-6, after which neither
  // is zero. Two zeros stay as they are, since they may mean that there is no correction.
  if (coef[kT2] == 0 && coef[kT4] != 0) coef[kT2] = kCompletedTimeConstant;
  if (coef[kT4] == 0 && coef[kT2] != 0) coef[kT4] = kCompletedTimeConstant;

  const ParameterSet& p = out.parameters;
  if (CorrectionPresent(p)) {
    out.variant = SchemeVariant::kFull;
  } else if (SinusoidalCondition(p)) {
    out.variant = SchemeVariant::kSinusoidal;
  } else {
    out.variant = SchemeVariant::kReduced;
  }
  const Coefficients c(p);
  // Checked before any entry is formed, so that the message names the zero divisor itself rather
  // than the first entry it spoils.
  if (std::vector<std::string> faults = ZeroDivisors(c, p, out.variant);
      !faults.empty()) {
    std::string what;
    for (const std::string& f : faults) what += (what.empty() ? "" : ", ") + f;
    return Refusal(what);
  }

  TaskData& task = out.task;
  MatrixBuilder a(task);
  switch (out.variant) {
    case SchemeVariant::kFull:
      task.order = 8;
      task.marker = std::string(kMarkerScheme8);
      FormFull(c, a);
      break;
    case SchemeVariant::kReduced:
      task.order = 6;
      task.marker = std::string(kMarkerScheme6);
      FormReduced(c, p, false, a);
      break;
    case SchemeVariant::kSinusoidal:
      task.order = 6;
      task.marker = std::string(kMarkerSchemeSin);
      FormReduced(c, p, true, a);
      break;
  }
  // Must follow the switch, which sets the marker; a failure in the matrix is therefore reported
  // ahead of one in the initial vector.
  a.SetInitial(p);
  if (!a.overflow().empty()) {
    return Refusal(Cp866("вне диапазона чисел ") + a.overflow());
  }
  for (int i = 1; i <= kTimeCount; ++i) task.times[i] = p.Times[i];
  return out;
}

}  // namespace lodex
