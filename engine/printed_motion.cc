/*
 * Parses the formula lines of a report back into numbers and evaluates them. ReadPrintedMotion
 * finds the last "  X [1]= " and cuts out one line per state; ReadLine takes each line apart term
 * by term with a Cursor, and EvalPrinted later sums the stored terms at a given time. The accepted
 * grammar is what MotionLine in report.cc writes, so signs, factor order and blanks must change in
 * both places together. A line that departs from it makes the whole result empty.
 */
#include "engine/printed_motion.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace lodex {
namespace {

// A failed Eat leaves the position where it was, so the caller can try the next alternative at the
// same place. The viewed text must outlive the cursor.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool Eat(std::string_view token) {
    if (s_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  bool Number(long double& v) {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    // strtold needs a terminated string, which a view is not; hence the copy, limited to 40
    // characters.
    const std::string rest(s_.substr(pos_, 40));
    char* end = nullptr;
    v = std::strtold(rest.c_str(), &end);
    if (end == rest.c_str()) return false;
    pos_ += static_cast<size_t>(end - rest.c_str());
    return true;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// "<number>*(t-<number>))" after an opening "EXP(", "COS(" or "SIN(".
bool Argument(Cursor& c, long double& rate, long double& shift) {
  return c.Number(rate) && c.Eat("*(t-") && c.Number(shift) && c.Eat("))");
}

std::optional<std::vector<PrintedTerm>> ReadLine(std::string_view line) {
  std::vector<PrintedTerm> terms;
  Cursor c(line);
  // The line of a state with no printed term. It yields an empty list, which EvalPrinted sums to
  // 0.
  if (c.Eat(" 0.00") && c.AtEnd()) return terms;
  Cursor r(line);
  while (!r.AtEnd()) {
    PrintedTerm term;
    long double sign = 1;
    if (r.Eat(" -")) {
      // The first term may stand without a sign; each later one needs " +" or " -".
      sign = -1;
    } else if (!r.Eat(" +") && !terms.empty()) {
      return std::nullopt;
    }
    if (!r.Number(term.coefficient)) return std::nullopt;
    term.coefficient *= sign;
    // One shift per factor: "*(t-1.000)*(t-1.000)" gives two shifts of 1, a square.
    for (long double shift = 0; r.Eat("*(t-");) {
      if (!r.Number(shift) || !r.Eat(")")) return std::nullopt;
      term.shifts.push_back(shift);
    }
    if (r.Eat("*EXP(")) {
      term.has_exp = true;
      if (!Argument(r, term.a, term.t_a)) return std::nullopt;
    }
    if (r.Eat("*COS(")) {
      term.wave = 1;
    } else if (r.Eat("*SIN(")) {
      term.wave = 2;
    }
    if (term.wave != 0 && !Argument(r, term.b, term.t_b)) return std::nullopt;
    terms.push_back(term);
  }
  return terms;
}

}  // namespace

std::optional<PrintedMotion> ReadPrintedMotion(const std::string& report) {
  // "ПОЛНОЕ ДВИЖЕНИЕ" is not ASCII; the formulas' lines follow its last
  // section's three head lines, so the last run of state lines is taken.
  PrintedMotion motion;
  const size_t last = report.rfind("  X [1]= ");
  if (last == std::string::npos) return std::nullopt;
  size_t pos = last;
  for (int i = 1;; ++i) {
    const std::string head = "  X [" + std::to_string(i) + "]= ";
    // The index in the head ends the run: after the last state no line carries the next number.
    if (report.compare(pos, head.size(), head) != 0) break;
    size_t end = report.find('\n', pos);
    if (end == std::string::npos) end = report.size();
    std::string_view line(report.data() + pos + head.size(),
                          end - pos - head.size());
    // Left in place, the '\r' would be taken for the start of another term and the line refused.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto terms = ReadLine(line);
    if (!terms) return std::nullopt;
    motion.states.push_back(*terms);
    pos = end + 1;
    while (pos < report.size() && (report[pos] == '\r' || report[pos] == '\n'))
      ++pos;
  }
  const std::string_view tail(report.data() + pos, report.size() - pos);
  const size_t bound = tail.find("exp(At)");
  if (bound != std::string_view::npos) {
    const size_t line_end = tail.find('\n', bound);
    const std::string line(tail.substr(bound, line_end - bound));
    // Every figure of the line is "d.dE-dddd" after a blank.
    std::vector<long double> figures;
    for (size_t at = line.find('E'); at != std::string::npos;
         at = line.find('E', at + 1)) {
      // In "2.5E-0004" the point is two places before the E and the number starts three before it.
      if (at < 3 || line[at - 2] != '.') continue;
      figures.push_back(std::strtold(line.c_str() + at - 3, nullptr));
    }
    if (!figures.empty()) motion.bound = figures[0];
    if (figures.size() > 1) motion.printed_bound = figures[1];
  }
  return motion;
}

long double EvalPrinted(const PrintedMotion& motion, int i, long double t) {
  long double sum = 0;
  for (const PrintedTerm& term : motion.states[i - 1]) {
    long double v = term.coefficient;
    // Each factor keeps its own shift, since the report rounds the origin differently for
    // polynomials and exponentials.
    for (long double shift : term.shifts) v *= t - shift;
    if (term.has_exp) v *= std::exp(term.a * (t - term.t_a));
    if (term.wave == 1) v *= std::cos(term.b * (t - term.t_b));
    if (term.wave == 2) v *= std::sin(term.b * (t - term.t_b));
    sum += v;
  }
  return sum;
}

}  // namespace lodex
