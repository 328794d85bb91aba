/*
 * Turns the bytes of a graph table into a GraphTable and works out the settling time from it.
 * Loading bounds how much of the file is read, then hands the bytes to parsing, which fills names,
 * settling curve and points in that order. Points go in through AppendPoint, which also keeps the
 * extremes up to date, so a point added later is treated like one from the file. The settling
 * search runs separately, on the finished table.
 */
#include "viewer/graph_table.h"

#include <algorithm>
#include <vector>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/graph_table.h"

namespace lodex {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

Error TooFewPoints(int count) {
  return Error{Error::Kind::kRange,
               Cp866("Ошибка формирования файла lodex1.tab\n"
                     "Количество точек графиков =") +
                   std::to_string(count) + "\n",
               "lodex1.tab", 0};
}

// The time's name and the curves' names, each cut to its length.
void TakeNames(const std::vector<std::string>& names, GraphTable& t) {
  if (!names.empty()) t.NamX = names[0].substr(0, kTimeNameLength);
  // The first name is the time's, so 9 names give min(8, 6) = 6 curves; an empty header gives -1,
  // raised to 0 below.
  t.nGR = std::min(static_cast<int>(names.size()) - 1, kMaxCurves);
  if (t.nGR < 0) t.nGR = 0;
  for (int i = 1; i <= t.nGR; ++i) {
    t.NamY[i] = names[i].substr(0, kCurveNameLength);
  }
}

// The curve that settles, by its name: the error teta wins wherever it
// stands; among alpha_o curves the last.
void FindSettlingCurve(GraphTable& t) {
  for (int i = 1; i <= t.nGR; ++i) {
    if (Contains(t.NamY[i], "teta")) {
      t.NDelt = i;
      break;
    }
    // No break here, so a later teta can still replace this choice. Curve 3 is stored as 13; with
    // at most 6 curves the offset cannot collide with a plain number.
    if (Contains(t.NamY[i], "alpha_o")) t.NDelt = i + 10;
  }
}

// The points, with the extremes over all curves and where they stand.
void TakePoints(const std::vector<std::vector<long double>>& points,
                GraphTable& t) {
  t.MaxY = 0;
  t.MinY = 1e9L;
  t.MaxYT = 0;
  for (const std::vector<long double>& values : points) {
    AppendPoint(t, values[0], std::span(values).subspan(1));
  }
  // A short last line leaves the curves it lacks out.
  if (t.Npoint > 0) {
    const int last = static_cast<int>(points.back().size());
    // With 3 curves named, a last line of a time and 2 values has size 3, below 4, so nGR drops to
    // 2.
    if (last < t.nGR + 1) t.nGR = last - 1;
  }
}

}  // namespace

Result<GraphTable> ReadGraphTable(std::string_view content) {
  const GraphTableCapacity capacity{.line_length = kLineLength,
                                    .points = kMaxPoints,
                                    .values = kMaxCurves + 1,
                                    .holds = Real48::Fits};
  Result<GraphTableText> text = ParseGraphTable(content, capacity);
  if (!text.ok()) return text.error();
  GraphTable t;
  TakeNames(text->names, t);
  FindSettlingCurve(t);
  TakePoints(text->points, t);
  if (t.Npoint < 2) return TooFewPoints(t.Npoint);
  return t;
}

Result<GraphTable> LoadGraphTable(const std::filesystem::path& path) {
  Result<FilePrefix> prefix = ReadFilePrefix(path, kGraphTableLimit);
  if (!prefix.ok()) {
    if (prefix.error().kind == Error::Kind::kIo) return prefix.error();
    return TooFewPoints(0);
  }
  if (!prefix->cut) return ReadGraphTable(prefix->bytes);
  // Only whole lines count: a line cut short could read as another number.
  std::string_view whole = prefix->bytes;
  // Without any newline rfind gives npos, and adding 1 wraps to 0, leaving an empty table.
  whole = whole.substr(0, whole.rfind('\n') + 1);
  Result<GraphTable> table = ReadGraphTable(whole);
  // A cut file passes only when its whole lines already fill all 200 points; otherwise points
  // beyond the cut would be lost silently.
  if (table.ok() && table->Npoint < kMaxPoints) {
    return TooFewPoints(table->Npoint);
  }
  return table;
}

void AppendPoint(GraphTable& t, long double time,
                 std::span<const long double> values) {
  ++t.Npoint;
  t.ArrX[t.Npoint] = time;
  for (size_t i = 0; i < values.size() && i < kMaxCurves; ++i) {
    const int n = static_cast<int>(i) + 1;
    const Real48 v = values[i];
    t.ArrY[n][t.Npoint] = v;
    // Strict comparison on the rounded value keeps the earliest holder when values tie.
    if (v > t.MaxY) {
      t.MaxY = v;
      t.MaxYT = t.ArrX[t.Npoint];
      t.MaxYCurve = n;
    }
    if (v < t.MinY) {
      t.MinY = v;
      t.MinYCurve = n;
    }
  }
}

Real48 SettlingTime(const GraphTable& table) {
  int curve = table.NDelt;
  int target = 0;
  if (curve > 10) {
    target = 1;
    curve -= 10;
  }
  Real48 tdelt = 0;
  if (curve == 0) return tdelt;
  bool inside = false;
  for (int i = 1; i <= table.Npoint; ++i) {
    const Real48 wrm = table.ArrY[curve][i];
    if (target - kDelta <= wrm && wrm <= target + kDelta) {
      if (!inside) {
        tdelt = table.ArrX[i];
        inside = true;
      }
    } else if (inside) {
      // Leaving the band discards the entry time, so only the last unbroken stay counts: values
      // 0.01, 0.5, 0.02 at times 1, 2, 3 around target 0 give 3.
      tdelt = 0;
      inside = false;
    }
  }
  return tdelt;
}

}  // namespace lodex
