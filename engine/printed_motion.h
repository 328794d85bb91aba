// The full motion as a reader of the report sees it: the formulas of the
// last full-motion section, read back from the text and evaluated as
// printed, each number as it stands there. The engine's tests and the
// family run judge the report by it, independently of the engine's own
// evaluation of its formulas.
#ifndef LODEX_ENGINE_PRINTED_MOTION_H_
#define LODEX_ENGINE_PRINTED_MOTION_H_

#include <optional>
#include <string>
#include <vector>

namespace lodex {

// One term: coefficient * prod(t - shifts) * exp(a (t - t_a)) * cos or
// sin(b (t - t_b)).
struct PrintedTerm {
  long double coefficient = 0;  // signed
  std::vector<long double> shifts;
  bool has_exp = false;
  long double a = 0, t_a = 0;
  int wave = 0;  // 0 none, 1 cosine, 2 sine
  long double b = 0, t_b = 0;
};

struct PrintedMotion {
  std::vector<std::vector<PrintedTerm>> states;  // states[i - 1]
  // The trust line's figures, negative when absent: the stored motion's
  // bound, and the printed formulas' one where the line gives it.
  long double bound = -1;
  long double printed_bound = -1;
};

// The last full-motion section of a report (CP866 or UTF-8 alike: the
// formulas are ASCII). Nothing when the report has none or a line does not
// read as formulas.
std::optional<PrintedMotion> ReadPrintedMotion(const std::string& report);

// State i (1-based) at the absolute time t.
long double EvalPrinted(const PrintedMotion& motion, int i, long double t);

}  // namespace lodex

#endif  // LODEX_ENGINE_PRINTED_MOTION_H_
