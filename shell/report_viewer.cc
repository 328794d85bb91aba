#include "shell/report_viewer.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/cp866.h"
#include "common/file_io.h"
#include "toolkit/key_help.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

// Where the view stands: the report line in the window's first row
// (1-based) and the first column shown (0-based shift).
struct View {
  int top = 1;
  int left = 0;
  bool operator==(const View&) const = default;
};

std::string ShowableLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    const auto ch = static_cast<unsigned char>(c);
    if (ch == '\t') {
      out.append(kReportShiftStep - out.size() % kReportShiftStep, ' ');
    } else {
      out += ch < 32 || ch == 127 ? ' ' : c;
    }
  }
  return out;
}

// The report rows of the page into the text window (the current one),
// which is cleared first.
void ShowPage(Console& con, const std::vector<std::string>& lines, View view) {
  con.ClearWindow();
  const int page_rows = ReportPageRows(con.Rows());
  for (int row = 1; row <= page_rows; ++row) {
    const size_t n = static_cast<size_t>(view.top + row - 1);  // 1-based
    if (n > lines.size()) break;
    const std::string& line = lines[n - 1];
    if (line.size() <= static_cast<size_t>(view.left)) continue;
    con.GotoXY(1, row);
    con.Write(std::string_view(line).substr(view.left, kReportLineWidth));
  }
}

// Paints outside the text window (the current one) in the whole screen's
// window, since the text window would scroll at its last cell, then makes
// the text window current again in its own colours.
template <typename Paint>
void OnWholeScreen(ShellState& state, Paint paint) {
  Console& con = state.console;
  const Window text_window = con.CurrentWindow();
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
  paint();
  con.SetWindow(text_window.left, text_window.top, text_window.right,
                text_window.bottom);
  con.SetTextColor(state.layout.HelpColor);
  con.SetTextBackground(state.layout.HelpBack);
}

// What stands around the window and changes with the view: the marks of the
// lines that go on to the right, in the window's last column, and the
// position below the window.
void ShowMarksAndPosition(ShellState& state,
                          const std::vector<std::string>& lines, View view) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  const int page_rows = ReportPageRows(con.Rows());
  OnWholeScreen(state, [&] {
    const int mark_col = l.MsgCol + kReportLineWidth;
    for (int row = 1; row <= page_rows; ++row) {
      const size_t n = static_cast<size_t>(view.top + row - 1);
      const bool more = n <= lines.size() &&
                        lines[n - 1].size() >
                            static_cast<size_t>(view.left + kReportLineWidth);
      WriteAt(con, mark_col, l.MsgRow - 2 + row, l.BrightColor, l.HelpBack,
              std::string(1, more ? kReportMoreMark : ' '));
    }
    const int n = static_cast<int>(lines.size());
    const std::string position =
        ReportPosition(n == 0 ? 0 : view.top, n, view.left);
    const int row = l.MsgRow + page_rows - 1;
    WriteAt(con, l.MsgCol, row, l.BrightColor, l.PanelBack,
            std::string(kReportLineWidth + 1, ' '));
    WriteAt(con, mark_col + 1 - static_cast<int>(position.size()), row,
            l.BrightColor, l.PanelBack, position);
  });
}

// The page of the view and what stands around it.
void ShowView(ShellState& state, View view) {
  ShowPage(state.console, state.ReportLines, view);
  ShowMarksAndPosition(state, state.ReportLines, view);
}

// The view after one key (an extended code when `extended`), kept within the
// report: the last page has line n in the window's last row, and the widest
// shift puts the longest line's end in the window's last text column.
View Move(View view, int key, bool extended, int n, int longest,
          int page_rows) {
  const int last_top = std::max(1, n - (page_rows - 1));
  const int last_left = std::max(0, longest - kReportLineWidth);
  if (extended) {
    switch (key) {
      case kExtDown:
        if (view.top <= n - page_rows) ++view.top;
        break;
      case kExtUp:
        if (view.top >= 2) --view.top;
        break;
      case kExtPageDown:
        view.top = std::min(last_top, view.top + page_rows);
        break;
      case kExtPageUp:
        view.top = std::max(1, view.top - page_rows);
        break;
      case kExtCtrlHome:
        view.top = 1;
        break;
      case kExtCtrlEnd:
        view.top = last_top;
        break;
      case kExtRight:
        view.left = std::min(last_left, view.left + kReportShiftStep);
        break;
      case kExtLeft:
        view.left = std::max(0, view.left - kReportShiftStep);
        break;
      case kExtHome:
        view.left = 0;
        break;
      case kExtEnd:
        view.left = last_left;
        break;
      default:
        break;
    }
  } else if (key == 'g') {
    view.top = 1;
  } else if (key == 'G') {
    view.top = last_top;
  }
  return view;
}

// The title of what the window shows, padded so that either title covers
// the other.
void PaintTitle(ShellState& state, bool figures) {
  std::string title =
      Cp866(figures ? "ПОКАЗАТЕЛИ КАЧЕСТВА ИЗ ФАЙЛА LODEX.FIG"
                    : "ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS");
  title.resize(kReportLineWidth, ' ');
  WriteAt(state.console, state.layout.MsgCol, state.layout.MsgRow - 3,
          state.layout.BrightColor, state.layout.PanelBack, title);
}

void PaintFrame(ShellState& state) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  PaintTitle(state, false);
  // The help row is cleared in its own window first, so the whole row is
  // HelpBack without writing into the screen's last cell.
  const int rows = con.Rows();
  const int hint_row = l.MsgRow + ReportPageRows(rows);
  con.SetWindow(1, rows, kScreenColumns, rows);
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
  con.SetWindow(1, 1, kScreenColumns, rows);
  WriteAt(con, l.MsgCol, hint_row, l.BrightColor, l.PanelBack, "<Esc> ");
  WriteAt(con, l.MsgCol + 6, hint_row, l.HintColor, l.PanelBack,
          Cp866("- Выход"));
  WriteAt(con, l.MsgCol + 20, hint_row, l.BrightColor, l.PanelBack, "<F3> ");
  WriteAt(con, l.MsgCol + 25, hint_row, l.HintColor, l.PanelBack,
          Cp866("- Показатели качества / результаты"));
}

// The lines of a file for the window, and the length of the longest.
struct Shown {
  std::vector<std::string> lines;
  int longest = 0;
};

Result<Shown> LoadLines(const std::filesystem::path& path) {
  // The report grows by a few sections with every phased run; far beyond
  // what a session makes, the rest is not shown, and a FIFO or a device in
  // its place is not read at all.
  constexpr size_t kReportLimit = 16 << 20;
  Result<FilePrefix> content = ReadFilePrefix(path, kReportLimit);
  if (!content.ok()) return content.error();
  Shown shown;
  std::string_view text = content->bytes;
  if (content->cut) text = text.substr(0, text.rfind('\n') + 1);
  shown.lines = SplitReportLines(text);
  for (const std::string& line : shown.lines)
    shown.longest = std::max(shown.longest, static_cast<int>(line.size()));
  return shown;
}

}  // namespace

std::vector<std::string> SplitReportLines(std::string_view content) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(content)) {
    lines.push_back(ShowableLine(line));
  }
  return lines;
}

int ReportPageRows(int screen_rows) {
  // The title, a blank row and the row above the window, the position row,
  // the Esc hint, a blank row and the help row take 8 rows.
  return std::max(1, screen_rows - 8);
}

std::string ReportPosition(int top, int n, int left) {
  std::string text = Cp866("строка ") + std::to_string(top) + Cp866(" из ") +
                     std::to_string(n);
  if (left > 0) text += Cp866(", столбец ") + std::to_string(left + 1);
  return text;
}

namespace {

constexpr KeyHint kViewerKeys[] = {
    {"Вверх, Вниз", "на строку"},
    {"PgUp, PgDn", "на страницу"},
    {"Ctrl-Home, g", "первая страница"},
    {"Ctrl-End, G", "последняя страница"},
    {"Влево, Вправо", "сдвиг на 8 столбцов"},
    {"Home, End", "начало строк, конец самой длинной"},
    {"F3", "показатели качества lodex.fig / отчет"},
    {"Esc", "назад в главное меню"},
    {"F1", "эта справка"},
};

// The viewer while it runs: the view on ReportLines, and the other of the
// two texts, which F3 turns to.
struct Viewer {
  View view;
  int longest = 0;  // of ReportLines
  Shown other;
  bool figures = false;  // ReportLines holds the quality figures
};

void ClearScreen(ShellState& state) {
  Console& con = state.console;
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
  con.SetTextBackground(state.layout.PanelBack);
  con.ClearWindow();
}

// No report yet is no error: it is what the first analysis writes. True
// when that is so, after telling it and waiting for a key.
bool TellNoReportYet(ShellState& state) {
  std::error_code absent;
  if (std::filesystem::exists(state.paths.report_file, absent) || absent) {
    return false;
  }
  Console& con = state.console;
  con.SetTextColor(state.layout.BrightColor);
  con.WriteLine(Cp866("Анализа еще не было: отчета lodex.ans нет."));
  con.WriteLine(
      Cp866("Выполните АНАЛИЗ СИСТЕМЫ в главном меню, затем "
            "ПРОСМОТР РЕЗУЛЬТАТОВ."));
  con.WriteLine(Cp866("Нажмите любую клавишу."));
  if (con.ReadKey() == kKeyExtended) con.ReadKey();
  return true;
}

// The quality figures that lodex1 writes beside the report; without the
// file, the window says so.
Shown LoadFigures(const std::filesystem::path& report_file) {
  const std::filesystem::path figures_path =
      JoinPath(report_file.parent_path(), "lodex.fig");
  Result<Shown> loaded = LoadLines(figures_path);
  const std::string missing = FileErrorText(FileAction::kRead, figures_path);
  return loaded.ok() ? std::move(*loaded)
                     : Shown{{missing}, static_cast<int>(missing.size())};
}

void OpenTextWindow(ShellState& state) {
  Console& con = state.console;
  const ScreenLayout& l = state.layout;
  con.SetWindow(l.MsgCol, l.MsgRow - 1, l.MsgCol + kReportLineWidth,
                l.MsgRow + ReportPageRows(con.Rows()) - 2);
  con.SetTextColor(l.HelpColor);
  con.SetTextBackground(l.HelpBack);
}

// F3: the other text from its first line, under its own title.
void TurnTexts(ShellState& state, Viewer& viewer) {
  std::swap(state.ReportLines, viewer.other.lines);
  std::swap(viewer.longest, viewer.other.longest);
  viewer.figures = !viewer.figures;
  viewer.view = View{};
  OnWholeScreen(state, [&] { PaintTitle(state, viewer.figures); });
  ShowView(state, viewer.view);
}

// The whole screen anew for the terminal's rows now: the frame, the title
// of the text shown, and the view, kept within the report for the page's
// new height.
void Repaint(ShellState& state, Viewer& viewer) {
  ClearScreen(state);
  PaintFrame(state);
  PaintTitle(state, viewer.figures);
  OpenTextWindow(state);
  const int n = static_cast<int>(state.ReportLines.size());
  const int page_rows = ReportPageRows(state.console.Rows());
  viewer.view.top = std::max(1, std::min(viewer.view.top, n - (page_rows - 1)));
  ShowView(state, viewer.view);
}

// The keys until Esc.
void Browse(ShellState& state, Viewer& viewer) {
  Console& con = state.console;
  const ResizeKeysOn resize_keys(con);
  ShowView(state, viewer.view);
  while (true) {
    int key = con.ReadKey();
    if (key == kKeyEsc) break;
    const bool extended = key == kKeyExtended;
    if (extended) key = con.ReadKey();
    if (extended && key == kExtResize) {
      Repaint(state, viewer);
      continue;
    }
    if (extended && key == kExtF1) {
      ShowKeyHelp(con, state.layout, "Просмотр результатов", kViewerKeys);
      continue;
    }
    if (extended && key == kExtF3) {
      TurnTexts(state, viewer);
      continue;
    }
    const int n = static_cast<int>(state.ReportLines.size());
    const View moved = Move(viewer.view, key, extended, n, viewer.longest,
                            ReportPageRows(con.Rows()));
    if (moved == viewer.view) continue;
    viewer.view = moved;
    ShowView(state, viewer.view);
  }
}

}  // namespace

void ShowReport(ShellState& state) {
  ClearScreen(state);
  if (TellNoReportYet(state)) return;
  Result<Shown> report = LoadLines(state.paths.report_file);
  if (!report.ok()) {
    state.console.WriteLine(report.error().message);
    state.console.WaitForKey();
    return;
  }
  PaintFrame(state);
  state.ReportLines = std::move(report->lines);
  Viewer viewer;
  viewer.longest = report->longest;
  viewer.other = LoadFigures(state.paths.report_file);
  OpenTextWindow(state);
  Browse(state, viewer);
  state.ReportLines.clear();
}

}  // namespace lodex
