/*
 * Evaluates the scheme's marked signals as fixed formulas chosen by number, and gives each its
 * display caption. The formulas stand only in SignalValue; SignalWeights recovers each state's
 * coefficient by calling it on unit vectors, so a changed formula changes both together. Arguments
 * are not checked, so the callers must keep the ranges.
 */
#include "scheme/scheme_signals.h"

#include <array>
#include <string_view>

#include "common/cp866.h"

namespace lodex {

const std::string& SignalCaption(int p) {
  // Built on the first call and then kept, so the returned reference stays good while the program
  // runs; slot 0 is left empty so that p indexes directly.
  static const std::array<std::string, 23> captions = [] {
    constexpr std::string_view kCaptions[] = {
        "  M_d  ",  " a_d\"\" ", "  a_d\" ", "alpha_d", "  teta ", "da_d\"\"i",
        " da_d\"i", "U_out_e",   "da_o_os",  "d_S_inv", " d_S_os", "te_os_i",
        "U_inp_p",  "da_o\"\"o", "da_o\"os", "d_omg_o", "  M_dv ", "  M_tr ",
        " M_dv_S",  " omg_dv",   " omg_o ",  "alpha_o"};
    std::array<std::string, 23> texts;
    for (int i = 1; i <= 22; ++i) texts[i] = Cp866(kCaptions[i - 1]);
    return texts;
  }();
  return captions[p];
}

long double SignalValue(
    int p, std::span<const long double> x, int n,
    const std::array<long double, kCoefficientCount + 1>& coefficients) {
  const auto k = [&](int i) { return coefficients[i]; };
  const long double f7 = coefficients[15];
  // The states by their place counted from the end.
  const long double x1 = x[1];
  // Read before the switch whatever p is, so n = 4 would already reach the unused x[0].
  const long double xn = x[n];
  const long double xn1 = x[n - 1];
  const long double xn2 = x[n - 2];
  const long double xn3 = x[n - 3];
  const long double xn4 = x[n - 4];
  switch (p) {
    case 1:
      return xn;
    case 2:
      return xn * k(1);
    case 3:
      return xn1;
    case 4:
      return xn2;
    case 5:
      return xn2 - x1 * k(14);
    case 6:
      return xn * k(1) * k(12);
    case 7:
      return xn1 * k(13);
    case 8:
      return (xn2 - x1 * k(14)) * k(2);
    case 9:
      return x1 * k(14);
    case 10:
      return xn1 * k(13) + xn * k(1) * k(12);
    case 11:
      return xn3 * k(9) * k(10) + (xn4 - xn3 * f7) * k(7) * k(9) * k(11);
    case 12:
      // Points 8, 6 and 7 less points 15 and 14: in the test's order-8 case -16 + 96 + 91 - 450 -
      // 1039.5 = -1318.5.
      return (xn2 - x1 * k(14)) * k(2) + xn * k(1) * k(12) + xn1 * k(13) -
             xn3 * k(9) * k(10) - (xn4 - xn3 * f7) * k(7) * k(9) * k(11);
    case 13:
      return SignalValue(12, x, n, coefficients) * k(3);
    case 14:
      return (xn4 - xn3 * f7) * k(7) * k(9) * k(11);
    case 15:
      return xn3 * k(9) * k(10);
    case 16:
      return xn3 * k(8);
    case 17:
      return xn4;
    case 18:
      return xn3 * f7;
    case 19:
      return xn4 - xn3 * f7;
    case 20:
      return xn3;
    case 21:
      return xn3 * k(9);
    default:
      return x1;  // 22, the object's position alpha_o
  }
}

StateWeights SignalWeights(
    int p, int n,
    const std::array<long double, kCoefficientCount + 1>& coefficients) {
  StateWeights w{};
  for (int r = 1; r <= n; ++r) {
    std::array<long double, kMaxOrder + 1> x{};
    // For p = 5 and n = 8 this yields w[1] = -k14, w[6] = 1 and zero elsewhere.
    x[r] = 1;
    w[r] = SignalValue(p, x, n, coefficients);
  }
  return w;
}

}  // namespace lodex
