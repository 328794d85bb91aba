/*
 * Rewrites the motion table as a graph table with the time and one column per curve. The two
 * builders differ only in their captions and in the function that turns a motion row into curve
 * values. WriteCurveTable does the rest, converting line by line in memory and writing the file
 * once at the end. SystemOrder must match the motion table's columns.
 */
#include "motion/graph_table_builder.h"

#include <functional>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/graph_table.h"
#include "motion/graph_messages.h"
#include "motion/motion_table.h"
#include "scheme/scheme_signals.h"

namespace lodex {
namespace {

// The values of one graph table line from a motion table line (the time
// first, then x_1 .. x_N).
using CurveValues = std::function<std::vector<long double>(
    const std::vector<long double>& row)>;

Status WriteCurveTable(ShellState& state,
                       const std::vector<std::string>& captions,
                       const CurveValues& values, bool* clamped) {
  bool beyond = false;
  const ShellPaths& paths = state.paths;
  Result<std::string> motion_table = ReadWholeFile(paths.motion_table_file);
  if (!motion_table.ok()) {
    return ReadFailure(paths.motion_table_file, motion_table.error());
  }
  std::vector<std::string_view> lines = SplitLines(*motion_table);
  std::string graph_table;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::optional<std::vector<long double>> row =
        ParseMotionTableLine(lines[i], state.SystemOrder);
    // A line that does not parse ends the table but not the call: the rows before it are still
    // written, and the status is that write's.
    if (!row) {
      state.console.WriteLine(FileErrorText(FileAction::kRead, "lodex.tab"));
      state.console.WaitForKey();
      break;
    }
    if (i == 1) AppendFileLine(graph_table, GraphTableHeader(captions));
    std::vector<long double> line = values(*row);
    for (long double& v : line) v = GraphTableValue(v, beyond);
    AppendFileLine(graph_table,
                   GraphTableLine(GraphTableValue((*row)[0], beyond), line));
  }
  // Set before the write, so a failed write still reports it; a failed read leaves it untouched.
  if (clamped != nullptr) *clamped = beyond;
  return WriteFileAtomically(paths.graph_table_file, graph_table);
}

}  // namespace

Status BuildGraphTable(ShellState& state, CurveChoice& choice, bool* clamped) {
  std::vector<std::string> captions;
  std::vector<int> points;
  for (int k = 1; k <= choice.CurveCount; ++k) {
    const int p = choice.SelectedPoints[k];
    choice.CurveCaptions[k] = SignalCaption(p);
    captions.push_back(choice.CurveCaptions[k]);
    points.push_back(p);
  }
  const int n = state.SystemOrder;
  const auto& coefficients = state.parameters.Coefficients;
  return WriteCurveTable(
      state, captions,
      [&](const std::vector<long double>& row) {
        std::vector<long double> values;
        // The order of the captions, so each value stands in its own column.
        for (int p : points)
          values.push_back(SignalValue(p, row, n, coefficients));
        return values;
      },
      clamped);
}

Status BuildStateTable(ShellState& state, int first, int last, bool* clamped) {
  std::vector<std::string> captions;
  for (int i = first; i <= last; ++i) {
    std::string caption = "X(" + std::to_string(i) + ")";
    caption.resize(kCurveCaptionLength, ' ');
    captions.push_back(caption);
  }
  return WriteCurveTable(
      state, captions,
      [&](const std::vector<long double>& row) {
        // The time is at index 0, so x_i is at index i: first 2 and last 4 copy row[2] to row[4].
        return std::vector<long double>(row.begin() + first,
                                        row.begin() + last + 1);
      },
      clamped);
}

}  // namespace lodex
