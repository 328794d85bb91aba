#include "viewer/chart_figures.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/figures_file.h"
#include "common/file_io.h"

namespace lodex {
namespace {

// More than any figures file of up to 12 states and 6 signals holds.
constexpr size_t kFiguresFileLimit = 256 * 1024;

// The name of a curve's block: "X(3)" is the state x3.
std::string BlockName(const std::string& curve) {
  if (curve.size() > 3 && curve.substr(0, 2) == "X(" && curve.back() == ')') {
    return "x" + curve.substr(2, curve.size() - 3);
  }
  return curve;
}

}  // namespace

std::optional<ChartFigures> MatchChartFigures(const GraphTable& table,
                                              std::string_view figures_file) {
  const std::optional<PhasedFigures> phased = ReadPhasedFigures(figures_file);
  if (!phased || phased->table_lines != table.Npoint || table.Npoint < 1) {
    return std::nullopt;
  }
  // The table's times went through ten decimals and the viewer's reals.
  const long double span = phased->tk - phased->t0;
  const long double slack = 1e-9L * std::max(1.0L, std::fabs(span)) + 1e-10L;
  if (std::fabs(table.ArrX[1] - phased->t0) > slack ||
      table.ArrX[table.Npoint] > phased->tk + slack) {
    return std::nullopt;
  }
  ChartFigures out;
  out.tk = phased->tk;
  for (int i = 1; i <= table.nGR; ++i) {
    const std::string name = BlockName(table.NamY[i]);
    const auto block =
        std::find_if(phased->curves.begin(), phased->curves.end(),
                     [&](const NamedFigures& c) { return c.name == name; });
    if (block == phased->curves.end()) return std::nullopt;
    out.curves[i] = block->figures;
  }
  return out;
}

void ExtendToEnd(GraphTable& table, const ChartFigures& figures) {
  // Compared as the table holds times, so that a second call adds nothing.
  if (!(Real48(figures.tk) > table.ArrX[table.Npoint]) ||
      table.Npoint >= kMaxPoints) {
    return;
  }
  std::vector<long double> ends;
  for (int i = 1; i <= table.nGR; ++i) ends.push_back(figures.curves[i].end);
  AppendPoint(table, figures.tk, ends);
}

std::optional<ChartFigures> LoadChartFigures(
    const GraphTable& table, const std::filesystem::path& path) {
  Result<FilePrefix> file = ReadFilePrefix(path, kFiguresFileLimit);
  if (!file.ok() || file->cut) return std::nullopt;
  return MatchChartFigures(table, file->bytes);
}

}  // namespace lodex
