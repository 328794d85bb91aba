#include "viewer/graph_table.h"

#include <optional>
#include <vector>

#include "common/cp866.h"
#include "common/value_reader.h"

namespace lodex {
namespace {

constexpr char kCtrlZ = '\x1A';

// The table's tokens: runs of characters above the blank. The first
// character of a line never belongs to one, since the shell starts each
// line of its tables with a blank.
std::vector<std::string_view> SplitTokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 1;
  while (i < line.size()) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32) ++i;
    const size_t start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 32) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// Hands out the file's lines, each cut to kLineLength, until the end of the
// file or a Ctrl-Z.
class LineSource {
 public:
  explicit LineSource(std::string_view content)
      : content_(content.substr(0, content.find(kCtrlZ))) {}
  bool AtEnd() const { return pos_ >= content_.size(); }
  std::string_view Next() {
    const size_t end = std::min(content_.find('\n', pos_), content_.size());
    std::string_view line = content_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line.substr(0, kLineLength);
  }

 private:
  std::string_view content_;
  size_t pos_ = 0;
};

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

Error NotANumber(int token, int line) {
  return Error{Error::Kind::kFormat,
               Cp866("Ошибка чтения файла lodex1.tab n=") +
                   std::to_string(token) + "\nNpoint=" + std::to_string(line) +
                   "\n",
               "lodex1.tab", 0};
}

Error TooFewPoints(int count) {
  return Error{Error::Kind::kRange,
               Cp866("Ошибка формирования файла lodex1.tab\n"
                     "Количество точек графиков =") +
                   std::to_string(count) + "\n",
               "lodex1.tab", 0};
}

std::optional<Real48> ToReal48(std::string_view token) {
  const std::optional<long double> v = ParseReal(token);
  if (!v || !Real48::Fits(*v)) return std::nullopt;
  return Real48(*v);
}

}  // namespace

Result<GraphTable> ReadGraphTable(std::string_view content) {
  GraphTable t;
  LineSource lines(content);

  const std::vector<std::string_view> names = SplitTokens(lines.Next());
  if (!names.empty()) t.NamX = std::string(names[0].substr(0, kTimeNameLength));
  t.nGR = std::min(static_cast<int>(names.size()) - 1, kMaxCurves);
  if (t.nGR < 0) t.nGR = 0;
  for (int i = 1; i <= t.nGR; ++i) {
    t.NamY[i] = std::string(names[i].substr(0, kCurveNameLength));
  }

  // The error teta wins wherever it stands; among alpha_o curves the last.
  for (int i = 1; i <= t.nGR; ++i) {
    if (Contains(t.NamY[i], "teta")) {
      t.NDelt = i;
      break;
    }
    if (Contains(t.NamY[i], "alpha_o")) t.NDelt = i + 10;
  }

  t.MaxY = 0;
  t.MinY = 1e9L;
  t.MaxYT = 0;
  size_t last_token_count = 0;
  while (!lines.AtEnd() && t.Npoint < kMaxPoints) {
    const std::vector<std::string_view> tokens = SplitTokens(lines.Next());
    if (tokens.empty()) continue;
    ++t.Npoint;
    last_token_count = tokens.size();
    const size_t used = std::min(tokens.size(), size_t{kMaxCurves} + 1);
    for (size_t n = 1; n <= used; ++n) {
      const std::optional<Real48> v = ToReal48(tokens[n - 1]);
      if (!v) return NotANumber(static_cast<int>(n), t.Npoint);
      if (n == 1) {
        t.ArrX[t.Npoint] = *v;
        continue;
      }
      t.ArrY[n - 1][t.Npoint] = *v;
      if (*v > t.MaxY) {
        t.MaxY = *v;
        t.MaxYT = t.ArrX[t.Npoint];
      }
      if (*v < t.MinY) t.MinY = *v;
    }
  }
  if (t.Npoint > 0 && last_token_count < static_cast<size_t>(t.nGR) + 1) {
    t.nGR = static_cast<int>(last_token_count) - 1;
  }
  if (t.Npoint < 2) return TooFewPoints(t.Npoint);
  return t;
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
      tdelt = 0;
      inside = false;
    }
  }
  return tdelt;
}

std::string UnreadableTableMessage(std::string_view reason) {
  return Cp866("Ошибка чтения файла lodex1.tab") + "\n" + std::string(reason) +
         "\n";
}

}  // namespace lodex
