// The seven sections of the report lodex.ans, as CP866 text with CR LF line
// ends. Each writer of the run sequence tests the StatusText that the step
// before it left; a section that prints a failure text ends the run.
#ifndef LODEX_ENGINE_REPORT_H_
#define LODEX_ENGINE_REPORT_H_

#include <array>
#include <string>

#include "engine/engine_state.h"
#include "engine/matrix_route.h"
#include "engine/motion_check.h"

namespace lodex {

struct ReportSection {
  std::string text;
  bool ends_run = false;  // the section printed a failure text
};

// Section 1: title by marker, the order, A and X(t0). Starts a new report.
ReportSection FormatReportHeader(const EngineState& state);
// Section 2: the polynomial, negated for odd N so that it leads with +1.
ReportSection FormatCharPolyReport(const EngineState& state);
// Section 3: the roots in the order found, and the alarm block after
// "Error in Fast".
ReportSection FormatRootsReport(const EngineState& state);
// Section 3 of a run whose roots came from the matrix itself: the roots in
// the order the matrix's eigen-solver gave them, and the line that says why.
ReportSection FormatMatrixRootsReport(
    const EngineState& state, const std::array<Complex, kMaxOrder + 2>& found);
// The line a refusal adds after its text to tell what the roots of the
// matrix itself gave: the least deviation of their motions, or why none
// could be formed (CP866, without the margin).
std::string MatrixRouteLine(const MatrixRouteOutcome& outcome);
// Section 4: the ordered eigenvalues and their multiplicities.
ReportSection FormatOrderReport(const EngineState& state);
// Section 5: the eigenvectors, or the failure of MakeEigenVectors.
ReportSection FormatEigenVectorReport(const EngineState& state);
// Section 6: the constants C, or "МАТРИЦА S - ВЫРОЖДЕННАЯ !!!".
ReportSection FormatConstantsReport(const EngineState& state);
// Section 7: the motion as formulas, with tau0 chosen by the raised
// state.RunCounter, and the state captions by marker.
ReportSection FormatMotionReport(const EngineState& state);

// The formulas of section 7 as the report of this run will print them (the
// origin of the raised counter), with the numbers as printed: 4 decimals,
// or 15 digits when `wide`.
Formulas PrintedFormulas(const EngineState& state, bool wide);

// The time origin of the formulas: t_r after the raised counter 4, t_t after
// 5, t_0 after 2 and any other counter.
long double TimeOrigin(int raised_counter, const TaskData& task);

}  // namespace lodex

#endif  // LODEX_ENGINE_REPORT_H_
