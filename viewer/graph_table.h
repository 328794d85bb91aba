// The graph table lodex1.tab as the viewer holds it: its names and points in
// the viewer's 48-bit reals, within the room the viewer has (200 points, 6
// curves). It also finds the curve the settling time is measured on, and
// that time. The file's layout and its reading are common/graph_table.
#ifndef LODEX_VIEWER_GRAPH_TABLE_H_
#define LODEX_VIEWER_GRAPH_TABLE_H_

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "viewer/real48.h"

namespace lodex {

inline constexpr int kMaxPoints = 200;
inline constexpr int kMaxCurves = 6;
// A line is read up to this many characters; the rest of it is skipped.
inline constexpr size_t kLineLength = 200;
inline constexpr size_t kTimeNameLength = 21;
inline constexpr size_t kCurveNameLength = 20;

// One value per point, 1-based: slot 0 is unused.
using ArrInt = std::array<Real48, kMaxPoints + 1>;

struct GraphTable {
  std::string NamX;                              // the time column's name
  std::array<std::string, kMaxCurves + 1> NamY;  // curve names, 1-based
  ArrInt ArrX;                                   // times
  std::array<ArrInt, kMaxCurves + 1> ArrY;       // ArrY[curve][point]
  int Npoint = 0;
  int nGR = 0;
  // Over all curves and points; MaxY starts at 0 and MinY at 1e9, so MaxY
  // is never negative. MaxYT is the time of MaxY's first occurrence.
  Real48 MaxY;
  Real48 MinY;
  Real48 MaxYT;
  // The curves that hold MaxY (its first occurrence) and MinY; 0 while
  // MaxY is still the starting 0.
  int MaxYCurve = 0;
  int MinYCurve = 0;
  // The settling curve: its number, plus 10 when it is measured around 1
  // (the object's position alpha_o) rather than around 0 (the error teta);
  // 0 when no curve qualifies.
  int NDelt = 0;
};

// Half the width of the settling band.
inline const Real48 kDelta = 0.025L;

// Parses the table's bytes. A token that is not a number fails with kFormat
// and the message "Ошибка чтения файла lodex1.tab n=<token> / Npoint=<line>";
// fewer than 2 points fails with kRange and "Ошибка формирования файла
// lodex1.tab / Количество точек графиков =<count>". Messages are CP866,
// each line ended by '\n'.
//
// Where the table is out of the ordinary: a header of more than 6 curves
// keeps the first 6 and data tokens beyond them are not read; a name is cut
// to its first 20 characters (the time's to 21); a line without any token
// is no point at all; a number outside the 48-bit range is not a number.
Result<GraphTable> ReadGraphTable(std::string_view content);

// The most of lodex1.tab the viewer reads: the header and kMaxPoints data
// lines of at most 1024 bytes, more than the shell's widest line (the time
// and 22 curves in fields of 21 characters) takes.
inline constexpr size_t kGraphTableLimit = (kMaxPoints + 1) * 1024;

// Reads the table file. Only its first kGraphTableLimit bytes are looked at:
// the lines the viewer reads must lie whole inside them, or the table fails
// as one of too few points, with the points found there. So does a FIFO or
// a device, at once and with 0 points. kIo, with the system's reason, when
// the file cannot be opened or read.
Result<GraphTable> LoadGraphTable(const std::filesystem::path& path);

// Adds a point after the last, as a data line of the table would add it:
// its time, then a value per curve (at most kMaxCurves), with the extremes.
// REQUIRES: Npoint < kMaxPoints.
void AppendPoint(GraphTable& table, long double time,
                 std::span<const long double> values);

// The settling time Tdelt: the time from which the settling curve stays
// within kDelta of its target up to the last point; 0 when it does not end
// inside the band, or when there is no settling curve.
Real48 SettlingTime(const GraphTable& table);

}  // namespace lodex

#endif  // LODEX_VIEWER_GRAPH_TABLE_H_
