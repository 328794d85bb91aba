#include "entry/equation_entry.h"

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/task_file.h"
#include "common/value_reader.h"
#include "entry/entry_screen.h"
#include "toolkit/key_help.h"
#include "toolkit/painters.h"

namespace lodex {
namespace {

constexpr int kMinOrder = 2;
constexpr int kMessageRow = 24;  // rows 24-25 hold nothing else
constexpr int kNoteRow = 24;     // a refused value's note
constexpr int kKeysRow = 25;     // the keys of the screen

struct Area {
  int left, top, right, bottom;
};
constexpr Area kOrderBox{5, 2, 75, 4};
constexpr Area kMatrixArea{5, 7, 35, 23};
constexpr Area kTimesArea{40, 7, 70, 11};
constexpr Area kInitialArea{40, 14, 70, 23};

constexpr std::string_view kTimePrompts[] = {
    "время начальное   t_0=", "время разгона     t_r=",
    "время торможения  t_t=", "время конечное    t_k="};

void Open(Console& con, const Area& a, int back) {
  con.SetWindow(a.left, a.top, a.right, a.bottom);
  con.SetTextBackground(back);
  con.ClearWindow();
}

void DrawScreen(Console& con, const ScreenLayout& layout) {
  con.SetWindow(1, 1, kScreenColumns, 25);
  con.SetTextBackground(layout.EntryBack);
  con.SetTextColor(layout.EntryColor);
  con.ClearWindow();
  // Each heading's second row is the first row of the entry area below it.
  struct Heading {
    Area area;
    std::string_view text;
  };
  constexpr Heading kHeadings[] = {
      {{40, 13, 70, 14}, "НАЧАЛЬНЫЕ УСЛОВИЯ"},
      {{5, 6, 35, 7}, "КОЭФФИЦИЕНТЫ МАТРИЦЫ A"},
      {{40, 6, 70, 7}, "ВРЕМЯ РАБОТЫ"},
  };
  for (const Heading& h : kHeadings) {
    Open(con, h.area, layout.EntryAreaBack);
    con.WriteLine(Cp866(h.text));
  }
}

// The values as tokens of typed lines: blanks and line ends before a token
// are skipped, a new line is read when the current one is used up.
class TypedTokens {
 public:
  explicit TypedTokens(Console& con) : con_(con) {}

  // The next token, or nullopt when escape_leaves and the user pressed Esc
  // on an empty line.
  std::optional<std::string> Next(bool escape_leaves) {
    for (;;) {
      while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
      if (pos_ < line_.size()) {
        const size_t start = pos_;
        while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
        return line_.substr(start, pos_ - start);
      }
      std::optional<std::string> line =
          escape_leaves ? con_.ReadLineOrEscape() : con_.ReadLine();
      if (!line) return std::nullopt;
      line_ = std::move(*line);
      pos_ = 0;
    }
  }
  void DropRestOfLine() {
    line_.clear();
    pos_ = 0;
  }

 private:
  static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

  Console& con_;
  std::string line_;
  size_t pos_ = 0;
};

// An integer token: an optional sign and decimal digits, of any length; a
// value beyond the int range is held at its end, which is out of range for
// an order all the same.
std::optional<int> IntegerToken(std::string_view t) {
  size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  const bool negative = t[0] == '-';
  long long value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    if (value <= INT_MAX) value = value * 10 + (t[i] - '0');
  }
  if (value > INT_MAX)
    value = negative ? -static_cast<long long>(INT_MAX) - 1 : INT_MAX;
  return static_cast<int>(negative ? -value : value);
}

// Reads real tokens until one is a number that `refuse` (when given) does
// not refuse; nullopt when the user leaves. A refused token is told on the
// note row, the rest of its line is dropped, and the value is asked again:
// under a typed answer the prompt is written anew on the row that its Enter
// opened.
std::optional<long double> ReadValue(
    ShellState& state, TypedTokens& tokens, bool drop_rest,
    std::string_view prompt,
    const std::function<std::string(long double)>& refuse = {}) {
  Console& con = state.console;
  for (;;) {
    std::optional<std::string> token = tokens.Next(true);
    if (!token) return std::nullopt;
    std::optional<long double> v = ParseTypedReal(*token);
    std::string note = v ? (refuse ? refuse(*v) : "") : NotANumberNote(*token);
    if (note.empty()) {
      ClearEntryNote(con, kNoteRow, state.layout.EntryBack);
      if (drop_rest) tokens.DropRestOfLine();
      return v;
    }
    ShowEntryNote(con, state.layout, kNoteRow, note);
    tokens.DropRestOfLine();
    if (con.WhereX() == 1) con.Write(prompt);
  }
}

constexpr std::string_view kEntryTitle = "Ввод уравнений";
constexpr KeyHint kEntryKeys[] = {
    {"любая клавиша", "начать ввод порядка N (она не вводится)"},
    {"Enter", "конец значения, следующее значение"},
    {"Backspace", "стереть последний знак"},
    {"Esc", "стереть набранное; на пустой строке -"},
    {"", "выход без записи"},
    {"", "Десятичная запятая читается как точка;"},
    {"", "значения можно разделять пробелами."},
    {"F1", "эта справка"},
};

// The order box's first row, right of its title: what the box waits for.
void ShowOrderHint(Console& con, std::string_view hint) {
  const int x = con.WhereX(), y = con.WhereY();
  con.GotoXY(40, 1);
  con.Write(Cp866(hint));
  con.GotoXY(x, y);
}

// Reads N at the order box; nullopt when the user leaves with Esc.
std::optional<int> ReadOrder(ShellState& state, TypedTokens& tokens) {
  Console& con = state.console;
  bool clear_box = true;
  for (;;) {
    if (clear_box) {
      Open(con, kOrderBox, state.layout.OrderBoxBack);
      con.WriteLine(Cp866(" ПОРЯДОК СИСТЕМЫ - N  (2 <= N <= 12)"));
      con.Write(" N = ");
    }
    // The first key only wakes the prompt: it is taken and not shown, so
    // the box says so until it comes.
    ShowOrderHint(con, "(нажмите любую клавишу)  ");
    const int key = con.ReadKey();
    if (key == kKeyEsc) return std::nullopt;
    if (key == kKeyExtended && con.ReadKey() == kExtF1) {
      ShowKeyHelp(con, state.layout, kEntryTitle, kEntryKeys);
      clear_box = false;
      continue;
    }
    ShowOrderHint(con, "(введите N, затем Enter) ");
    const std::string token = tokens.Next(false).value_or(std::string());
    const std::optional<int> n = IntegerToken(token);
    if (!n) {
      ShowEntryNote(con, state.layout, kNoteRow,
                    Cp866(" Не целое число: ") + token.substr(0, 20) +
                        Cp866(" - нужно целое N от 2 до 12"));
      tokens.DropRestOfLine();
      clear_box = false;
      continue;
    }
    state.SystemOrder = *n;
    if (*n >= kMinOrder && *n <= kMaxOrder) {
      ClearEntryNote(con, kNoteRow, state.layout.EntryBack);
      return n;
    }
    ShowEntryNote(con, state.layout, kNoteRow,
                  Cp866(" N = ") + token.substr(0, 20) +
                      Cp866(" вне пределов: нужно 2 <= N <= 12"));
    tokens.DropRestOfLine();
    clear_box = true;
  }
}

// The rule of the times, told when a time comes before the one above it.
std::string TimesOrderNote(int k, long double v, long double before) {
  constexpr std::string_view kNames[] = {"", "t_0", "t_r", "t_t", "t_k"};
  return " " + std::string(kNames[k]) + " = " + ShortNumber(v) +
         Cp866(" меньше ") + std::string(kNames[k - 1]) + " = " +
         ShortNumber(before) + Cp866(": нужно t_0 <= t_r <= t_t <= t_k");
}

std::string Prompt(std::string_view name, int i) {
  return Cp866(name) + "[" + std::to_string(i) + "]=";
}

// What the task file holds stays in memory unless a new one is written: the
// order, the times and the initial vector as they were when the entry
// began, put back when it is left.
class ValuesOnEntry {
 public:
  explicit ValuesOnEntry(ShellState& state)
      : state_(state),
        order_(state.SystemOrder),
        times_(state.parameters.Times),
        initial_(state.parameters.InitialValues) {}

  void Leave() const {
    HideCursor(state_.console);
    state_.SystemOrder = order_;
    state_.parameters.Times = times_;
    state_.parameters.InitialValues = initial_;
  }

 private:
  ShellState& state_;
  const int order_;
  const decltype(ParameterSet::Times) times_;
  const decltype(ParameterSet::InitialValues) initial_;
};

void DrawEntry(ShellState& state) {
  DrawScreen(state.console, state.layout);
  ShowEntryKeys(state.console, state.layout, kKeysRow,
                Cp866("Enter - дальше  Backspace - стереть  Esc на пустой "
                      "строке - выход  F1 - клавиши"));
}

// The matrix row by row into the task; false when the user leaves.
bool ReadMatrix(ShellState& state, TypedTokens& tokens, TaskData& task) {
  Console& con = state.console;
  Open(con, kMatrixArea, state.layout.EntryAreaBack);
  for (int i = 1; i <= task.order; ++i) {
    for (int j = 1; j <= task.order; ++j) {
      const std::string prompt =
          "a[" + std::to_string(i) + "," + std::to_string(j) + "]=";
      con.Write(prompt);
      ShowCursor(con);
      std::optional<long double> v = ReadValue(state, tokens, true, prompt);
      if (!v) return false;
      task.matrix[i][j] = *v;
      HideCursor(con);
    }
  }
  return true;
}

// The four times into Times; false when the user leaves. The cursor shows
// from here to the last initial value.
bool ReadTimes(ShellState& state, TypedTokens& tokens) {
  Console& con = state.console;
  auto& times = state.parameters.Times;
  Open(con, kTimesArea, state.layout.EntryAreaBack);
  ShowCursor(con);
  for (int k = 1; k <= kTimeCount; ++k) {
    const std::string prompt = Cp866(kTimePrompts[k - 1]);
    con.Write(prompt);
    // Each time is refused at once when it comes before the one above it.
    auto out_of_order = [&](long double t) {
      return k > 1 && t < times[k - 1] ? TimesOrderNote(k, t, times[k - 1])
                                       : std::string();
    };
    // What follows t_k on its line is the first initial value.
    std::optional<long double> v =
        ReadValue(state, tokens, k < kTimeCount, prompt, out_of_order);
    if (!v) return false;
    times[k] = *v;
  }
  return true;
}

// The n initial values into InitialValues; false when the user leaves.
bool ReadInitialVector(ShellState& state, TypedTokens& tokens, int n) {
  Console& con = state.console;
  Open(con, kInitialArea, state.layout.EntryAreaBack);
  for (int i = 1; i <= n; ++i) {
    const std::string prompt = Prompt("х", i);
    con.Write(prompt);
    std::optional<long double> v = ReadValue(state, tokens, true, prompt);
    if (!v) return false;
    state.parameters.InitialValues[i] = *v;
  }
  return true;
}

// The task file from the typed matrix and the times and initial vector now
// in the parameters; a failed write is told and waits for a key (the old
// file stays whole), and the entry is then left as by Esc.
bool WriteTask(ShellState& state, TaskData& task) {
  const ParameterSet& params = state.parameters;
  for (int i = 1; i <= task.order; ++i) {
    task.initial_values[i] = params.InitialValues[i];
  }
  for (int k = 1; k <= kTimeCount; ++k) task.times[k] = params.Times[k];
  task.marker = state.KindMarker;
  if (!WriteFileAtomically(state.paths.task_file, FormatTaskFile(task)).ok()) {
    ShowEntryMessage(state.console, state.layout, kMessageRow,
                     FileErrorText(FileAction::kWrite, state.paths.task_file));
    state.console.WaitForKey();
    return false;
  }
  state.DoneNote = Cp866("Записано: задача уравнениями в lodex.dat");
  return true;
}

}  // namespace

void EnterEquations(ShellState& state) {
  const ValuesOnEntry on_entry(state);
  DrawEntry(state);
  const LineInputHelp help(state.console, state.layout, kEntryTitle,
                           kEntryKeys);
  TypedTokens tokens(state.console);
  const std::optional<int> order = ReadOrder(state, tokens);
  if (!order) return on_entry.Leave();
  TaskData task;
  task.order = *order;
  if (!ReadMatrix(state, tokens, task) || !ReadTimes(state, tokens) ||
      !ReadInitialVector(state, tokens, task.order)) {
    return on_entry.Leave();
  }
  HideCursor(state.console);
  if (!WriteTask(state, task)) on_entry.Leave();
}

}  // namespace lodex
