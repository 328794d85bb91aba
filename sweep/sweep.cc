#include "sweep/sweep.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "common/cp866.h"
#include "common/figures_file.h"
#include "common/file_io.h"
#include "common/motion_file.h"
#include "common/number_format.h"
#include "common/scratch_dir.h"
#include "common/task_file.h"
#include "common/text.h"
#include "common/value_reader.h"
#include "engine/complex.h"
#include "engine/driver.h"
#include "engine/engine_env.h"
#include "engine/engine_state.h"
#include "scheme/scheme_signals.h"
#include "scheme/scheme_task.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

// Where a column's value goes in the parameter set.
struct Column {
  ParameterTable table;
  int index = 0;  // 1-based
};

// The name in an editor's label: the text between the leading blanks and
// the "=" ("       k1   =" is k1), so that the names are the editor's own.
std::string NameInLabel(const std::string& label) {
  return std::string(
      Trimmed(std::string_view(label).substr(0, label.find('='))));
}

std::optional<Column> FindColumn(std::string_view name) {
  for (int i = 1; i <= kCoefficientCount; ++i) {
    if (NameInLabel(CoefficientLabel(i)) == name) {
      return Column{ParameterTable::kCoefficient, i};
    }
  }
  for (int i = 1; i <= kSchemeInitialCount; ++i) {
    if (NameInLabel(InitialValueLabel(i)) == name) {
      return Column{ParameterTable::kInitialValue, i};
    }
  }
  for (int i = 1; i <= kTimeCount; ++i) {
    if (NameInLabel(TimeLabel(i)) == name) {
      return Column{ParameterTable::kTime, i};
    }
  }
  return std::nullopt;
}

// Splits at every comma, with no regard for quotes, and trims blanks and tabs: " k1 , T6" gives
// "k1" and "T6". An empty field is kept, so "1,,2" gives three fields and the caller's count check
// sees them all. When no comma is left, substr cuts the overlong length down to the rest of the
// line.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    std::string field(line.substr(start, comma - start));
    field.erase(0, field.find_first_not_of(" \t"));
    field.erase(field.find_last_not_of(" \t") + 1);
    fields.push_back(std::move(field));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

// The file name stays empty because the parser sees only text; ReadSweepInputs fills it in. The
// message is stored in CP866, and RunSweep turns it back into UTF-8 for printing.
Error SetsError(int line, const std::string& what) {
  return Error{Error::Kind::kFormat, Cp866(what), "", line};
}

std::string Number(long double v) { return FormatSignificant(v, 15); }

// A figure that does not exist becomes an empty field, which a reader can tell from a real 0.
std::string Optional(const std::optional<long double>& v) {
  return v ? Number(*v) : "";
}

// A CSV field for a text: quoted, with its quotes doubled and its line
// ends turned into blanks.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    // The journal and the outputs are read back line by line, so a line end inside a message would
    // split its row in two.
    out += c == '\r' || c == '\n' ? ' ' : c;
  }
  // Drops the blanks left by a message's final line end. The opening quote is never a blank, so
  // the search finds something even when the message is empty.
  out.erase(out.find_last_not_of(' ') + 1);
  return out + '"';
}

constexpr int kRootColumns = 8;  // the scheme's largest order
// The final value, peak, peak time, overshoot, three settling times and the rise. This count, the
// names in SweepHeader and the fields pushed by AnalyseRow have to change together, because
// ReadJournal discards lines whose field count differs from the header's.
constexpr int kFigureColumns = 8;

std::string Join(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += fields[i];
  }
  return line;
}

// "yes" when every root decays, "marginal" when one is on the imaginary
// axis (or 0) and none grows, "no" otherwise (StabilityOf).
std::string StabilityText(const MotionData& motion) {
  return std::string(StabilityWord(StabilityOf(motion)));
}

// The fields after the inputs: status, message, order, stability, roots,
// figures of x1.
std::vector<std::string> Outcome(const std::string& status,
                                 const std::string& message_utf8,
                                 size_t figure_sources) {
  std::vector<std::string> fields = {status, Quoted(message_utf8)};
  fields.resize(fields.size() + 2 + 2 * kRootColumns +
                kFigureColumns * figure_sources);
  return fields;
}

// A curve choice's name of point p: its caption without the blanks.
std::string PointName(int p) {
  return std::string(Trimmed(Cp866ToUtf8(SignalCaption(p))));
}

// The figure columns of one source.
void AddFigures(const StateFigures& f, std::vector<std::string>& out) {
  out.push_back(Optional(f.final_value));
  out.push_back(Number(f.peak));
  out.push_back(Number(f.peak_time));
  out.push_back(Optional(f.overshoot));
  for (const auto& t : f.settling) out.push_back(Optional(t));
  out.push_back(Optional(f.rise));
}

// The figures of one source over [0, span]; none (empty fields) for a
// state beyond the row's order or a point the order has no formula for.
std::optional<StateFigures> FiguresOf(const FigureSource& source,
                                      const MotionData& motion,
                                      const ParameterSet& set,
                                      long double span) {
  const int n = motion.order;
  StateWeights w{};
  if (source.state > 0) {
    if (source.state > n) return std::nullopt;
    w = StateCurve(source.state);
  } else {
    if (n < kMinSchemeOrder) return std::nullopt;
    w = SignalWeights(source.point, n, set.Coefficients);
  }
  const MotionPhase phase{motion, 0, span};
  return ComputePhasedFigures(std::span<const MotionPhase>(&phase, 1),
                              std::span<const StateWeights>(&w, 1))[0];
}

// The second argument allows chaining: passing the hash of one text as the start for the next
// gives the hash of both joined. The loop variable is unsigned because a negative char would be
// sign-extended and change the upper bits too. Changing this function makes existing journals
// count as foreign.
uint64_t Fnv1a(std::string_view text, uint64_t hash = 14695981039346656037u) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211u;
  }
  return hash;
}

// The first field of a line as a row number, or 0.
int RowNumber(std::string_view line) {
  // "12,0.5" gives 12, while a header line, starting with "row", gives 0. Numbers above 2^30 are
  // refused as well, which keeps the result within int.
  const size_t comma = line.find(',');
  const std::string first(line.substr(0, comma));
  char* end = nullptr;
  const long n = std::strtol(first.c_str(), &end, 10);
  if (first.empty() || *end != '\0' || n < 1 || n > 1 << 30) return 0;
  return static_cast<int>(n);
}

size_t FieldCount(std::string_view line) {
  // Commas inside the quoted message do not count.
  size_t count = 1;
  bool quoted = false;
  for (char c : line) {
    // A doubled quote inside the message flips the state twice and so leaves it as it was.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++count;
  }
  return count;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", s);
  return text;
}

}  // namespace

Result<SweepSets> ParseSweepSets(std::string_view text) {
  SweepSets sets;
  std::vector<Column> columns;
  int line_number = 0;
  bool header = true;
  // A byte-order mark, as some editors and spreadsheets begin UTF-8 with.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  for (std::string_view line : SplitLines(text)) {
    ++line_number;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::vector<std::string> fields = SplitFields(line);
    if (header) {
      for (const std::string& name : fields) {
        const auto column = FindColumn(name);
        if (!column)
          return SetsError(line_number, "неизвестный столбец " + name);
        if (std::find(sets.names.begin(), sets.names.end(), name) !=
            sets.names.end()) {
          return SetsError(line_number, "столбец дважды: " + name);
        }
        sets.names.push_back(name);
        columns.push_back(*column);
      }
      header = false;
      continue;
    }
    if (fields.size() != sets.names.size()) {
      return SetsError(line_number,
                       "не то число полей: " + std::to_string(fields.size()) +
                           " вместо " + std::to_string(sets.names.size()));
    }
    SweepSets::Row row;
    for (const std::string& field : fields) {
      const auto value = ParseReal(field);
      if (!value || !std::isfinite(*value)) {
        return SetsError(line_number, "не число: " + field);
      }
      row.values.push_back(*value);
    }
    row.fields = std::move(fields);
    sets.rows.push_back(std::move(row));
  }
  if (header) return SetsError(line_number, "нет строки заголовка");
  return sets;
}

ParameterSet ApplyRow(const ParameterSet& base,
                      const std::vector<std::string>& names,
                      const std::vector<long double>& values) {
  ParameterSet set = base;
  for (size_t i = 0; i < names.size(); ++i) {
    const Column column = *FindColumn(names[i]);
    switch (column.table) {
      case ParameterTable::kCoefficient:
        set.Coefficients[column.index] = values[i];
        break;
      case ParameterTable::kInitialValue:
        set.InitialValues[column.index] = values[i];
        break;
      case ParameterTable::kTime:
        set.Times[column.index] = values[i];
        break;
    }
  }
  return set;
}

std::vector<FigureSource> DefaultFigureSources() { return {{"alpha_o", 1, 0}}; }

Result<std::vector<FigureSource>> ParseFigureSources(std::string_view names) {
  std::vector<FigureSource> out;
  std::string known = "x1 .. x12";
  for (int p = 1; p <= kSignalPoints; ++p) known += ", " + PointName(p);
  for (const std::string& name : SplitFields(names)) {
    FigureSource source{name};
    for (int p = 1; p <= kSignalPoints && !source.point; ++p) {
      if (PointName(p) == name) source.point = p;
    }
    for (int r = 1; r <= kMaxOrder && !source.point && !source.state; ++r) {
      if (name == "x" + std::to_string(r)) source.state = r;
    }
    const bool repeated =
        std::any_of(out.begin(), out.end(),
                    [&](const FigureSource& f) { return f.name == name; });
    if ((!source.point && !source.state) || repeated) {
      return Error{Error::Kind::kFormat,
                   Cp866((repeated ? "repeated figures name "
                                   : "unknown figures name ") +
                         name + "; the names are " + known),
                   "--figures"};
    }
    out.push_back(source);
  }
  if (out.empty()) {
    return Error{Error::Kind::kFormat, Cp866("no figures names given"),
                 "--figures"};
  }
  return out;
}

std::string SweepHeader(const std::vector<std::string>& names,
                        const std::vector<FigureSource>& figures) {
  std::vector<std::string> fields = {"row"};
  fields.insert(fields.end(), names.begin(), names.end());
  for (const char* name : {"status", "message", "order", "stable"}) {
    fields.push_back(name);
  }
  for (int q = 1; q <= kRootColumns; ++q) {
    fields.push_back("re" + std::to_string(q));
    fields.push_back("im" + std::to_string(q));
  }
  for (const FigureSource& source : figures) {
    for (const char* figure :
         {"_final", "_peak", "_peak_time", "_overshoot", "_settling_2",
          "_settling_2.5", "_settling_5", "_rise"}) {
      // A point's name may hold quotes (a_d""), which a CSV field holds
      // only inside quotes of its own.
      const std::string name = source.name + figure;
      fields.push_back(name.find('"') == std::string::npos ? name
                                                           : Quoted(name));
    }
  }
  return Join(fields);
}

std::string AnalyseRow(int number, const SweepSets::Row& row,
                       const std::vector<std::string>& names,
                       const ParameterSet& base,
                       const std::vector<FigureSource>& figures) {
  std::vector<std::string> fields = {FormatInt(number)};
  fields.insert(fields.end(), row.fields.begin(), row.fields.end());
  auto add = [&](const std::vector<std::string>& more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return Join(fields);
  };

  const ParameterSet set = ApplyRow(base, names, row.values);
  // Each value as the editor takes a typed one, then the times' order as
  // its F2 holds to.
  for (const std::string& name : names) {
    const Column column = *FindColumn(name);
    const std::string why = TypedValueRefusal(set, column.table, column.index);
    if (!why.empty())
      return add(
          Outcome("refused", Cp866ToUtf8(name + ":" + why), figures.size()));
  }
  if (const std::string why = TimesOrderRefusal(set); !why.empty()) {
    return add(Outcome("refused", Cp866ToUtf8(why.substr(1)), figures.size()));
  }
  Result<SchemeTask> formed = FormSchemeTask(set);
  if (!formed.ok()) {
    return add(Outcome("refused", Cp866ToUtf8(formed.error().message),
                       figures.size()));
  }
  const TaskData& task = formed->task;
  // The engine's own first run, without its files: the row needs neither
  // the report nor the figures of every state.
  const FirstRunOutcome run = FirstRunInMemory(task);
  if (!run.complete) {
    return add(Outcome("failed", Cp866ToUtf8(run.status_text), figures.size()));
  }
  const MotionData& motion = run.motion;
  std::vector<std::string> out = {"right", "\"\"", FormatInt(motion.order),
                                  StabilityText(motion)};
  for (int q = 1; q <= kRootColumns; ++q) {
    const bool there = q <= motion.order;
    out.push_back(there ? Number(motion.lambda[q].re) : "");
    out.push_back(there ? Number(motion.lambda[q].im) : "");
  }
  const long double span = task.times[4] - task.times[1];
  for (const FigureSource& source : figures) {
    const std::optional<StateFigures> f =
        span > 0 ? FiguresOf(source, motion, set, span) : std::nullopt;
    if (f) {
      AddFigures(*f, out);
    } else {
      out.resize(out.size() + kFigureColumns);
    }
  }
  return add(out);
}

// Part k ends at n * k / parts rounded down and part k + 1 starts one later, so the ranges neither
// overlap nor leave a gap. Seven rows in three parts give 1..2, 3..4 and 5..7. With more parts
// than rows some ranges are empty, with last one below first. The product is taken in long long
// because rows times parts can exceed int.
RowRange PartRows(int count, int part, int parts) {
  const long long n = count;
  return {static_cast<int>(n * (part - 1) / parts) + 1,
          static_cast<int>(n * part / parts)};
}

namespace {

// What a sweep reads before its first row.
struct SweepInputs {
  // Both raw texts are kept beside their parsed forms only for the hash in the journal's key.
  std::string sets_text;
  SweepSets sets;
  std::string par_text;
  ParameterSet base;
};

// The bound on a sets file: a few million rows, whose fields and values
// memory still holds many times over.
constexpr size_t kSetsFileLimit = size_t{256} << 20;
// The bound on what else a sweep reads whole (the journal, the parts to
// merge), whose lines are several times a set's.
constexpr size_t kSweepFileLimit = size_t{1} << 30;

// A sets file's own error keeps its kFormat kind and names its line; the
// file's name is added here, where it is known.
Result<SweepInputs> ReadSweepInputs(const SweepOptions& options,
                                    const fs::path& work_dir) {
  SweepInputs in;
  Result<std::string> sets_text = ReadWholeFile(options.sets, kSetsFileLimit);
  if (!sets_text.ok()) return sets_text.error();
  Result<SweepSets> sets = ParseSweepSets(*sets_text);
  if (!sets.ok()) {
    Error error = sets.error();
    error.file = options.sets.string();
    return error;
  }
  const fs::path par_path = JoinPath(work_dir, "lodex.par");
  Result<std::string> par_text = ReadWholeFile(par_path);
  if (!par_text.ok() || !LoadParameters(par_path, in.base).ok()) {
    return Error{Error::Kind::kIo, FileErrorText(FileAction::kRead, par_path),
                 par_path.string()};
  }
  in.sets_text = std::move(*sets_text);
  in.sets = std::move(*sets);
  in.par_text = std::move(*par_text);
  return in;
}

// The rows finished so far, one output line each by row number, and the
// file beside the output that keeps them across an interruption. Its first
// line is the key of the sweep it belongs to; each row after it is the
// output line behind a checksum of the key and the line, so that a row of
// another sweep, or one altered or cut, is done again.
struct Journal {
  fs::path path;
  std::string key;
  std::map<int, std::string> done;
  // The file as this sweep made it, so that it removes no other's.
  dev_t device = 0;
  ino_t inode = 0;
};

std::string RowChecksum(const std::string& key, std::string_view line) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(Fnv1a(line, Fnv1a(key))));
  return text;
}

std::string JournalLine(const std::string& key, const std::string& line) {
  return RowChecksum(key, line) + ' ' + line + '\n';
}

// The output line of a journal row that is this sweep's, with the inputs of
// its set as written, or empty.
std::string_view JournalRow(const Journal& journal, const SweepSets& sets,
                            RowRange range, size_t field_count,
                            std::string_view row) {
  constexpr size_t kChecksum = 16;
  if (row.size() <= kChecksum + 1 || row[kChecksum] != ' ') return {};
  const std::string_view line = row.substr(kChecksum + 1);
  if (row.substr(0, kChecksum) != RowChecksum(journal.key, line)) return {};
  const int n = RowNumber(line);
  if (n < range.first || n > range.last) return {};
  if (FieldCount(line) != field_count) return {};
  const std::vector<std::string>& inputs = sets.rows[n - 1].fields;
  const std::vector<std::string> fields = SplitFields(line);
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (fields[i + 1] != inputs[i]) return {};
  }
  return line;
}

// The journal of these inputs, sets file, base and part: one of other
// inputs starts anew.
Journal ReadJournal(const SweepOptions& options, const SweepInputs& in,
                    const std::string& header, RowRange range,
                    std::ostream& err) {
  Journal journal;
  journal.path = options.out;
  journal.path += ".journal";
  std::ostringstream key;
  key << "# lodex-sweep journal " << std::hex
      << Fnv1a(header, Fnv1a(in.par_text, Fnv1a(in.sets_text))) << std::dec
      << ' ' << options.part << '/' << options.parts;
  journal.key = key.str();
  // Rows that another user put there are none of this sweep's: in a shared
  // directory anyone may make a file of the journal's name.
  struct stat st {};
  if (::stat(journal.path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
    err << "lodex-sweep: the journal " << journal.path.string()
        << " is another user's; starting anew\n";
    return journal;
  }
  Result<std::string> earlier = ReadWholeFile(journal.path, kSweepFileLimit);
  if (!earlier.ok()) return journal;
  const std::vector<std::string_view> lines = SplitLines(*earlier);
  if (lines.empty() || lines[0] != journal.key) {
    err << "lodex-sweep: the journal " << journal.path.string()
        << " is of another sweep; starting anew\n";
    return journal;
  }
  const size_t field_count = FieldCount(header);
  int redone = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line =
        JournalRow(journal, in.sets, range, field_count, lines[i]);
    if (line.empty()) {
      ++redone;
    } else {
      journal.done[RowNumber(line)] = std::string(line);
    }
  }
  if (redone > 0) {
    err << "lodex-sweep: " << redone << " rows of the journal "
        << journal.path.string()
        << " are cut, altered or of another sweep; they are done again\n";
  }
  return journal;
}

// Writes the journal again with only the rows it keeps, under its key, and
// notes which file it is.
Status StartJournal(Journal& journal) {
  std::string text = journal.key + "\n";
  for (const auto& [n, line] : journal.done) {
    text += JournalLine(journal.key, line);
  }
  if (Status s = WriteFileAtomically(journal.path, text); !s.ok()) return s;
  struct stat st {};
  if (::stat(journal.path.c_str(), &st) == 0) {
    journal.device = st.st_dev;
    journal.inode = st.st_ino;
  }
  return Status{};
}

// The output's lock, OUT.csv.lock, held while the sweep runs, so that a
// second sweep of the same output is refused rather than mixing its rows
// into the journal. flock's lock ends with the process, so a killed sweep
// leaves none behind; the file itself goes at the end.
class OutputLock {
 public:
  explicit OutputLock(const fs::path& out) : path_(out) { path_ += ".lock"; }
  ~OutputLock() {
    if (fd_ < 0) return;
    SysUnlink(path_);
    ::close(fd_);
  }
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  // kIo naming the lock where another sweep holds it or it cannot be made.
  Status Take() {
    for (int tries = 0; tries < 16; ++tries) {
      const int fd =
          SysOpen(path_, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) return IoError(std::strerror(errno));
      if (SysFlock(fd, LOCK_EX | LOCK_NB, path_) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
          return IoError("another lodex-sweep writes this output");
        }
        return IoError(std::strerror(error));
      }
      // The sweep before may have removed the file between its open and
      // the lock: then the lock is on a file no one else will see.
      struct stat held {
      }, named{};
      if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        fd_ = fd;
        return Status{};
      }
      ::close(fd);
    }
    return IoError("the lock keeps being replaced");
  }

 private:
  Error IoError(const std::string& why) const {
    return Error{Error::Kind::kIo, Cp866(path_.string() + ": " + why),
                 path_.string()};
  }
  fs::path path_;
  int fd_ = -1;
};

// Removes the journal if it is still the file this sweep made, under its
// key: another sweep of the same output may have put its own in its place.
void RemoveOwnJournal(const Journal& journal) {
  struct stat st {};
  if (::stat(journal.path.c_str(), &st) != 0 || st.st_dev != journal.device ||
      st.st_ino != journal.inode) {
    return;
  }
  Result<FilePrefix> first =
      ReadFilePrefix(journal.path, journal.key.size() + 1);
  if (!first.ok() || first->bytes != journal.key + "\n") return;
  [[maybe_unused]] const Status removed = RemoveFile(journal.path);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// done includes rows from the journal, while now counts this run's alone, so the rate is not
// inflated by a resume: 30 rows in 10 s with 60 left give 3 rows/s and 20 s. The carriage return
// and the final clear-to-end code let a shorter line overwrite a longer one.
std::string ProgressLine(int done, int total, int now, int left,
                         double seconds) {
  std::string line = "\rlodex-sweep: " + std::to_string(done) + " of " +
                     std::to_string(total) + " rows";
  // Before the first row is finished the rate would be 0 and the time left a division by it.
  if (now > 0) {
    const double rate = now / std::max(seconds, 1e-9);
    line +=
        ", " + Seconds(rate) + " rows/s, " + Seconds(left / rate) + " s left";
  }
  return line + "\x1b[K";
}

struct RowsAnalysed {
  int analysed = 0;
  int jobs = 0;
};

// What the workers share. Each holds it, so that a worker left in a row by
// a stop outlives the sweep's call; once `abandoned`, it journals nothing
// and takes no other row.
struct WorkerPool {
  WorkerPool(const SweepOptions& options, std::shared_ptr<const SweepInputs> in,
             Journal& journal)
      : options(options), in(std::move(in)), journal(journal) {}
  const SweepOptions options;
  const std::shared_ptr<const SweepInputs> in;
  std::vector<int> todo;
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::condition_variable changed;
  // Under `lock`:
  Journal& journal;  // only until `abandoned`
  int finished = 0;
  int running = 0;
  bool abandoned = false;
  std::optional<Error> error;
};

void RunWorker(const std::shared_ptr<WorkerPool>& pool) {
  std::unique_lock<std::mutex> guard(pool->lock);
  auto stopping = [&] {
    return pool->abandoned || pool->error ||
           (pool->options.stop && pool->options.stop->load());
  };
  while (!stopping()) {
    const size_t i = pool->next++;
    if (i >= pool->todo.size()) break;
    const int n = pool->todo[i];
    guard.unlock();
    if (pool->options.before_row) pool->options.before_row(n);
    Result<std::string> line = Error{};
    try {
      line = AnalyseRow(n, pool->in->sets.rows[n - 1], pool->in->sets.names,
                        pool->in->base, pool->options.figures);
    } catch (const std::bad_alloc&) {
      line = Error{Error::Kind::kIo,
                   Cp866("строка " + std::to_string(n) + ": не хватает памяти"),
                   ""};
    }
    guard.lock();
    if (pool->abandoned) break;
    if (!line.ok()) {
      if (!pool->error) pool->error = line.error();
      break;
    }
    Journal& journal = pool->journal;
    if (Status s = AppendToFile(journal.path, JournalLine(journal.key, *line));
        !s.ok()) {
      if (!pool->error) pool->error = s.error();
      break;
    }
    journal.done[n] = std::move(*line);
    ++pool->finished;
    pool->changed.notify_all();
  }
  --pool->running;
  pool->changed.notify_all();
}

// Analyses the rows the journal does not hold on `options.jobs` workers,
// appending each finished row to the journal, until all are done, a stop
// is asked for or the journal fails. A stop leaves the rows under way:
// their workers end on their own, journaling nothing.
Result<RowsAnalysed> AnalyseRows(const SweepOptions& options,
                                 std::shared_ptr<const SweepInputs> in,
                                 RowRange range, Journal& journal,
                                 std::chrono::steady_clock::time_point start) {
  auto pool = std::make_shared<WorkerPool>(options, in, journal);
  for (int n = range.first; n <= range.last; ++n) {
    if (!journal.done.count(n)) pool->todo.push_back(n);
  }
  const int todo = static_cast<int>(pool->todo.size());
  const int jobs = std::max(1, std::min<int>(options.jobs, todo));
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(pool->lock);
    pool->running = todo > 0 ? jobs : 0;
  }
  for (int j = 0; j < jobs && todo > 0; ++j) {
    threads.emplace_back(RunWorker, pool);
  }

  const int total = range.last - range.first + 1;
  const int resumed = total - todo;
  // The signal handler only sets the flag, so it is looked at often.
  constexpr auto kLookAtStop = std::chrono::milliseconds(50);
  constexpr double kProgressSeconds = 0.2;
  double progress_at = 0;
  std::unique_lock<std::mutex> guard(pool->lock);
  while (pool->running > 0) {
    if (options.stop && options.stop->load()) {
      pool->abandoned = true;
      break;
    }
    pool->changed.wait_for(guard, kLookAtStop);
    if (options.progress && SecondsSince(start) >= progress_at) {
      progress_at = SecondsSince(start) + kProgressSeconds;
      options.progress(ProgressLine(resumed + pool->finished, total,
                                    pool->finished, todo - pool->finished,
                                    SecondsSince(start)));
    }
  }
  const bool abandoned = pool->abandoned;
  const std::optional<Error> error = pool->error;
  const int finished = pool->finished;
  guard.unlock();
  for (std::thread& t : threads) {
    if (abandoned) {
      t.detach();
    } else {
      t.join();
    }
  }
  if (options.progress) options.progress("\r\x1b[K");
  if (error) return *error;
  return RowsAnalysed{finished, jobs};
}

int RunSweepOrFail(const SweepOptions& options, const fs::path& work_dir,
                   std::ostream& err) {
  auto fail = [&](const Error& error) {
    err << "lodex-sweep: ";
    if (error.kind == Error::Kind::kFormat) {
      err << error.file << ':' << error.line << ": ";
    }
    err << Cp866ToUtf8(error.message) << '\n';
    return kSweepFailed;
  };
  // Scratch directories that killed commands (and sweeps before rows ran
  // in memory) left behind.
  RemoveStaleScratchDirs(TemporaryDirectory());
  Result<SweepInputs> read = ReadSweepInputs(options, work_dir);
  if (!read.ok()) return fail(read.error());
  const auto in = std::make_shared<const SweepInputs>(std::move(*read));

  OutputLock lock(options.out);
  if (Status s = lock.Take(); !s.ok()) return fail(s.error());
  const int count = static_cast<int>(in->sets.rows.size());
  const RowRange range = PartRows(count, options.part, options.parts);
  const std::string header = SweepHeader(in->sets.names, options.figures);
  Journal journal = ReadJournal(options, *in, header, range, err);
  if (Status s = StartJournal(journal); !s.ok()) return fail(s.error());
  const int resumed = static_cast<int>(journal.done.size());
  if (resumed > 0) {
    err << "lodex-sweep: resuming, " << resumed << " rows done before\n";
  }

  const auto start = std::chrono::steady_clock::now();
  Result<RowsAnalysed> rows = AnalyseRows(options, in, range, journal, start);
  if (!rows.ok()) {
    const int code = fail(rows.error());
    err << "lodex-sweep: " << journal.done.size() << " of "
        << range.last - range.first + 1
        << " rows done; the same command resumes\n";
    return code;
  }
  const int total = range.last - range.first + 1;
  if (static_cast<int>(journal.done.size()) < total) {
    err << "lodex-sweep: interrupted, " << journal.done.size() << " of "
        << total << " rows done; the same command resumes\n";
    return kSweepInterrupted;
  }
  std::string text = header + "\n";
  for (const auto& [n, line] : journal.done) text += line + "\n";
  if (Status s = WriteFileAtomically(options.out, text); !s.ok()) {
    return fail(s.error());
  }
  // The output is whole already; a journal left behind only costs its room.
  RemoveOwnJournal(journal);
  const double seconds = SecondsSince(start);
  err << "lodex-sweep: " << total << " rows (" << rows->analysed
      << " analysed, " << resumed << " from the journal) in "
      << Seconds(seconds) << " s, "
      << Seconds(rows->analysed / std::max(seconds, 1e-9)) << " rows/s with "
      << rows->jobs << " jobs: " << options.out.string() << '\n';
  return kSweepComplete;
}

}  // namespace

int RunSweep(const SweepOptions& options, const fs::path& work_dir,
             std::ostream& err) {
  try {
    return RunSweepOrFail(options, work_dir, err);
  } catch (const std::bad_alloc&) {
    err << "lodex-sweep: out of memory for the sets of "
        << options.sets.string() << "; split them with --part\n";
    return kSweepFailed;
  }
}

namespace {

int MergePartsOrFail(const fs::path& out, const std::vector<fs::path>& parts,
                     std::ostream& err) {
  auto fail = [&](const std::string& utf8) {
    err << "lodex-sweep merge: " << utf8 << '\n';
    return kSweepFailed;
  };
  std::optional<std::string> header;
  std::map<int, std::string> rows;
  for (const fs::path& part : parts) {
    Result<std::string> text = ReadWholeFile(part, kSweepFileLimit);
    if (!text.ok()) return fail(Cp866ToUtf8(text.error().message));
    const std::vector<std::string_view> lines = SplitLines(*text);
    if (lines.empty()) return fail(part.string() + ": empty");
    if (header && *header != lines[0]) {
      return fail(part.string() + ": its header differs from the first part's");
    }
    header = std::string(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
      const int n = RowNumber(lines[i]);
      if (n == 0) {
        return fail(part.string() + ":" + std::to_string(i + 1) +
                    ": not a row of lodex-sweep");
      }
      if (!rows.emplace(n, std::string(lines[i])).second) {
        return fail(part.string() + ": row " + std::to_string(n) +
                    " is in another part too");
      }
    }
  }
  if (!header) return fail("no parts");
  int expected = 1;
  for (const auto& [n, line] : rows) {
    if (n != expected) {
      return fail("rows " + std::to_string(expected) + " to " +
                  std::to_string(n - 1) + " are in no part");
    }
    ++expected;
  }
  std::string text = *header + "\n";
  for (const auto& [n, line] : rows) text += line + "\n";
  if (Status s = WriteFileAtomically(out, text); !s.ok()) {
    return fail(Cp866ToUtf8(s.error().message));
  }
  err << "lodex-sweep merge: " << rows.size() << " rows from " << parts.size()
      << " parts: " << out.string() << '\n';
  return kSweepComplete;
}

}  // namespace

int MergeSweepParts(const fs::path& out, const std::vector<fs::path>& parts,
                    std::ostream& err) {
  try {
    return MergePartsOrFail(out, parts, err);
  } catch (const std::bad_alloc&) {
    err << "lodex-sweep merge: out of memory for the parts\n";
    return kSweepFailed;
  }
}

}  // namespace lodex
