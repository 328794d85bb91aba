/*
 * Turns the engine's state into the report's sections, and hands back the numbers of the motion
 * formulas as they will be printed. Each section writer collects lines in a ReportText and gives
 * it up through Done, marked as ending the run when a failure text was printed. MotionLine, which
 * prints the formulas, and PrintedFormulas, which reads the same numbers back, share ShapeOf for
 * which terms appear and TermNumbers for their digits, so a change to either helper changes both.
 * PrintedFormulas has to be called before the run counter is raised and FormatMotionReport after
 * it. The state is only read here.
 */
#include "engine/report.h"

#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

#include "common/cp866.h"
#include "common/number_format.h"
#include "engine/motion.h"
#include "engine/ordering.h"
#include "engine/task_scale.h"

namespace lodex {
namespace {

// Every line that has text begins with the margin; empty lines have none.
class ReportText {
 public:
  // Pieces are appended byte for byte from left to right, so Cyrillic text has to pass through T
  // first.
  template <class... Pieces>
  void Line(const Pieces&... pieces) {
    text_ += "  ";
    (text_ += ... += pieces);
    text_ += "\r\n";
  }
  void Empty() { text_ += "\r\n"; }
  void Dashes() {
    Line("--------------------", "------------------------------");
  }
  // Moves the text out, so it is the last call a writer makes on its ReportText.
  ReportSection Done(bool ends_run = false) {
    return ReportSection{std::move(text_), ends_run};
  }

 private:
  std::string text_;
};

std::string I(long long v) { return FormatInt(v); }
std::string E23(long double v) { return FormatE23(v); }
std::string F(long double v, int width, int decimals) {
  return FormatFixed(v, width, decimals);
}
// A system text in CP866.
std::string T(std::string_view utf8) { return Cp866(utf8); }

// The three scheme markers share one title in section 1; section 7 tells them apart again to
// choose the captions.
bool IsSchemeMarker(const std::string& marker) {
  return marker == kMarkerScheme8 || marker == kMarkerScheme6 ||
         marker == kMarkerSchemeSin;
}

// The numbers of section 7's formulas: 4 decimals, or where those do not
// carry the motion, 15 significant digits in exponent form.
class TermNumbers {
 public:
  TermNumbers(bool wide, long double tau0)
      : wide_(wide), t_(Text(tau0, 4)), t_poly_(Text(tau0, 3)) {}
  // In the wide form `decimals` is ignored, so both origins then have the same text. One leading
  // blank is dropped there, so that the number stands directly against the sign or bracket before
  // it.
  std::string Text(long double v, int decimals = 4) const {
    if (!wide_) return F(v, decimals + 2, decimals);
    std::string e = E23(v);
    if (e.front() == ' ') e.erase(0, 1);
    return e;
  }
  // The time origin as the exponentials and the waves print it, and as the
  // polynomial factors do.
  const std::string& Origin() const { return t_; }
  const std::string& PolyOrigin() const { return t_poly_; }

 private:
  // Has to stay declared before the two texts: members are initialised in order of declaration,
  // and Text reads wide_ while it builds them.
  bool wide_;
  std::string t_;
  std::string t_poly_;
};

// One printed term of section 7 before its text: the term is skipped when
// `shown` is false.
struct TermShape {
  bool shown = false;
  bool a_present = false;
  bool b_present = false;
  // Signed; MotionLine prints the sign apart from the absolute value.
  long double v = 0;
  Complex lambda;
};

// Terms 1..n belong to the ordered eigenvalues. The extra terms after them take the root of the
// repeated group and a power of t: with n = 3, term 5 uses Lambda[group_start] and (t - t0)^2.
// Part 1 is the cosine or plain term, part 2 the sine.
TermShape ShapeOf(const EngineState& state, int i, int j, int part) {
  const int n = state.SystemOrder;
  TermShape t;
  t.lambda = j <= n ? state.Lambda[j] : state.Lambda[state.group_start];
  // The tolerances are those of the units the motion was found in: a
  // root's in the unit of time, a coefficient's in that of the states and,
  // for a term of (t - t0)^p, of time^p.
  const int power = j > n ? j - n : 0;
  // The scales are exponents of two. With at.time = 3 a root counts as zero up to 8 * EpsZero.
  // With n = 4 a coefficient starts from EpsZero / 32, and for power 2, with the other scales 0,
  // that is raised by 2^6.
  const AnalysisScale& at = state.analysed_at;
  const long double root_zero = std::ldexp(EpsZero, at.time);
  const long double coef_zero = std::ldexp(
      EpsZero / n / n / 2, at.amplitude + at.state[i] + at.time * power);
  t.a_present = std::fabs(t.lambda.re) > root_zero;
  t.b_present = std::fabs(t.lambda.im) > root_zero;
  t.v = state.MotionCoef[i][j][part].re;
  // A sine term with a zero imaginary part is zero at every t, so it is left out whatever its
  // coefficient.
  t.shown = std::fabs(t.v) > coef_zero && (part == 1 || t.b_present);
  return t;
}

// One state's line of section 7: all part-1 terms, then all part-2 terms.
std::string MotionLine(const EngineState& state, int i,
                       const TermNumbers& numbers) {
  const int n = state.SystemOrder;
  const int terms = n + state.extra_terms;
  const std::string& t = numbers.Origin();
  std::string line = "X [" + I(i) + "]= ";
  bool written = false;
  for (int part = 1; part <= 2; ++part) {
    for (int j = 1; j <= terms; ++j) {
      const TermShape shape = ShapeOf(state, i, j, part);
      if (!shape.shown) continue;
      std::string factor;
      // A power is written as repeated factors, two of them for j = n + 2; for j <= n the loop
      // does not run.
      for (int m = 1; m <= j - n; ++m) {
        factor += "*(t-" + numbers.PolyOrigin() + ")";
      }
      // A minus is written even before the first term, a plus only between terms.
      line += shape.v < 0 ? " -" : (written ? " +" : "");
      line += numbers.Text(std::fabs(shape.v)) + factor;
      const std::string a = numbers.Text(shape.lambda.re);
      const std::string b = numbers.Text(std::fabs(shape.lambda.im));
      const char* wave = part == 1 ? "COS(" : "SIN(";
      if (shape.a_present) {
        line += "*EXP(" + a + "*(t-" + t + "))";
      }
      if (shape.b_present) {
        line += std::string("*") + wave + b + "*(t-" + t + "))";
      }
      written = true;
    }
  }
  // A state with no shown term still needs a right-hand side.
  if (!written) line += " 0.00";
  return line;
}

// Taking the value from the printed text keeps its rounding, which is what the check of the
// formulas has to see. Leading blanks are skipped by strtold.
long double Read(const std::string& text) {
  return std::strtold(text.c_str(), nullptr);
}

// Entry c describes X c+1, so the order has to follow the order of the states.
constexpr std::string_view kCaptions8[] = {
    "Положение объекта",
    "Фиктивная динамическая переменная",
    "Фиктивная динамическая переменная",
    "Момент, развиваемый двигателем",
    "Скорость вращения вала двигателя",
    "Положение рукоятки управления",
    "Скорость поворота рукоятки управления",
    "Момент, прикладываемый человеком-оператором",
};
// The list above without its two "Фиктивная" rows; it also serves kMarkerSchemeSin.
constexpr std::string_view kCaptions6[] = {
    "Положение объекта",
    "Момент, развиваемый двигателем",
    "Скорость вращения вала двигателя",
    "Положение рукоятки управления",
    "Скорость поворота рукоятки управления",
    "Момент, прикладываемый человеком-оператором",
};

}  // namespace

long double TimeOrigin(int raised_counter, const TaskData& task) {
  switch (raised_counter) {
    case 4:
      return task.times[2];
    case 5:
      return task.times[3];
    default:
      return task.times[1];
  }
}

namespace {

// Rebuilds the formulas from the printed digits. A RunCounter of 3 gives the origin times[2], the
// same that section 7 takes once the counter is 4.
Formulas PrintedFormulasAsTheyStand(const EngineState& state, bool wide) {
  const int n = state.SystemOrder;
  // The report of this run prints with the raised counter's origin.
  const long double tau0 = TimeOrigin(state.RunCounter + 1, state.task);
  const TermNumbers numbers(wide, tau0);
  Formulas f;
  f.order = n;
  f.terms = n + state.extra_terms;
  // What rounding the origin does to the formulas: 0.12346 is printed as 0.1235 in the
  // exponentials and waves, a shift of -0.00004, and as 0.123 in the polynomial factors, a shift
  // of 0.00046.
  f.exp_shift = tau0 - Read(numbers.Origin());
  f.poly_shift = tau0 - Read(numbers.PolyOrigin());
  for (int j = 1; j <= f.terms; ++j) {
    f.power[j] = j > n ? j - n : 0;
    // State 1 and part 1 stand for all: the root and its two flags depend on j alone.
    const TermShape shape = ShapeOf(state, 1, j, 1);
    if (shape.a_present) f.alpha[j] = Read(numbers.Text(shape.lambda.re));
    if (shape.b_present) {
      f.beta[j] = Read(numbers.Text(std::fabs(shape.lambda.im)));
    }
    for (int i = 1; i <= n; ++i) {
      for (int part = 1; part <= 2; ++part) {
        const TermShape t = ShapeOf(state, i, j, part);
        if (!t.shown) continue;
        // Read without its sign, as MotionLine prints it, and the sign is put back after rounding.
        // Terms that are not shown are passed over, so they add nothing to the formulas.
        const long double v = Read(numbers.Text(std::fabs(t.v)));
        (part == 1 ? f.coef[i][j].part1 : f.coef[i][j].part2) =
            t.v < 0 ? -v : v;
      }
    }
  }
  return f;
}

}  // namespace

Formulas PrintedFormulas(const EngineState& state, bool wide) {
  if (state.units.ordinary()) return PrintedFormulasAsTheyStand(state, wide);
  // The report prints the formulas in the task's own units: those numbers,
  // carried to the state's units exactly (powers of two).
  const AnalysisScale& u = state.units;
  // Rounding has to happen in the task's units, since 4 decimals there are not 4 decimals in the
  // state's units.
  const EngineState view = RestoredView(state);
  Formulas f = PrintedFormulasAsTheyStand(view, wide);
  for (int j = 1; j <= f.terms; ++j) {
    // The factors cancel in each term. With u.time = 3 a rate is divided by 8 and a time shift
    // multiplied by 8, so their product stays; for power 2 the coefficient takes 2^-6 against the
    // 2^6 of the squared time.
    f.alpha[j] = std::ldexp(f.alpha[j], -u.time);
    f.beta[j] = std::ldexp(f.beta[j], -u.time);
    for (int i = 1; i <= f.order; ++i) {
      const int e = -u.amplitude - u.state[i] - u.time * f.power[j];
      f.coef[i][j].part1 = std::ldexp(f.coef[i][j].part1, e);
      f.coef[i][j].part2 = std::ldexp(f.coef[i][j].part2, e);
    }
  }
  f.exp_shift = std::ldexp(f.exp_shift, u.time);
  f.poly_shift = std::ldexp(f.poly_shift, u.time);
  return f;
}

ReportSection FormatReportHeader(const EngineState& state) {
  const int n = state.SystemOrder;
  const TaskData& task = state.task;
  ReportText r;
  r.Empty();
  // A marker that is neither a scheme's nor the equations' gets no title; the rest of the section
  // is the same.
  if (IsSchemeMarker(task.marker)) {
    r.Line(T("ПРОГОНКА СТРУКТУРНОЙ СХЕМЫ "), T("ЛИНЕЙНОГО ПРИВОДА C "));
    r.Line(T("ДВИГАТЕЛЕМ ПОСТОЯНОГО ТОКА"));
  } else if (task.marker == kMarkerEquations) {
    r.Line(T("РЕШЕНИЕ СИСТЕМЫ ЛИНЕЙНЫХ ДИФФЕРЕНЦИАЛЬНЫХ"), T(" УРАВНЕНИЙ"));
    r.Line(T("С ПОСТОЯННЫМИ КОЭФФИЦИЕНТАМИ"));
  }
  r.Empty();
  r.Line(T("     СИСТЕМА ПОРЯДКА N = "), I(n));
  r.Empty();
  r.Line(T("     РЕШАЕМАЯ СИСТЕМА      X`= AX       [ "), I(n), T(" х "), I(n),
         " ]");
  r.Empty();
  r.Line(T("     КОЭФФИЦИЕНТЫ МАТРИЦЫ А"));
  for (int i = 1; i <= n; ++i) {
    r.Dashes();
    for (int j = 1; j <= n; ++j) {
      r.Line("A [", I(i), ",", I(j), "] = ", E23(task.matrix[i][j]));
    }
  }
  r.Dashes();
  r.Empty();
  r.Empty();
  r.Line(T("     ВЕКТОР НАЧАЛЬНЫХ ЗНАЧЕНИЙ Х[t0]    [ "), I(n), T(" х 1 ]"));
  r.Line("     t_0 = ", E23(task.times[1]));
  r.Dashes();
  for (int i = 1; i <= n; ++i) {
    r.Line("X [", I(i), "] = ", E23(task.initial_values[i]));
  }
  r.Dashes();
  r.Empty();
  return r.Done();
}

ReportSection FormatCharPolyReport(const EngineState& state) {
  const int n = state.SystemOrder;
  ReportText r;
  r.Empty();
  if (StatusIs(state, status::kCharPolyOverflow)) {
    r.Line(state.StatusText);
    return r.Done(true);
  }
  r.Line(T("     КОЭФФИЦИЕНТЫ ХАРАКТЕРИСТИЧЕСКОГО ПОЛИНОМА"));
  r.Line("     P(L) = det[ A - L * E ]");
  r.Empty();
  // For odd N det[A - L*E] leads with -1; the report prints det[L*E - A].
  const bool negate = state.CharPoly[n + 1] < 0;
  // The coefficient of L^p is stored at index p + 1, and the highest power is printed first: for n
  // = 3 the first line is L^3 from CharPoly[4].
  for (int i = 0; i <= n; ++i) {
    const int power = n - i;
    const long double c = state.CharPoly[power + 1];
    r.Line("L^", I(power), "     COF_", I(power), " = ", E23(negate ? -c : c));
  }
  r.Empty();
  return r.Done();
}

namespace {

// The head and the root lines of section 3.
void RootLines(ReportText& r, int n, std::span<const Complex> roots) {
  r.Empty();
  r.Line(T("     КОРНИ ХАРАКТЕРИСТИЧЕСКОГО ПОЛИНОМА"));
  r.Line(T("        (  СОБСТВЕННЫЕ ЗНАЧЕНИЯ  )"));
  r.Empty();
  // Roots are counted from 1, so the span needs at least n + 1 entries; entry 0 is not read.
  for (int i = 1; i <= n; ++i) {
    r.Line("Liambda [", I(i), "] = ", E23(roots[i].re), " +J*",
           E23(roots[i].im));
  }
  r.Empty();
}

}  // namespace

// Has to be called before OrderEigenvalues, which sorts and averages state.Lambda in place. Unlike
// the other failures, a failed root search still prints the roots, with the alarm block below
// them.
ReportSection FormatRootsReport(const EngineState& state) {
  ReportText r;
  RootLines(r, state.SystemOrder, state.Lambda);
  if (StatusIs(state, status::kFastFailed)) {
    const char* bang = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
    r.Line(bang);
    r.Line(T("!!!!!! ОШИБКА В ПОДПРОГРАММЕ FAST !!!!!"));
    r.Line(T("!!! СОБСТВЕННЫЕ ЗНАЧЕНИЯ НЕВЕРНЫ !!!!!!"));
    r.Line(T("!!! ПЕРЕОПРЕДЕЛИТЕ СИСТЕМУ !!!!!!!!!!!!"));
    r.Line(T("!!!!!!!!!!! ФАЙЛ ЗАКРЫВАЕТСЯ !!!!!!!!!!"));
    r.Line(bang);
    return r.Done(true);
  }
  return r.Done();
}

// Prints `found` and takes only the order from the state, so it does not depend on whether
// state.Lambda has been sorted already. It does not end the run.
ReportSection FormatMatrixRootsReport(
    const EngineState& state, const std::array<Complex, kMaxOrder + 2>& found) {
  ReportText r;
  RootLines(r, state.SystemOrder, found);
  r.Line(T("КОРНИ ВЗЯТЫ ИЗ МАТРИЦЫ А: КОРНИ ПОЛИНОМА НЕТОЧНЫ"));
  return r.Done();
}

// The first reason that applies wins: no roots, then the text of a failed check, then the
// deviation, then the status of the construction. A negative least_deviation means there is no
// figure. The status texts are joined unconverted, so they have to be in CP866 already.
std::string MatrixRouteLine(const MatrixRouteOutcome& outcome) {
  if (!outcome.roots_found) return T("КОРНИ ИЗ МАТРИЦЫ А НЕ НАЙДЕНЫ");
  const std::string head = T("КОРНИ ИЗ МАТРИЦЫ А: ");
  if (!outcome.check_status.empty()) return head + outcome.check_status;
  if (outcome.least_deviation >= 0) {
    return head + T("ОТКЛОНЕНИЕ ") + DeviationText(outcome.least_deviation);
  }
  return head +
         (outcome.status.empty() ? T("ДВИЖЕНИЕ НЕ ПОСТРОЕНО") : outcome.status);
}

// The tolerances come from the constants, not from the call, so the two lines are true only when
// OrderEigenvalues ran with its defaults. With analysed_at.time = 3 the printed Eps_k_i is 8e-4.
ReportSection FormatOrderReport(const EngineState& state) {
  const int n = state.SystemOrder;
  ReportText r;
  r.Empty();
  r.Line(T("     ПЕРЕСТАНОВКА СОБСТВЕННЫХ ЗНАЧЕНИЙ"));
  r.Line(T("     В ПОРЯДКЕ УБЫВАНИЯ И ОПРЕДЕЛЕНИЕ "), T("КРАТНЫХ КОРНЕЙ"));
  // The tolerances as they were in the task's own unit of time.
  r.Line(T("     ПО ТОЧНОСТИ Eps_k_i = "),
         E23(std::ldexp(Eps_k_i, state.analysed_at.time)));
  r.Line(T("     ОТБРОС МНИМОЙ ЧАСТИ КОРНЕЙ"));
  r.Line(T("     ПО МОДУЛЮ Eps_k_j = "),
         E23(std::ldexp(Eps_k_j, state.analysed_at.time)));
  r.Empty();
  for (int i = 1; i <= n; ++i) {
    r.Line("LIAMBDA [", I(i), "] =", F(state.Lambda[i].re, 20, 10), " +J*",
           F(state.Lambda[i].im, 20, 10), "   k_", I(i), " = ",
           I(state.Multiplicity[i]));
  }
  r.Empty();
  return r.Done();
}

ReportSection FormatEigenVectorReport(const EngineState& state) {
  const int n = state.SystemOrder;
  ReportText r;
  r.Empty();
  // A failure text takes the place of the vectors, and the run ends with this section.
  if (StatusIs(state, status::kWrongEigenvalues) ||
      StatusIs(state, status::kMultipleVectors) ||
      StatusIs(state, status::kVectorsOverflow)) {
    r.Line(state.StatusText);
    return r.Done(true);
  }
  r.Line(T("СОБСТВЕННЫЕ ВЕКТОРА S_i ДЛЯ  LIAMBDA_i"));
  r.Empty();
  r.Empty();
  for (int i = 1; i <= n; ++i) {
    r.Line("LIAMBDA [", I(i), "] =", F(state.Lambda[i].re, 15, 7), " +J*",
           F(state.Lambda[i].im, 15, 7));
    r.Dashes();
    for (int j = 1; j <= n; ++j) {
      // The vectors are the columns of the matrix, but the label names the vector first: S [2,3]
      // is EigenVectors[3][2].
      const Complex& v = state.EigenVectors[j][i];
      r.Line("   S [", I(i), ",", I(j), "] = ", F(v.re, 15, 7), " +J*",
             F(v.im, 15, 7));
    }
    r.Dashes();
  }
  r.Empty();
  r.Empty();
  return r.Done();
}

ReportSection FormatConstantsReport(const EngineState& state) {
  const int n = state.SystemOrder;
  ReportText r;
  r.Empty();
  // Either failure leaves no constants to print: the text replaces the whole table and ends the
  // run.
  if (StatusIs(state, status::kSingularS) ||
      StatusIs(state, status::kConstantsOverflow)) {
    r.Line(state.StatusText);
    return r.Done(true);
  }
  r.Line(T("     ВЕКТОР КОНСТАНТ C, ГДЕ            "));
  r.Line(T("     С  -   РЕШЕНИЕ СИСТЕМЫ            "));
  r.Line("          S*C=X(t0);                   ");
  r.Empty();
  for (int i = 1; i <= n; ++i) {
    r.Line("CONST[", I(i), "] = ", E23(state.Constants[i].re), " +J*",
           E23(state.Constants[i].im));
  }
  r.Empty();
  return r.Done();
}

namespace {

// A state gets a line of its own only when its deviation exceeds both ten times the common figure
// and the floor.
constexpr long double kStateLineFactor = 10;
constexpr long double kStateLineFloor = 1e-12L;

}  // namespace

ReportSection FormatMotionReport(const EngineState& state) {
  const int n = state.SystemOrder;
  ReportText r;
  r.Empty();
  if (StatusIs(state, status::kImaginaryMotion) ||
      StatusIs(state, status::kSeveralGroups) ||
      StatusIs(state, status::kMotionOverflow) ||
      StatusIs(state, status::kFalseGroup) || CheckFailed(state) ||
      BeyondRange(state)) {
    r.Line(state.StatusText);
    return r.Done(true);
  }
  r.Line(T("ПОЛНОЕ ДВИЖЕНИЕ СИСТЕМЫ "));
  r.Line("       .                ");
  r.Line("       X = AX           ");
  r.Empty();
  r.Empty();
  // The counter is already raised here, so it is used without the + 1 of PrintedFormulas. Using a
  // different origin or `wide` than that function was given would make the printed deviation
  // describe other formulas.
  const TermNumbers numbers(state.wide_formulas,
                            TimeOrigin(state.RunCounter, state.task));
  for (int i = 1; i <= n; ++i) {
    r.Line(MotionLine(state, i, numbers));
    r.Empty();
  }
  // A negative deviation means there is no figure: the check line and the lines for single states
  // are then left out.
  if (state.motion_deviation >= 0) {
    std::string line = T("ПРОВЕРКА ПО exp(At)·X(t0): ОТКЛОНЕНИЕ НЕ БОЛЕЕ ") +
                       FormatDeviation(state.motion_deviation, 2, true);
    if (state.printed_deviation >= 0) {
      line += T(", ФОРМУЛ ВЫШЕ НЕ БОЛЕЕ ") +
              FormatDeviation(state.printed_deviation, 2, true);
    }
    r.Line(line);
    // A state far smaller than the others may be off by more than the
    // figure above says, relative to its own range: told where that is
    // beyond rounding and a decade above the figure.
    for (int i = 1; i <= n; ++i) {
      const long double own = state.state_deviation[i];
      // With a common figure of 1e-9, 5e-9 stays silent and 3e-8 is told; with 1e-15, 5e-14 is ten
      // times larger but under the floor. The condition is negated so that NaN, which fails every
      // comparison, is skipped too; infinity passes it and is caught by isfinite.
      if (!(own > kStateLineFactor * state.motion_deviation &&
            own > kStateLineFloor) ||
          !std::isfinite(own)) {
        continue;
      }
      const std::string text = FormatDeviation(own, 2, true);
      r.Line(T("ОТКЛОНЕНИЕ X ["), I(i), T("] НЕ БОЛЕЕ "), text,
             T(" ЕГО НАИБОЛЬШЕГО ЗНАЧЕНИЯ"));
    }
  }
  const std::string& marker = state.task.marker;
  // Stays empty for other markers, so a system given as equations gets no captions.
  std::span<const std::string_view> captions;
  if (marker == kMarkerScheme8) {
    captions = kCaptions8;
  } else if (marker == kMarkerScheme6 || marker == kMarkerSchemeSin) {
    captions = kCaptions6;
  }
  for (size_t c = 0; c < captions.size(); ++c) {
    std::string caption = " " + T(captions[c]);
    // Padded after conversion, because CP866 has one byte per letter and 44 bytes are then 44
    // columns. The longest caption fills them exactly with its leading blank; a longer one would
    // be cut.
    caption.resize(44, ' ');
    r.Line("X", I(static_cast<long long>(c + 1)), " - ", caption);
  }
  r.Empty();
  r.Empty();
  return r.Done();
}

}  // namespace lodex
