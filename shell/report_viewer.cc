#include "shell/report_viewer.h"

#include <string>

#include "common/cp866.h"
#include "common/file_io.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

void ShowPage(Console& con, const std::vector<std::string>& lines, int top) {
  for (int row = 1; row <= kReportPageRows; ++row) {
    const int n = top + row - 1;  // 1-based report line
    if (n > static_cast<int>(lines.size())) break;
    con.GotoXY(1, row);
    con.Write(lines[n - 1]);
  }
}

void PaintFrame(ShellState& state) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  WriteAt(con, l.MsgCol, l.MsgRow - 3, l.BrightColor, l.PanelBack,
          Cp866("ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS"));
  // The help row is cleared in its own window first, so the whole row is
  // HelpBack without writing into the screen's last cell.
  con.SetWindow(1, 25, kScreenColumns, 25);
  con.SetTextBackground(l.HelpBack);
  con.ClearWindow();
  struct Piece {
    std::string text;  // CP866
    bool key;          // a key name, in BrightColor
  };
  const Piece pieces[] = {
      {Cp866(" Используйте"), false},
      {" <ArrowUp>", true},
      {Cp866(" и"), false},
      {" <ArrowDn>", true},
      {Cp866(" для работы с таблицами ") + std::string(18, ' '), false},
  };
  for (const Piece& piece : pieces) {
    con.SetTextColor(piece.key ? l.BrightColor : l.HelpColor);
    con.Write(piece.text);
  }
  con.SetWindow(1, 1, kScreenColumns, 25);
  WriteAt(con, l.MsgCol, l.MsgRow + 17, l.BrightColor, l.PanelBack, "<Esc> ");
  WriteAt(con, l.MsgCol + 6, l.MsgRow + 17, 0, l.PanelBack, Cp866("- Выход"));
}

}  // namespace

std::vector<std::string> SplitReportLines(std::string_view content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    const size_t next =
        end == std::string_view::npos ? content.size() : end + 1;
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, kReportLineWidth));
    start = next;
  }
  return lines;
}

Status ShowReport(ShellState& state) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  con.SetWindow(1, 1, kScreenColumns, 25);
  con.SetTextBackground(l.PanelBack);
  con.ClearWindow();

  Result<std::string> content = ReadWholeFile(state.paths.report_file);
  if (!content.ok()) {
    con.WriteLine(Cp866("Ошибка чтения файла ") +
                  Cp866(state.paths.report_file.string()));
    con.WaitForKey();
    return Status::Ok();
  }
  PaintFrame(state);
  state.ReportLines = SplitReportLines(*content);
  const int n = static_cast<int>(state.ReportLines.size());

  con.SetWindow(l.MsgCol, l.MsgRow - 1, l.MsgCol + kReportLineWidth,
                l.MsgRow + kReportPageRows - 2);
  con.SetTextColor(l.HelpColor);
  con.SetTextBackground(l.HelpBack);
  con.ClearWindow();
  int top = 1;
  ShowPage(con, state.ReportLines, top);
  while (true) {
    const int key = con.ReadKey();
    if (key == kKeyEsc) break;
    if (key != kKeyExtended) continue;
    const int code = con.ReadKey();
    const int previous = top;
    if (code == kExtDown && top <= n - kReportPageRows) ++top;
    if (code == kExtUp && top >= 2) --top;
    if (top != previous) {
      con.ClearWindow();
      ShowPage(con, state.ReportLines, top);
    }
  }
  state.ReportLines.clear();
  return Status::Ok();
}

}  // namespace lodex
