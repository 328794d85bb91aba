/*
 * Builds the viewer's format files as text in memory and leaves writing them to the caller. The
 * column file and the caption file have to agree on the numbering: the time is column 1, so curve
 * i is column i + 1.
 */
#include "motion/format_files.h"

#include "common/file_io.h"
#include "common/number_format.h"

namespace lodex {
namespace {

constexpr int kColumnStep = 21;

std::string CaptionFileStart() {
  std::string content;
  AppendFileLine(content, "        t ..........  1");
  return content;
}

}  // namespace

std::string ColumnFormatFile(int columns) {
  std::string content;
  for (int i = 1; i <= columns; ++i) {
    std::string position = FormatInt((i - 1) * kColumnStep + 1);
    // Padding keeps the lines equally long for positions up to 999; column 2 gives " 22" and
    // column 9 gives "169".
    if (position.size() < 3) position.insert(0, 3 - position.size(), ' ');
    AppendFileLine(content, " (" + position + "X,   G    19.10)");
  }
  return content;
}

std::string StateCaptionFile(int n) {
  std::string content = CaptionFileStart();
  for (int i = 1; i <= n; ++i) {
    AppendFileLine(content, "   X(" + FormatInt(i) + ")   ..........  " +
                                FormatInt(i + 1));
  }
  return content;
}

std::string CurveCaptionFile(std::span<const std::string> captions) {
  std::string content = CaptionFileStart();
  // The index starts at 0, hence + 2: the first caption gets column 2.
  for (size_t i = 0; i < captions.size(); ++i) {
    AppendFileLine(content, "  " + captions[i] + " ..........  " +
                                FormatInt(static_cast<long long>(i) + 2));
  }
  return content;
}

}  // namespace lodex
