#include "common/motion_figures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "common/motion_formulas.h"
#include "common/workers.h"

namespace lodex {
namespace {

// x(t), x'(t) and x''(t) of one state.
struct Jet {
  long double x = 0;
  long double d1 = 0;
  long double d2 = 0;
};

// x'(t) and x''(t) of one state at a scan point, whose signs bracket the
// critical points.
struct Slopes {
  long double d1 = 0;
  long double d2 = 0;
};

// The motion's terms as functions of time: term p is
// t^m e^(alpha t) (C1 cos(beta t) + C2 sin(beta t)) with m = p - N for an
// extra term of the repeated group, 0 otherwise.
//
// A point's terms are evaluated once for all states, and only once for terms
// that share their root, or their real part; a real term's contribution is
// taken in its short form. Each of these gives the bits that the whole
// evaluation of every term would give.
class Formulas {
 public:
  explicit Formulas(const MotionData& motion)
      : motion_(motion),
        group_(LastRepeatedGroup(motion.order, multiplicities())),
        terms_(motion.order + group_.extra_terms) {
    for (int p = 1; p <= terms_; ++p) {
      for (int q = 1; q < p && exp_from_[p] == 0; ++q) {
        if (SameBits(root(p).re, root(q).re)) exp_from_[p] = q;
      }
      repeats_[p] =
          p > 1 && SameBits(root(p).re, root(p - 1).re) &&
          SameBits(std::fabs(root(p).im), std::fabs(root(p - 1).im)) &&
          power(p) == power(p - 1);
      for (int r = 1; r <= motion.order; ++r) {
        finite_ = finite_ && std::isfinite(coef(r, p).part1) &&
                  std::isfinite(coef(r, p).part2);
      }
    }
  }

  int order() const { return motion_.order; }
  int terms() const { return terms_; }
  const RepeatedGroup& group() const { return group_; }
  const ReIm& root(int p) const {
    return motion_.lambda[TermRoot(motion_.order, group_, p)];
  }
  int power(int p) const { return std::max(0, p - motion_.order); }
  const TermCoef& coef(int r, int p) const { return motion_.terms[r][p]; }

  // The jet of state r at t.
  Jet At(int r, long double t) const {
    Bases b;
    Jet jet;
    for (int p = 1; p <= terms_; ++p) {
      b.Take(*this, p, t);
      const Jet share = Share(b.term[p], coef(r, p));
      jet.x += share.x;
      jet.d1 += share.d1;
      jet.d2 += share.d2;
    }
    return jet;
  }

  // The slopes of states 1..n at t, into out[0..n-1]. A term whose basis is
  // all zeros is left out.
  void SlopesAt(long double t, int n, Slopes* out) const {
    Bases b;
    std::array<int, kMaxTerms> live;
    int count = 0;
    for (int p = 1; p <= terms_; ++p) {
      b.Take(*this, p, t);
      const Basis& k = b.term[p];
      if (k.g != 0 || k.g1 != 0 || k.g2 != 0) live[count++] = p;
    }
    for (int r = 1; r <= n; ++r) {
      long double d1 = 0;
      long double d2 = 0;
      for (int i = 0; i < count; ++i) {
        const Jet share = Share(b.term[live[i]], coef(r, live[i]));
        d1 += share.d1;
        d2 += share.d2;
      }
      out[r - 1] = {d1, d2};
    }
  }

 private:
  std::array<int, kMaxOrder + 2> multiplicities() const {
    std::array<int, kMaxOrder + 2> k{};
    for (int i = 1; i <= motion_.order; ++i) k[i] = motion_.multiplicity[i];
    return k;
  }

  // Term p at t without its coefficients: g = t^m e^(alpha t) with its two
  // derivatives, the cosine and sine of beta t, and e^(alpha t) itself. The
  // states share it. Every field is set by TermBasis.
  struct Basis {
    long double e, g, g1, g2, c, s, beta;
    // Its share is g C1, g1 C1 and g2 C1 (see TermBasis).
    bool real;
  };

  // The bases of terms 1..p at one t, each taken in turn: a term that
  // repeats the one before (the second of a conjugate pair, or another
  // term of a repeated root) copies its basis, and a term whose real part
  // an earlier term has takes that term's exponential: the same arguments
  // give the same bits.
  struct Bases {
    std::array<Basis, kMaxTerms + 1> term;
    void Take(const Formulas& f, int p, long double t) {
      if (f.repeats_[p]) {
        term[p] = term[p - 1];
        return;
      }
      const int q = f.exp_from_[p];
      term[p] = f.TermBasis(p, t, q != 0 ? &term[q].e : nullptr);
    }
  };

  // A term's share of a state's x, x' and x'' from its basis and the
  // state's coefficients.
  [[gnu::always_inline]] static Jet Share(const Basis& k, const TermCoef& c) {
    if (k.real) return {k.g * c.part1, k.g1 * c.part1, k.g2 * c.part1};
    const long double u = c.part1 * k.c + c.part2 * k.s;
    const long double u1 = k.beta * (c.part2 * k.c - c.part1 * k.s);
    const long double u2 = -k.beta * k.beta * u;
    return {k.g * u, k.g1 * u + k.g * u1, k.g2 * u + 2 * k.g1 * u1 + k.g * u2};
  }

  Basis TermBasis(int p, long double t, const long double* e_known) const {
    Basis b{};
    b.c = 1;
    const long double alpha = root(p).re;
    b.beta = std::fabs(root(p).im);
    if (alpha * t > kExponentCut) {
      const int m = power(p);
      b.e = e_known != nullptr ? *e_known : std::exp(alpha * t);
      const long double tm = m == 0 ? 1 : std::pow(t, m);
      const long double tm1 = m < 1 ? 0 : m == 1 ? 1 : std::pow(t, m - 1);
      const long double tm2 = m < 2 ? 0 : m == 2 ? 1 : std::pow(t, m - 2);
      b.g = tm * b.e;
      b.g1 = (m * tm1 + alpha * tm) * b.e;
      b.g2 =
          (m * (m - 1) * tm2 + 2 * alpha * m * tm1 + alpha * alpha * tm) * b.e;
      if (b.beta != 0) {
        b.c = std::cos(b.beta * t);
        b.s = std::sin(b.beta * t);
      }
    }
    // With beta = 0 the whole form has c = 1 and s = 0: u = C1 + C2 0 is C1
    // or a zero, u1 and u2 are zeros, and so are g u1, 2 g1 u1 and g u2
    // where g, 2 g1, g2 and the coefficients are finite. Each sum then gets
    // g C1, g1 C1 and g2 C1 or a zero. A zero leaves a sum as it is: the sums
    // start at +0, and a sum in round-to-nearest is never -0 unless both
    // its operands are.
    b.real = b.beta == 0 && finite_ && std::isfinite(b.g) &&
             std::isfinite(2 * b.g1) && std::isfinite(b.g2);
    return b;
  }

  const MotionData& motion_;
  RepeatedGroup group_;
  int terms_;
  // Every coefficient is finite.
  bool finite_ = true;
  // exp_from_[p]: the first term before p with the same real part, whose
  // exponential term p takes; 0 for none.
  std::array<int, kMaxTerms + 1> exp_from_{};
  // repeats_[p]: term p has the root (up to the sign of its imaginary part)
  // and the power of term p - 1, so that its basis is that term's.
  std::array<bool, kMaxTerms + 1> repeats_{};
};

// A thread takes some 50 microseconds to start, about what one state's
// figures take at order 8: beyond four workers the starts cost more than
// they share out.
constexpr int kMaxWorkers = 4;

// A root's real part (or the root itself, against the largest root) this
// small relative to its size is 0 as far as a task of 15 digits and the
// roots' computation can tell: the polynomial's roots of a marginal pair
// come out 1e-17 to 1e-14 of their size off the axis, and a time constant
// of 1e12 periods shows in no span.
constexpr long double kRootRounding = 1e-12L;

// A coefficient this much smaller than the sum of a curve's coefficients is
// the rounding of its decomposition, not a part of its motion.
constexpr long double kCoefficientNoise = 1e-13L;

// A curve's values within this of its own size (or of the motion's, for a
// curve far smaller than the others) are one value.
constexpr long double kValueNoise = 1e-15L;
// A change of a curve's value below this much of its size is no change.
constexpr long double kChangeNoise = 1e-12L;

long double LargestRoot(const Formulas& f) {
  long double largest = 0;
  for (int p = 1; p <= f.terms(); ++p) {
    largest = std::max(largest, std::hypot(f.root(p).re, f.root(p).im));
  }
  return largest;
}

// A term that does not decay but stays this much below the curve's sum of
// coefficients over the whole span is what is left of a mode that the curve
// does not see, after the task's 15 digits and the decomposition: the
// curve's motion carries an error of this size anyway (the check refuses
// far less), and no band of the figures can tell such a term from none.
constexpr long double kLastingNoise = 1e-10L;

// The largest size of term p of curve r over [0, length]: |k| length^j
// e^(Re(lambda) length) for a term that does not decay.
long double LastingSize(const Formulas& f, int r, int p, long double length) {
  const TermCoef& k = f.coef(r, p);
  long double size = std::fabs(k.part1) + std::fabs(k.part2);
  if (f.power(p) > 0) size *= std::pow(length, f.power(p));
  if (f.root(p).re > 0) size *= std::exp(f.root(p).re * length);
  return size;
}

// The limit of curve r: the constants of the zero roots, when every other
// term the curve holds decays or stays at the size of rounding over the
// phase's length.
std::optional<long double> FinalValue(const Formulas& f, int r,
                                      long double length) {
  long double mass = 0;
  for (int p = 1; p <= f.terms(); ++p) {
    mass += std::fabs(f.coef(r, p).part1) + std::fabs(f.coef(r, p).part2);
  }
  const long double largest = LargestRoot(f);
  long double value = 0;
  for (int p = 1; p <= f.terms(); ++p) {
    const TermCoef& k = f.coef(r, p);
    if (std::fabs(k.part1) + std::fabs(k.part2) <= kCoefficientNoise * mass) {
      continue;
    }
    const RootClass root_class = ClassifyRoot(f.root(p), largest);
    const bool lasting = root_class == RootClass::kMarginal ||
                         root_class == RootClass::kGrowing ||
                         (root_class == RootClass::kZero && f.power(p) > 0);
    if (lasting) {
      if (LastingSize(f, r, p, length) <= kLastingNoise * mass) continue;
      return std::nullopt;
    }
    if (root_class == RootClass::kZero) value += k.part1;
  }
  return value;
}

// Where the span is looked at for a change of sign: for every term, points
// over the stretch where it still matters (all of the span for a term that
// does not decay, else until it has sunk by e^-50, below any rounding), at
// a sixteenth of its half period and a quarter of its time constant, so
// that no two zeros of x' that it makes fall between two of them, however
// many points that takes; uniform points over the whole span besides, and
// points halving towards 0, where the fast terms change most.
std::vector<long double> ScanPoints(const Formulas& f, long double span) {
  constexpr long double kPi = 3.141592653589793238L;
  constexpr int kUniform = 400;
  constexpr long double kMatters = 50;
  std::vector<long double> points;
  for (int i = 0; i <= kUniform; ++i) points.push_back(span * i / kUniform);
  for (int p = 1; p <= f.terms(); ++p) {
    bool seen = false;
    for (int q = 1; q < p && !seen; ++q) {
      seen = SameBits(f.root(q).re, f.root(p).re) &&
             SameBits(std::fabs(f.root(q).im), std::fabs(f.root(p).im)) &&
             f.power(q) == f.power(p);
    }
    if (seen) continue;
    const long double alpha = f.root(p).re;
    const long double beta = std::fabs(f.root(p).im);
    long double step = span;
    if (beta > 0) step = std::min(step, kPi / (16 * beta));
    if (alpha != 0) step = std::min(step, 1 / (4 * std::fabs(alpha)));
    const long double stretch =
        alpha < 0 ? std::min(span, (kMatters + 4 * f.power(p)) / -alpha) : span;
    if (!(step > 0) || !(stretch > 0)) continue;
    const long double count = std::ceil(stretch / step);
    for (long double i = 1; i <= count; ++i) {
      points.push_back(std::min(span, stretch * i / count));
    }
  }
  for (long double t = span / kUniform / 2; t > span * 1e-15L; t /= 2) {
    points.push_back(t);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// A zero of f in [a, b], where f(a) and f(b) differ in sign (or one is 0),
// by bisection down to `tolerance`.
long double Bisect(const std::function<long double(long double)>& f,
                   long double a, long double b, long double tolerance) {
  long double fa = f(a);
  if (fa == 0) return a;
  for (int i = 0; i < 200 && b - a > tolerance; ++i) {
    const long double m = a + (b - a) / 2;
    const long double fm = f(m);
    if (fm == 0) return m;
    if ((fm < 0) == (fa < 0)) {
      a = m;
      fa = fm;
    } else {
      b = m;
    }
  }
  return a + (b - a) / 2;
}

// A zero of a function with its derivative (`f` gives both) in [a, b],
// where the values at a and b differ in sign: Newton's steps while they
// stay inside the bracket that the signs keep, halving otherwise. Ends once
// a step is far below `tolerance` or the bracket is within it.
long double Solve(
    const std::function<std::pair<long double, long double>(long double)>& f,
    long double a, long double b, long double tolerance) {
  long double fa = f(a).first;
  if (fa == 0) return a;
  long double t = a + (b - a) / 2;
  for (int i = 0; i < 200; ++i) {
    const auto [ft, dt] = f(t);
    if (ft == 0) return t;
    if ((ft < 0) == (fa < 0)) {
      a = t;
      fa = ft;
    } else {
      b = t;
    }
    if (b - a <= tolerance) return a + (b - a) / 2;
    long double next = dt != 0 ? t - ft / dt : a + (b - a) / 2;
    if (!(next > a && next < b)) next = a + (b - a) / 2;
    if (std::fabs(next - t) <= tolerance / 16) return next;
    t = next;
  }
  return t;
}

bool SignsDiffer(long double u, long double v) {
  return (u < 0 && v > 0) || (u > 0 && v < 0);
}

// The zeros of x' inside (0, span), in order: a change of sign of x'
// between two scan points is one zero; where x' keeps its sign but x''
// changes it, x' is looked at in its extremum there, which shows a pair of
// close zeros (a flat peak that the scan stepped over).
std::vector<long double> CriticalPoints(const Formulas& f, int r,
                                        const std::vector<long double>& scan,
                                        const std::vector<Slopes>& slopes,
                                        long double tolerance) {
  auto d1 = [&](long double t) {
    const Jet j = f.At(r, t);
    return std::pair(j.d1, j.d2);
  };
  auto d2 = [&](long double t) { return f.At(r, t).d2; };
  std::vector<long double> points;
  for (size_t i = 1; i < scan.size(); ++i) {
    const long double a = scan[i - 1];
    const long double b = scan[i];
    const Slopes& left = slopes[i - 1];
    const Slopes& right = slopes[i];
    if (SignsDiffer(left.d1, right.d1)) {
      points.push_back(Solve(d1, a, b, tolerance));
    } else if (SignsDiffer(left.d2, right.d2)) {
      const long double z = Bisect(d2, a, b, tolerance);
      if (SignsDiffer(f.At(r, z).d1, left.d1)) {
        points.push_back(Solve(d1, a, z, tolerance));
        points.push_back(Solve(d1, z, b, tolerance));
      }
    } else if (right.d1 == 0 && i + 1 < scan.size()) {
      points.push_back(b);
    }
  }
  return points;
}

// The span cut at the critical points of each phase: x is monotone on each
// piece. A piece is given in its phase's own time and never reaches past
// its phase, so that a jump of the motion at a phase's start lies between
// two pieces.
struct Piece {
  long double a, b;
  long double xa, xb;
  const Formulas* f;
  long double start;  // the phase's start, to which a, b are added
  bool opens_phase;   // the first piece of a phase after the first phase
};

// One phase of the motion with the scan of its own span.
struct PhaseScan {
  PhaseScan(const MotionData& motion, long double start, long double length)
      : f(motion), start(start), length(length) {}
  Formulas f;
  long double start, length;
  std::vector<long double> scan;
  std::vector<std::vector<Slopes>> slopes;  // slopes[r - 1][i]: curve r
};

void AppendPieces(const PhaseScan& phase, int r,
                  const std::vector<long double>& critical, bool opens,
                  std::vector<Piece>& pieces) {
  const Formulas& f = phase.f;
  std::vector<long double> ends = {0};
  for (long double c : critical) {
    if (c > ends.back() && c < phase.length) ends.push_back(c);
  }
  ends.push_back(phase.length);
  long double xa = f.At(r, 0).x;
  for (size_t i = 1; i < ends.size(); ++i) {
    const long double xb = f.At(r, ends[i]).x;
    pieces.push_back(
        {ends[i - 1], ends[i], xa, xb, &f, phase.start, opens && i == 1});
    xa = xb;
  }
}

// The first (or the last) time x(t) = level, from the monotone pieces; a
// jump across the level (or onto it) at a phase's start is a crossing at
// that start.
std::optional<long double> Crossing(int r, const std::vector<Piece>& pieces,
                                    long double level, bool last,
                                    long double tolerance) {
  const int n = static_cast<int>(pieces.size());
  const auto jumps = [&](int i) {
    if (!pieces[i].opens_phase) return false;
    const long double before = pieces[i - 1].xb - level;
    const long double after = pieces[i].xa - level;
    return before == 0 || after == 0 || SignsDiffer(before, after);
  };
  for (int k = 0; k < n; ++k) {
    const int i = last ? n - 1 - k : k;
    const Piece& piece = pieces[i];
    if (!last && jumps(i)) return piece.start + piece.a;
    auto g = [&](long double t) {
      const Jet j = piece.f->At(r, t);
      return std::pair(j.x - level, j.d1);
    };
    const long double ga = piece.xa - level;
    const long double gb = piece.xb - level;
    if (ga == 0 && !last) return piece.start + piece.a;
    if (gb == 0 && last) return piece.start + piece.b;
    if (SignsDiffer(ga, gb)) {
      return piece.start + Solve(g, piece.a, piece.b, tolerance);
    }
    if (last && jumps(i)) return piece.start + piece.a;
  }
  return std::nullopt;
}

StateFigures FiguresOfCurve(const std::vector<PhaseScan>& phases, int r,
                            long double tolerance, long double floor) {
  std::vector<Piece> pieces;
  for (size_t k = 0; k < phases.size(); ++k) {
    const PhaseScan& phase = phases[k];
    AppendPieces(
        phase, r,
        CriticalPoints(phase.f, r, phase.scan, phase.slopes[r - 1], tolerance),
        k > 0, pieces);
  }
  StateFigures out;
  out.final_value = FinalValue(phases.back().f, r, phases.back().length);
  const long double x0 = pieces.front().xa;
  out.start = x0;
  out.end = pieces.back().xb;

  // The values the extremes lie among: the start, every piece's end, and
  // the start of a phase after a jump, each with its time.
  struct Value {
    long double x, t;
  };
  std::vector<Value> values = {{x0, pieces.front().start}};
  for (const Piece& piece : pieces) {
    if (piece.opens_phase) values.push_back({piece.xa, piece.start + piece.a});
    values.push_back({piece.xb, piece.start + piece.b});
  }
  out.highest = out.lowest = x0;
  out.highest_time = out.lowest_time = values.front().t;
  for (const Value& v : values) {
    if (v.x > out.highest) out.highest = v.x, out.highest_time = v.t;
    if (v.x < out.lowest) out.lowest = v.x, out.lowest_time = v.t;
  }
  // The curve's own size decides what counts as a change, so that the same
  // motion at any amplitude has the same figures.
  long double largest = std::fabs(x0);
  for (const Value& v : values) largest = std::max(largest, std::fabs(v.x));
  if (out.final_value) largest = std::max(largest, std::fabs(*out.final_value));
  const long double noise = std::max(kValueNoise * largest, floor);

  const long double change = out.final_value ? *out.final_value - x0 : 0;
  out.moves = out.final_value &&
              std::fabs(change) > std::max(kChangeNoise * largest, noise);
  const long double direction = change < 0 ? -1 : 1;

  // The peak lies at a critical point, at an end of the span or beside a
  // jump.
  auto deviation = [&](long double x) {
    return out.moves ? direction * (x - x0) : std::fabs(x - x0);
  };
  // A state that stays where it is (a constant torque) keeps its peak at
  // the start instead of wherever the rounding of its terms is largest.
  out.peak = x0;
  out.peak_time = values.front().t;
  for (const Value& v : values) {
    if (deviation(v.x) > deviation(out.peak) + noise) {
      out.peak = v.x;
      out.peak_time = v.t;
    }
  }
  if (!out.moves) return out;

  const long double final_value = *out.final_value;
  const long double size = std::fabs(change);
  out.overshoot =
      std::max(0.0L, direction * (out.peak - final_value)) / size * 100;
  for (size_t i = 0; i < kSettlingBands.size(); ++i) {
    const long double band = kSettlingBands[i] * size;
    if (std::fabs(pieces.back().xb - final_value) > band) continue;
    std::optional<long double> leaves;
    for (long double edge : {final_value - band, final_value + band}) {
      const auto t = Crossing(r, pieces, edge, true, tolerance);
      if (t && (!leaves || *t > *leaves)) leaves = t;
    }
    out.settling[i] = leaves.value_or(0);
  }
  const auto t10 = Crossing(r, pieces, x0 + change / 10, false, tolerance);
  const auto t90 = Crossing(r, pieces, x0 + change * 9 / 10, false, tolerance);
  if (t10 && t90) out.rise = *t90 - *t10;
  return out;
}

// Scans every phase in blocks, then finds the figures of curves 1..n, each
// taken by whichever worker comes first; a curve waits for the whole scan.
// Every value is found as on one thread.
std::vector<StateFigures> FiguresOfCurves(std::vector<PhaseScan>& phases, int n,
                                          long double tolerance, int threads) {
  if (n < 1) return {};
  for (PhaseScan& phase : phases) {
    phase.scan = ScanPoints(phase.f, phase.length);
    phase.slopes.assign(n, std::vector<Slopes>(phase.scan.size()));
  }
  // The rounding of the motion as a whole: a curve far smaller than the
  // others is held to it rather than to its own size.
  long double floor = 0;
  for (int r = 1; r <= n; ++r) {
    floor =
        std::max({floor, std::fabs(phases.front().f.At(r, 0).x),
                  std::fabs(phases.back().f.At(r, phases.back().length).x)});
  }
  floor *= kValueNoise;
  std::vector<StateFigures> out(n);
  const int workers = std::clamp(threads, 1, std::min(n, kMaxWorkers));
  const int blocks = workers == 1 ? 1 : 4 * workers;
  const int all_blocks = blocks * static_cast<int>(phases.size());
  std::atomic<int> next_block{0};
  std::atomic<int> scanned{0};
  std::atomic<int> next_curve{0};
  const auto work = [&] {
    std::array<Slopes, kMaxOrder> at;
    for (int b; (b = next_block++) < all_blocks;) {
      PhaseScan& phase = phases[b / blocks];
      const size_t size = phase.scan.size();
      const int part = b % blocks;
      const size_t last = size * (part + 1) / blocks;
      for (size_t i = size * part / blocks; i < last; ++i) {
        phase.f.SlopesAt(phase.scan[i], n, at.data());
        for (int r = 0; r < n; ++r) phase.slopes[r][i] = at[r];
      }
      if (++scanned == all_blocks) scanned.notify_all();
    }
    for (int done; (done = scanned.load()) < all_blocks;) scanned.wait(done);
    for (int r; (r = next_curve++) < n;) {
      out[r] = FiguresOfCurve(phases, r + 1, tolerance, floor);
    }
  };
  RunOnWorkers(workers, work);
  return out;
}

RootFigures FiguresOfRoot(const ReIm& root, long double largest) {
  RootFigures out;
  out.root = root;
  out.natural_frequency = std::hypot(root.re, root.im);
  switch (ClassifyRoot(root, largest)) {
    case RootClass::kMarginal:
      out.damping = 0;
      break;
    case RootClass::kZero:
      out.damping = -1;
      break;
    case RootClass::kDecaying:
    case RootClass::kGrowing:
      out.damping = -std::cos(std::atan2(root.im, root.re));
      out.time_constant = -1 / root.re;
      break;
  }
  return out;
}

}  // namespace

RootClass ClassifyRoot(const ReIm& root, long double largest) {
  const long double size = std::hypot(root.re, root.im);
  if (size <= kRootRounding * largest) return RootClass::kZero;
  if (std::fabs(root.re) <= kRootRounding * size) return RootClass::kMarginal;
  return root.re < 0 ? RootClass::kDecaying : RootClass::kGrowing;
}

std::string_view StabilityWord(Stability stability) {
  switch (stability) {
    case Stability::kStable:
      return "yes";
    case Stability::kMarginal:
      return "marginal";
    case Stability::kUnstable:
      break;
  }
  return "no";
}

Stability StabilityOf(const MotionData& motion) {
  long double largest = 0;
  for (int q = 1; q <= motion.order; ++q) {
    largest =
        std::max(largest, std::hypot(motion.lambda[q].re, motion.lambda[q].im));
  }
  Stability out = Stability::kStable;
  for (int q = 1; q <= motion.order; ++q) {
    switch (ClassifyRoot(motion.lambda[q], largest)) {
      case RootClass::kGrowing:
        return Stability::kUnstable;
      case RootClass::kMarginal:
      case RootClass::kZero:
        // A chain on the axis grows as a power of t.
        if (motion.multiplicity[q] > 1) return Stability::kUnstable;
        out = Stability::kMarginal;
        break;
      case RootClass::kDecaying:
        break;
    }
  }
  return out;
}

bool StateChanges(const StateFigures& s) {
  return std::fabs(s.peak - s.start) >
         kChangeNoise * std::max(std::fabs(s.start), std::fabs(s.peak));
}

MotionFigures ComputeFigures(const MotionData& motion, long double span,
                             int states, int threads) {
  std::vector<PhaseScan> phases;
  phases.emplace_back(motion, 0, span);
  const int n = states > 0 ? std::min(states, motion.order) : motion.order;
  MotionFigures out;
  out.span = span;
  out.states = FiguresOfCurves(phases, n, span * kFigureTimeTolerance, threads);
  long double largest = 0;
  for (int q = 1; q <= motion.order; ++q) {
    largest =
        std::max(largest, std::hypot(motion.lambda[q].re, motion.lambda[q].im));
  }
  for (int q = 1; q <= motion.order; ++q) {
    out.roots.push_back(FiguresOfRoot(motion.lambda[q], largest));
  }
  return out;
}

StateWeights StateCurve(int r) {
  StateWeights w{};
  w[r] = 1;
  return w;
}

std::vector<StateFigures> ComputePhasedFigures(
    std::span<const MotionPhase> phases, std::span<const StateWeights> curves,
    int threads) {
  const int n = static_cast<int>(std::min<size_t>(curves.size(), kMaxOrder));
  // Each phase's formulas with one row per curve: the weighted sums of the
  // states' coefficients, term by term. A weight of 0 adds nothing, so a
  // state's own curve keeps its coefficients in every bit.
  std::vector<MotionData> forms;
  forms.reserve(phases.size());
  for (const MotionPhase& phase : phases) {
    MotionData form = phase.motion;
    for (auto& row : form.terms) row = {};
    for (int c = 1; c <= n; ++c) {
      for (int r = 1; r <= phase.motion.order; ++r) {
        const long double w = curves[c - 1][r];
        if (w == 0) continue;
        for (int p = 1; p <= kMaxTerms; ++p) {
          form.terms[c][p].part1 += w * phase.motion.terms[r][p].part1;
          form.terms[c][p].part2 += w * phase.motion.terms[r][p].part2;
        }
      }
    }
    forms.push_back(form);
  }
  std::vector<PhaseScan> scans;
  scans.reserve(phases.size());
  for (size_t k = 0; k < phases.size(); ++k) {
    scans.emplace_back(forms[k], phases[k].start,
                       phases[k].end - phases[k].start);
  }
  const long double span = phases.back().end - phases.front().start;
  return FiguresOfCurves(scans, n, span * kFigureTimeTolerance, threads);
}

}  // namespace lodex
