#include "entry/equation_entry.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

struct Area {
  int left, top, right, bottom;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};
constexpr Area kOrderBox{5, 2, 75, 4};

// The screen on `rows` rows (24 or more): the keys on the last row, a note
// above them, and the matrix and the initial vector down to the row above
// that, so that a taller terminal shows more of them.
struct EntryLayout {
  int keys_row, note_row;
  Area areas[3];  // matrix, times, initial vector
};
enum AreaIndex { kMatrix, kTimes, kInitial };

EntryLayout LayOut(int rows) {
  const int bottom = rows - 2;
  return {rows,
          rows - 1,
          {{5, 7, 35, bottom}, {40, 7, 70, 11}, {40, 14, 70, bottom}}};
}

constexpr std::string_view kTimePrompts[] = {
    "время начальное   t_0=", "время разгона     t_r=",
    "время торможения  t_t=", "время конечное    t_k="};
// What each time does, on the note row while it is asked: the graphs
// command runs the task in phases, the analysis' report does not.
constexpr std::string_view kTimeHints[] = {
    " t_0 - начало: движение из X(t0); от t_0 до t_r - разгон",
    " В ГРАФИКАХ в момент t_r x_N меняет знак: x_N := -x_N, дальше торможение",
    " В ГРАФИКАХ в момент t_t x_(N-1) := 0 и x_N := 0, дальше свободное "
    "движение",
    " t_k - конец наблюдения; при t_r = t_t = t_k фаз нет, как в отчете "
    "анализа",
};

constexpr std::string_view kEntryTitle = "Ввод уравнений";
constexpr KeyHint kEntryKeys[] = {
    {"Enter", "конец значения, следующее значение"},
    {"Вверх", "назад к предыдущему значению, изменить его"},
    {"Backspace", "стереть последний знак"},
    {"Esc", "стереть набранное; на пустой строке -"},
    {"", "выход без записи (с вопросом, если уже"},
    {"", "введены значения)"},
    {"", "Десятичная запятая читается как точка;"},
    {"", "несколько чисел в строке через пробел"},
    {"", "заполняют следующие значения по порядку."},
    {"", "Значения по модулю не больше 1e300."},
    {"t_r, t_t", "в ГРАФИКАХ: от t_0 до t_r движение из X(t0),"},
    {"", "в t_r x_N := -x_N, в t_t x_(N-1) := 0 и x_N := 0,"},
    {"", "дальше свободное движение до t_k. Отчет"},
    {"", "анализа - движение из X(t0) без этих фаз."},
    {"Ctrl-C", "выход из программы (с вопросом)"},
    {"F1", "эта справка"},
};

void Open(Console& con, const Area& a, int back) {
  con.SetWindow(a.left, a.top, a.right, a.bottom);
  con.SetTextBackground(back);
  con.ClearWindow();
}

void DrawScreen(Console& con, const ScreenLayout& layout,
                const EntryLayout& rows) {
  con.SetWindow(1, 1, kScreenColumns, con.Rows());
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
  ShowEntryKeys(con, layout, rows.keys_row,
                Cp866("Enter - дальше  Вверх - назад  Esc на пустой строке - "
                      "выход  F1 - клавиши"));
}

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

// The order box's first row, right of its title: what the box waits for.
void ShowOrderHint(Console& con, std::string_view hint) {
  const int x = con.WhereX(), y = con.WhereY();
  con.GotoXY(40, 1);
  con.Write(Cp866(hint));
  con.GotoXY(x, y);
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

// One value the entry asks for, in the order they are asked: A row by row,
// the four times, the initial vector.
struct Field {
  Field(std::string prompt, int area, int place, int time = 0)
      : prompt(std::move(prompt)), area(area), place(place), time(time) {}

  std::string prompt;  // CP866
  int area;
  int place;         // 0-based within its area
  int time;          // 1-4 for t_0..t_k, else 0
  std::string text;  // the token taken, as typed
  std::optional<long double> value;
  std::optional<std::string> draft;  // typed and left with Up, not taken
};

// The entry as a form: the values are asked one after the other, a line may
// give several of them, Up goes back to the one before to change it, and
// every area shows the values given so far around the one asked now.
class EquationEntry {
 public:
  explicit EquationEntry(ShellState& state)
      : state_(state), con_(state.console), guard_(state.console) {}

  // False when the user leaves without a task file written.
  bool Run() {
    // A terminal resized while a line is typed lays the screen out anew.
    const ResizeKeysOn resize_keys(con_);
    Redraw();
    const LineInputHelp help(con_, state_.layout, kEntryTitle, kEntryKeys);
    std::vector<std::string> rest;
    if (!ReadOrder(rest)) return false;
    MakeFields();
    if (!ReadFields(std::move(rest))) return false;
    DrawAreas();
    HideCursor(con_);
    return WriteTask();
  }

 private:
  EntryLayout Rows() const { return LayOut(con_.Rows()); }
  const Area& AreaOf(int a) const { return layout_.areas[a]; }

  void Redraw() {
    layout_ = Rows();
    DrawScreen(con_, state_.layout, layout_);
    if (order_ == 0) return;
    DrawOrderBox();
    con_.Write(order_text_);
    DrawAreas();
  }

  void DrawOrderBox() {
    Open(con_, kOrderBox, state_.layout.OrderBoxBack);
    con_.WriteLine(Cp866(" ПОРЯДОК СИСТЕМЫ - N  (2 <= N <= 12)"));
    con_.Write(" N = ");
  }

  // N at the order box, typed as any value is; the rest of its line goes
  // on to a[1,1] and the values after it. False when the user leaves.
  bool ReadOrder(std::vector<std::string>& rest) {
    const ScreenLayout& l = state_.layout;
    bool clear_box = true;
    std::string typed;
    for (;;) {
      if (clear_box) DrawOrderBox();
      ShowOrderHint(con_, "(введите N, затем Enter) ");
      const Console::EditedLine line =
          con_.EditLine(typed, [](int code) { return code == kExtResize; });
      if (line.end_key == kExtResize) {
        typed = *line.text;
        Redraw();
        clear_box = true;
        continue;
      }
      typed.clear();
      if (!line.text) return false;
      std::vector<std::string> tokens = Tokens(*line.text);
      clear_box = false;
      if (tokens.empty()) continue;  // an empty line is passed over
      const std::string& token = tokens.front();
      const std::optional<int> n = IntegerToken(token);
      if (!n) {
        ShowEntryNote(con_, l, layout_.note_row,
                      Cp866(" Не целое число: ") + token.substr(0, 20) +
                          Cp866(" - нужно целое N от 2 до 12"));
        continue;
      }
      state_.SystemOrder = *n;
      if (*n < kMinOrder || *n > kMaxOrder) {
        ShowEntryNote(con_, l, layout_.note_row,
                      Cp866(" N = ") + token.substr(0, 20) +
                          Cp866(" вне пределов: нужно 2 <= N <= 12"));
        clear_box = true;
        continue;
      }
      ClearEntryNote(con_, layout_.note_row, l.EntryBack);
      ShowOrderHint(con_, std::string(25, ' '));
      order_ = *n;
      order_text_ = token;
      rest.assign(tokens.begin() + 1, tokens.end());
      return true;
    }
  }

  void MakeFields() {
    const int n = order_;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        fields_.emplace_back(
            "a[" + std::to_string(i) + "," + std::to_string(j) + "]=", kMatrix,
            (i - 1) * n + j - 1);
      }
    }
    for (int k = 1; k <= kTimeCount; ++k) {
      fields_.emplace_back(Cp866(kTimePrompts[k - 1]), kTimes, k - 1, k);
    }
    for (int i = 1; i <= n; ++i) {
      fields_.emplace_back(Cp866("х[") + std::to_string(i) + "]=", kInitial,
                           i - 1);
    }
    first_[kMatrix] = 0;
    first_[kTimes] = n * n;
    first_[kInitial] = n * n + kTimeCount;
    count_[kMatrix] = n * n;
    count_[kTimes] = kTimeCount;
    count_[kInitial] = n;
  }

  // Asks for the values from the current one to the last; the tokens
  // `pending` come first. False when the user leaves.
  bool ReadFields(std::vector<std::string> pending) {
    const ScreenLayout& l = state_.layout;
    const auto ends_line = [](int code) {
      return code == kExtUp || code == kExtInterrupt || code == kExtResize;
    };
    size_t next = 0;
    while (pos_ < fields_.size()) {
      if (next < pending.size()) {
        // A refused token drops the rest of its line: what follows it was
        // meant for values after the refused one.
        if (!Take(pending[next++])) next = pending.size();
        continue;
      }
      pending.clear();
      next = 0;
      Show();
      Field& f = fields_[pos_];
      const Console::EditedLine line =
          con_.EditLine(f.draft.value_or(f.text), ends_line);
      if (line.end_key != 0) {
        f.draft.reset();
        if (*line.text != f.text) f.draft = *line.text;
        if (line.end_key == kExtInterrupt) {
          AskBeforeInterrupt(con_, l, layout_.note_row);
        } else if (line.end_key == kExtUp && pos_ > 0) {
          --pos_;
          note_.clear();
        }
        continue;
      }
      f.draft.reset();
      if (!line.text) {
        if (reached_ == 0 ||
            AskOnRow(con_, l, layout_.note_row,
                     Cp866(" Выйти без записи? Набранное пропадет. Esc - "
                           "выйти, другая клавиша - дальше"),
                     kKeyEsc)) {
          return false;
        }
        continue;
      }
      pending = Tokens(*line.text);
    }
    return true;
  }

  // The token as the current value: taken, and the next value is asked;
  // or refused with the reason on the note row, and the same value is
  // asked again.
  bool Take(const std::string& token) {
    Field& f = fields_[pos_];
    const std::optional<long double> v = ParseTypedReal(token);
    if (!v) {
      note_ = NotANumberNote(token);
    } else if (BeyondTypedLimit(*v)) {
      note_ = BeyondLimitNote(token);
    } else if (f.time > 1 && *v < *fields_[pos_ - 1].value) {
      note_ = TimesOrderNote(f.time, *v, f.time - 1, *fields_[pos_ - 1].value);
    } else {
      f.text = token;
      f.value = v;
      f.draft.reset();
      note_.clear();
      ++pos_;
      reached_ = std::max(reached_, pos_);
      guard_.Set(true);
      return true;
    }
    return false;
  }

  // The screen for the value asked now: the areas with it in view, the
  // note or what the value means, and its prompt with the cursor after it.
  void Show() {
    if (con_.Rows() != layout_.keys_row) Redraw();
    const ScreenLayout& l = state_.layout;
    const Field& f = fields_[pos_];
    opened_[f.area] = true;
    KeepInView(f);
    DrawAreas();
    if (!note_.empty()) {
      ShowEntryNote(con_, l, layout_.note_row, note_);
    } else if (f.time != 0) {
      ShowEntryRow(con_, layout_.note_row, l.EntryColor, l.EntryBack,
                   Cp866(kTimeHints[f.time - 1]));
    } else {
      ClearEntryNote(con_, layout_.note_row, l.EntryBack);
    }
    const Area& a = AreaOf(f.area);
    con_.SetWindow(a.left, a.top, a.right, a.bottom);
    con_.SetTextBackground(l.EntryAreaBack);
    con_.SetTextColor(l.EntryColor);
    con_.GotoXY(1, f.place - top_[f.area] + 1);
    con_.Write(f.prompt);
    ShowCursor(con_);
  }

  // The area's first row shown: the value asked in view, and as many of
  // those given as its rows hold.
  void KeepInView(const Field& f) {
    const int height = AreaOf(f.area).Height();
    const int last_shown = std::min<int>(
        count_[f.area] - 1, static_cast<int>(reached_) - first_[f.area]);
    int& top = top_[f.area];
    top = std::min(top, std::max(0, last_shown - height + 1));
    top = std::clamp(top, std::max(0, f.place - height + 1), f.place);
  }

  // Each opened area with the values given so far from its first row shown;
  // the value asked now is left to Show.
  void DrawAreas() {
    const ScreenLayout& l = state_.layout;
    for (int a = kMatrix; a <= kInitial; ++a) {
      if (!opened_[a]) continue;
      const Area& area = AreaOf(a);
      Open(con_, area, l.EntryAreaBack);
      con_.SetTextColor(l.EntryColor);
      for (int r = 0; r < area.Height(); ++r) {
        const int place = top_[a] + r;
        const size_t g = static_cast<size_t>(first_[a] + place);
        if (place >= count_[a] || g > reached_) break;
        if (g == pos_) continue;
        const Field& f = fields_[g];
        // Cut to the row: a character in the last column would move on.
        const size_t room = area.Width() - f.prompt.size() - 1;
        con_.GotoXY(1, r + 1);
        con_.Write(f.prompt + f.draft.value_or(f.text).substr(0, room));
      }
    }
  }

  // The task file from the values; a failed write is told and waits for a
  // key (the old file stays whole), and the entry is then left as by Esc.
  bool WriteTask() {
    ParameterSet& params = state_.parameters;
    TaskData task;
    task.order = order_;
    for (const Field& f : fields_) {
      const int i = f.place + 1;
      if (f.area == kMatrix) {
        task.matrix[(i - 1) / order_ + 1][(i - 1) % order_ + 1] = *f.value;
      } else if (f.area == kTimes) {
        params.Times[i] = task.times[i] = *f.value;
      } else {
        params.InitialValues[i] = task.initial_values[i] = *f.value;
      }
    }
    task.marker = state_.KindMarker;
    if (!WriteFileAtomically(state_.paths.task_file, FormatTaskFile(task))
             .ok()) {
      ShowEntryMessage(
          con_, state_.layout, layout_.note_row,
          FileErrorText(FileAction::kWrite, state_.paths.task_file));
      con_.WaitForKey();
      return false;
    }
    state_.DoneNote = Cp866("Записано: задача уравнениями в lodex.dat");
    return true;
  }

  ShellState& state_;
  Console& con_;
  InterruptGuard guard_;
  EntryLayout layout_{};
  int order_ = 0;
  std::string order_text_;
  std::vector<Field> fields_;
  size_t pos_ = 0;      // the value asked now
  size_t reached_ = 0;  // the furthest value asked so far
  std::string note_;    // why the last token was refused
  int first_[3] = {}, count_[3] = {}, top_[3] = {};
  bool opened_[3] = {};
};

}  // namespace

void EnterEquations(ShellState& state) {
  const ValuesOnEntry on_entry(state);
  EquationEntry entry(state);
  if (!entry.Run()) on_entry.Leave();
}

}  // namespace lodex
