// lodex-sweep: the scheme task analysed for many parameter sets. The base
// set is the working directory's lodex.par; each row of a CSV file
// overrides the columns it names (k1 .. k14, f7, T1 .. T4, T6, x1(t0) ..
// x8(t0), t_0, t_r, t_t, t_k). Every row is assembled by the scheme
// editor's own assembly and analysed by the engine's own first run, in
// memory (no file is written for a row); the output holds one row
// per set: the inputs, the status, the roots and the quality figures of the
// object's position alpha_o (x1).
//
// Finished rows go to a journal beside the output as they come, so that an
// interrupted sweep resumes where it stopped; the output itself is written
// whole, at the end, by the project's atomic writer.
#ifndef LODEX_SWEEP_SWEEP_H_
#define LODEX_SWEEP_SWEEP_H_

#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/parameter_set.h"
#include "common/result.h"

namespace lodex {

// Exit statuses of lodex-sweep.
inline constexpr int kSweepComplete = 0;
inline constexpr int kSweepFailed = 1;  // an input or output file
inline constexpr int kSweepUsage = 2;   // the command line
inline constexpr int kSweepInterrupted = 130;

// The parameter sets: the column names and, for each row, the fields as
// written (the output repeats them unchanged) and their values.
struct SweepSets {
  std::vector<std::string> names;
  struct Row {
    std::vector<std::string> fields;
    std::vector<long double> values;
  };
  std::vector<Row> rows;
};

// Reads the CSV text (a UTF-8 byte-order mark first is skipped, lines may
// end in CR LF): a header of known names, then rows of as many
// numbers; blank lines and lines starting with '#' are skipped. kFormat
// with the line for an unknown or repeated name, a missing or extra field,
// or a field that is not a finite number.
Result<SweepSets> ParseSweepSets(std::string_view text);

// What a row's figure columns are of: state x_r (`state` = r) or the
// scheme's marked point p (`point` = p, its signal over the states with
// the row's coefficients), named as the curve choice names it or as x1 ..
// x12; the columns are the name with _final, _peak, _peak_time,
// _overshoot, _settling_2, _settling_2.5, _settling_5 and _rise.
struct FigureSource {
  std::string name;
  int state = 0;
  int point = 0;
};

// The default: the object's position alpha_o, x1.
std::vector<FigureSource> DefaultFigureSources();

// The sources of the names given to --figures (comma-separated): kFormat
// naming an unknown or repeated one, with the names there are.
Result<std::vector<FigureSource>> ParseFigureSources(std::string_view names);

// The set of one row: `base` with the row's values in place.
ParameterSet ApplyRow(const ParameterSet& base,
                      const std::vector<std::string>& names,
                      const std::vector<long double>& values);

// The output's header line (without its end) for these input columns and
// figure sources.
std::string SweepHeader(
    const std::vector<std::string>& names,
    const std::vector<FigureSource>& figures = DefaultFigureSources());

// One row analysed: its values checked as the scheme editor checks typed
// ones (a value it would refuse makes the row `refused` with its reason and
// the column), assembled, run through the engine's first run in memory and
// formatted as the output's line (without its end). `number` is the row's
// 1-based number in the sets.
std::string AnalyseRow(
    int number, const SweepSets::Row& row,
    const std::vector<std::string>& names, const ParameterSet& base,
    const std::vector<FigureSource>& figures = DefaultFigureSources());

// The rows of part `part` of `parts`: the 1-based numbers first..last of
// `count` rows, split into `parts` ranges as even as whole rows allow.
struct RowRange {
  int first = 1;
  int last = 0;
};
RowRange PartRows(int count, int part, int parts);

struct SweepOptions {
  std::filesystem::path sets;
  std::filesystem::path out;
  int jobs = 1;
  int part = 1;
  int parts = 1;
  std::vector<FigureSource> figures = DefaultFigureSources();
  // Set from outside (a signal) to stop taking new rows.
  const std::atomic<bool>* stop = nullptr;
  // The progress line's bytes, for a terminal; empty for none.
  std::function<void(const std::string&)> progress;
  // Called by a worker before it analyses row `number`; a test holds a row
  // there. Empty for none.
  std::function<void(int number)> before_row;
};

// The sweep in `work_dir` (where lodex.par is). Messages go to `err`
// (UTF-8). Returns an exit status. A stop ends it without waiting for the
// rows under way: their workers may still run when it returns, journal
// nothing and end on their own, so a program should end at once then
// (kSweepInterrupted).
int RunSweep(const SweepOptions& options, const std::filesystem::path& work_dir,
             std::ostream& err);

// Joins the outputs of the parts into `out`, rows in order: the headers
// must agree, a row may come only once and no row number may be missing
// between 1 and the last.
int MergeSweepParts(const std::filesystem::path& out,
                    const std::vector<std::filesystem::path>& parts,
                    std::ostream& err);

}  // namespace lodex

#endif  // LODEX_SWEEP_SWEEP_H_
