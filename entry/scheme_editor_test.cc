#include "entry/scheme_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/parameter_set.h"
#include "common/task_file.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

// Screen rows of the tables: k1..T6 on 2..21, x1..x8 on 2..9, t_0..t_k on
// 12..15.
constexpr int kCoefRow = 2, kInitRow = 2, kTimeRow = 12;

class SchemeEditorTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    con_.SetDisplayRows(43);
    FillPaths(state_);
    SaveBase(Base());
    WriteFile("lodex.pic", "first line\r\nsecond line\r\n");
    WriteFile("lodex.dat", "old task\r\n");
    state_.KindMarker = "Making Hello8";
  }
  // A full-variant set: k1..k14 = 1..14 except k4 = 2, f7 = 0.5, T1..T4 =
  // 0.5, 1, 0.25, 0.125, T6 = 1; x(t0) = 0.5 each but x5 = -0.5; times
  // 0, 1, 2, 3.
  static ParameterSet Base() {
    ParameterSet p;
    for (int i = 1; i <= 14; ++i) p.Coefficients[i] = i;
    p.Coefficients[1] = 1;
    p.Coefficients[4] = 2;
    p.Coefficients[15] = 0.5L;
    p.Coefficients[16] = 0.5L;
    p.Coefficients[17] = 1;
    p.Coefficients[18] = 0.25L;
    p.Coefficients[19] = 0.125L;
    p.Coefficients[20] = 1;
    for (int i = 1; i <= 8; ++i) p.InitialValues[i] = 0.5L;
    p.InitialValues[5] = -0.5L;
    p.Times = {0, 0, 1, 2, 3};
    return p;
  }
  void SaveBase(const ParameterSet& p) {
    ASSERT_TRUE(SaveParameters(Path("lodex.par"), p).ok());
    base_par_ = ReadFile("lodex.par");
  }
  // Runs the editor on the queued keys, which it must use up.
  void Run() {
    SchemeEditor(state_);
    EXPECT_EQ(con_.KeysLeft(), 0);
  }
  // Runs the editor until the queued keys run out while it waits for more.
  void RunUntilKeysEnd() {
    EXPECT_THROW(SchemeEditor(state_), ScriptExhausted);
  }
  std::string Cells(int row, int from, int to) const {
    return Cp866ToUtf8(con_.RowText(row).substr(from - 1, to - from + 1));
  }
  // The text colour and the background of one cell, as "CB" hex digits.
  std::string Colors(int col, int row) const {
    return con_.RowColors(row).substr(col - 1, 1) +
           con_.RowBacks(row).substr(col - 1, 1);
  }
  std::string base_par_;
};

TEST_F(SchemeEditorTest, OpensWithTablesValuesAndPicture) {
  con_.QueueKey(kKeyEsc);
  Run();
  EXPECT_EQ(con_.CurrentMode(), TextMode::kColor80x43);
  EXPECT_EQ(Cells(1, 5, 25), "ВВОДИМЫЕ КОЭФФИЦИЕНТЫ");
  EXPECT_EQ(Colors(5, 1), "F5") << "the current table's heading is white";
  EXPECT_EQ(Cells(1, 45, 69), "ВЕКТОР НАЧАЛЬНЫХ ЗНАЧЕНИЙ");
  EXPECT_EQ(Colors(45, 1), "05");
  EXPECT_EQ(Cells(11, 45, 63), "ВРЕМЕННЫЕ ИНТЕРВАЛЫ");
  // Labels red on cyan, values blue on cyan in their fixed forms: 1 in 20
  // characters with 10 decimals, -0.5 in 10 with 5.
  EXPECT_EQ(Cells(kCoefRow, 5, 39), "       k1   =         1.0000000000 ");
  EXPECT_EQ(Colors(12, kCoefRow), "43");
  EXPECT_EQ(Colors(38, kCoefRow), "13");
  EXPECT_EQ(Cells(kCoefRow + 19, 5, 39), "       T6   =         1.0000000000 ");
  EXPECT_EQ(Cells(kInitRow + 4, 45, 74), "     x5(t0) =   -0.50000      ");
  EXPECT_EQ(Cells(kTimeRow + 3, 45, 68), "     t_k =       3.00000");
  // The key hints, the help line and the picture below row 23.
  EXPECT_EQ(Cells(17, 45, 68), "<Esc> - Выход без записи");
  EXPECT_EQ(Cells(18, 45, 67), "<F2>  - Выход с записью");
  EXPECT_EQ(Colors(45, 17), "F5");
  EXPECT_EQ(Colors(51, 17), "05");
  EXPECT_EQ(Row(23), " Используйте <Space> и <Enter> для работы с таблицами");
  EXPECT_EQ(Colors(2, 23), "43");
  EXPECT_EQ(Colors(14, 23), "F3");
  EXPECT_EQ(Row(24), "first line");
  EXPECT_EQ(Row(25), "second line");
  EXPECT_EQ(Colors(1, 24), "F5");
  EXPECT_EQ(Colors(1, 43), "F5");
  // Esc writes nothing.
  EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n");
  EXPECT_EQ(ReadFile("lodex.par"), base_par_);
  EXPECT_EQ(state_.SaveOnLeave, 0);
}

TEST_F(SchemeEditorTest, SpaceCyclesTheTables) {
  const int want[] = {1, 2, 0};
  for (int n = 1; n <= 3; ++n) {
    ScriptedConsole con;
    con.SetDisplayRows(43);
    ShellState state(con);
    std::swap(state.paths, state_.paths);
    for (int k = 0; k < n; ++k) con.QueueKey(kKeySpace);
    EXPECT_THROW(SchemeEditor(state), ScriptExhausted);
    std::swap(state.paths, state_.paths);
    EXPECT_EQ(state.CurrentTable, want[n - 1]);
    const int heading_col[] = {5, 45, 45}, heading_row[] = {1, 1, 11};
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(con.CellAt(heading_col[t], heading_row[t]).color,
                t == want[n - 1] ? 15 : 0)
          << n << " spaces, heading " << t;
    }
  }
}

TEST_F(SchemeEditorTest, RowsWrapAround) {
  // Down on T6 selects k1, Up on k1 selects T6.
  state_.layout.CoefIndex = 19;
  con_.QueueKey(kKeyEnter);
  con_.QueueExtended(kExtDown);
  RunUntilKeysEnd();
  EXPECT_EQ(state_.layout.CoefIndex, 0);
  EXPECT_EQ(Colors(5, kCoefRow), "F2") << "k1 white on green";
  EXPECT_EQ(Colors(5, kCoefRow + 19), "43") << "T6 plain again";
  EXPECT_EQ(
      Row(23),
      Cp866ToUtf8(CoefficientDescription(1))
          .erase(Cp866ToUtf8(CoefficientDescription(1)).find_last_not_of(' ') +
                 1));
  con_.QueueExtended(kExtUp);
  con_.QueueKey(kKeyEsc);
  EditorSession session(state_);
  RunRowMode(session);
  EXPECT_EQ(state_.layout.CoefIndex, 19);
  EXPECT_EQ(Colors(5, kCoefRow + 19), "43") << "plain after Esc";

  // In the time table Down on t_k selects t_0.
  state_.CurrentTable = 2;
  state_.layout.TimeIndex = 3;
  con_.QueueKey(kKeyEnter);
  con_.QueueExtended(kExtDown);
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);
  Run();
  EXPECT_EQ(state_.layout.TimeIndex, 0);
}

TEST_F(SchemeEditorTest, ReopensOnTheTableAndRowLeft) {
  state_.CurrentTable = 2;
  con_.QueueKey(kKeyEnter);
  con_.QueueExtended(kExtDown);
  con_.QueueExtended(kExtDown);
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);
  Run();
  // Opened again within the same run of the shell: the time table with t_t.
  con_.QueueKey(kKeyEnter);
  RunUntilKeysEnd();
  EXPECT_EQ(state_.CurrentTable, 2);
  EXPECT_EQ(state_.layout.TimeIndex, 2);
  EXPECT_EQ(Colors(45, kTimeRow + 2), "F2") << "t_t highlighted";
  EXPECT_EQ(Colors(45, 11), "F5") << "the time table's heading is white";
  EXPECT_EQ(Colors(5, 1), "05");
}

TEST_F(SchemeEditorTest, RefusedValuesClearTheFieldAndWait) {
  struct Case {
    const char* name;
    int table, row, down;  // the table, its first screen row, Downs to go
    const char* typed;
    int field_left;
    long double (*held)(const ParameterSet&);
    const char* note;    // row 22 names what was refused and the range
    long double t0 = 0;  // t_0 in the parameter file
  };
  const Case kCases[] = {
      {"k3 negative", 0, kCoefRow, 2, "-1\r", 19,
       [](const ParameterSet& p) { return p.Coefficients[3]; },
       " Не принято: -1 - допустимо k3 >= 0; Esc - оставить прежнее"},
      {"x1(t0) = 7 beyond 2 pi", 1, kInitRow, 0, "7\r", 59,
       [](const ParameterSet& p) { return p.InitialValues[1]; },
       " Не принято: 7 - допустимо -6.28319 <= x1(t0) <= 6.28319;"},
      {"t_r below t_0", 2, kTimeRow, 1, "-0.5\r", 59,
       [](const ParameterSet& p) { return p.Times[2]; },
       " t_r = -0.5 меньше t_0 = 0: нужно t_0 <= t_r <= t_t <= t_k; Esc - "
       "прежнее"},
      {"t_0 above t_r", 2, kTimeRow, 0, "5\r", 59,
       [](const ParameterSet& p) { return p.Times[1]; },
       " t_0 = 5 больше t_r = 1: нужно t_0 <= t_r <= t_t <= t_k; Esc - "
       "прежнее"},
      {"t_t above t_k", 2, kTimeRow, 2, "3.5\r", 59,
       [](const ParameterSet& p) { return p.Times[3]; },
       " t_t = 3.5 больше t_k = 3: нужно"},
      {"t_r zero", 2, kTimeRow, 1, "0\r", 59,
       [](const ParameterSet& p) { return p.Times[2]; },
       " Не принято: 0 - допустимо t_0 <= t_r <= t_t, t_r > 0; Esc - "
       "оставить прежнее"},
      {"k3 beyond 1e300", 0, kCoefRow, 2, "1e400\r", 19,
       [](const ParameterSet& p) { return p.Coefficients[3]; },
       " Не принято: 1e400 - по модулю больше 1e300; Esc - оставить прежнее"},
      {"x4(t0) beyond -1e300, which has no limit else", 1, kInitRow, 3,
       "-2e300\r", 59, [](const ParameterSet& p) { return p.InitialValues[4]; },
       " Не принято: -2e300 - по модулю больше 1e300"},
      {"not a number", 0, kCoefRow, 2, "abc\r", 19,
       [](const ParameterSet& p) { return p.Coefficients[3]; },
       " Не число: abc - введите число"},
      {"t_r positive but below t_0", 2, kTimeRow, 1, "0.5\r", 59,
       [](const ParameterSet& p) { return p.Times[2]; },
       " t_r = 0.5 меньше t_0 = 0.75: нужно", 0.75L},
  };
  for (const Case& c : kCases) {
    ParameterSet file = Base();
    file.Times[1] = c.t0;
    SaveBase(file);
    ScriptedConsole con;
    con.SetDisplayRows(43);
    ShellState state(con);
    std::swap(state.paths, state_.paths);
    state.CurrentTable = c.table;
    con.QueueKey(kKeyEnter);
    for (int k = 0; k < c.down; ++k) con.QueueExtended(kExtDown);
    con.QueueKey(kKeyEnter);
    con.QueueKeys(c.typed);
    EXPECT_THROW(SchemeEditor(state), ScriptExhausted) << c.name;
    std::swap(state.paths, state_.paths);
    const int row = c.row + c.down;
    // A refused entry only clears the field, blue, for the next try; the
    // typed number is held meanwhile.
    EXPECT_EQ(con.CellAt(c.field_left, row).back, 1) << c.name;
    EXPECT_EQ(Cp866ToUtf8(con.RowText(row).substr(c.field_left - 1, 10)),
              std::string(10, ' '))
        << c.name;
    EXPECT_TRUE(CursorShapeVisible(con.CursorShape())) << c.name;
    EXPECT_EQ(con.RowUtf8(22).rfind(c.note, 0), 0u) << con.RowUtf8(22);
    if (std::string(c.name) != "not a number") {
      EXPECT_EQ(c.held(state.parameters), std::stold(c.typed)) << c.name;
    } else {
      EXPECT_EQ(c.held(state.parameters), 3) << c.name;
    }
  }
}

// While a value is typed, row 22 tells the keys, the old value and the
// range; Esc on the empty field, also after a refused try, puts the old
// value back on the screen and in memory; "1,5" is 1.5.
TEST_F(SchemeEditorTest, EscPutsTheOldValueBackAndACommaIsAPoint) {
  con_.QueueKey(kKeyEnter);
  for (int k = 0; k < 2; ++k) con_.QueueExtended(kExtDown);
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("-5\r");
  con_.QueueKeys("12");
  con_.QueueKey(kKeyEsc);  // erases the typed 12
  con_.QueueKey(kKeyEsc);  // the old value back
  con_.QueueExtended(kExtDown);
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("1,5\r");
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);  // leaves without writing the changed k4
  Run();
  EXPECT_EQ(state_.parameters.Coefficients[3], 3);
  EXPECT_EQ(Cells(kCoefRow + 2, 19, 38), "        3.0000000000");
  EXPECT_EQ(state_.parameters.Coefficients[4], 1.5L);
  EXPECT_EQ(Row(22), "");

  con_.QueueKey(kKeyEnter);
  con_.QueueKey(kKeyEnter);
  EXPECT_THROW(SchemeEditor(state_), ScriptExhausted);
  EXPECT_EQ(con_.RowUtf8(22).rfind(" Enter - записать   Esc - оставить ", 0),
            0u)
      << con_.RowUtf8(22);
  EXPECT_NE(con_.RowUtf8(22).find("   допустимо: k4 >= 0"), std::string::npos)
      << "the row chosen last";
}

TEST_F(SchemeEditorTest, TypedValuesAreTakenAndF2WritesTask) {
  // x4(t0) = 7 has no limit; text after the number is ignored; an empty
  // line is passed over. F2 writes the task and the parameter file.
  con_.QueueKey(kKeySpace);
  con_.QueueKey(kKeyEnter);
  for (int k = 0; k < 3; ++k) con_.QueueExtended(kExtDown);
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("\r7 and more\r");
  con_.QueueKey(kKeyEsc);
  con_.QueueExtended(kExtF2);
  Run();
  EXPECT_EQ(state_.parameters.InitialValues[4], 7);
  EXPECT_EQ(Cells(kInitRow + 3, 59, 68), "   7.00000");
  EXPECT_EQ(Colors(59, kInitRow + 3), "13");
  EXPECT_FALSE(CursorShapeVisible(con_.CursorShape()));
  EXPECT_EQ(state_.SaveOnLeave, 1);
  EXPECT_EQ(state_.SystemOrder, 8);
  ParameterSet want = Base();
  want.InitialValues[4] = 7;
  ASSERT_TRUE(SaveParameters(Path("want.par"), want).ok());
  EXPECT_EQ(ReadFile("lodex.par"), ReadFile("want.par"));
  const std::string task = ReadFile("lodex.dat");
  EXPECT_EQ(task.substr(0, 3), "8\r\n");
  EXPECT_EQ(task.substr(task.size() - 15), "Making Hello8\r\n");
  EXPECT_EQ(Cp866ToUtf8(state_.DoneNote),
            "Записано: задача схемы в lodex.dat, ее параметры в lodex.par");
}

TEST_F(SchemeEditorTest, EscKeepsTheFilesAndReopeningShowsThem) {
  con_.QueueKey(kKeyEnter);
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("5\r");
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);  // yes, leave without writing
  Run();
  EXPECT_EQ(state_.parameters.Coefficients[1], 5)
      << "typed values stay in memory";
  EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n");
  EXPECT_EQ(ReadFile("lodex.par"), base_par_);
  con_.QueueKey(kKeyEsc);
  Run();
  EXPECT_EQ(Cells(kCoefRow, 19, 38), "        1.0000000000");
  EXPECT_EQ(state_.parameters.Coefficients[1], 1);
}

// Once a value differs from the file's, Esc in table mode asks on row 22:
// Esc again leaves without writing, any other key stays. A value typed
// anew as it was is no change, and Esc leaves at once.
TEST_F(SchemeEditorTest, EscWithChangedValuesAsksFirst) {
  con_.QueueKey(kKeyEnter);
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("5\r");
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);
  RunUntilKeysEnd();
  EXPECT_EQ(Row(22),
            " Изменения не записаны. Esc - выйти без записи, другая клавиша - "
            "остаться");

  con_.QueueKey(kKeyEnter);
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("5\r");
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);
  con_.QueueKey('q');  // stays
  con_.QueueKey(kKeyEnter);
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("1\r");  // k1 as in the file again
  con_.QueueKey(kKeyEsc);
  con_.QueueKey(kKeyEsc);  // nothing to lose: leaves
  Run();
  EXPECT_EQ(Row(22), "") << "the question is gone";
  EXPECT_EQ(ReadFile("lodex.par"), base_par_);
  EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n");
}

// Ctrl-C is guarded while a value differs from the file's: then it asks
// on row 22, and a second Ctrl-C ends the program; any other key goes on,
// with a value being typed as it stood.
TEST_F(SchemeEditorTest, CtrlCWithChangedValuesAsksFirst) {
  {
    GuardWatchingConsole con;
    con.SetDisplayRows(43);
    ShellState state(con);
    std::swap(state.paths, state_.paths);
    con.QueueKey(kKeyEnter);
    con.QueueKey(kKeyEnter);
    con.QueueKeys("5\r");
    con.QueueKey(kKeyEsc);
    con.QueueExtended(kExtF2);
    SchemeEditor(state);
    std::swap(state.paths, state_.paths);
    // Enter, Enter, 5, Enter unguarded; Esc and F2 after k1 changed.
    EXPECT_EQ(
        con.guarded_at_read,
        (std::vector<bool>{false, false, false, false, true, true, true}));
    EXPECT_FALSE(con.InterruptGuarded()) << "saved: the guard is dropped";
  }
  SaveBase(Base());

  const auto change_k1 = [this] {
    con_.QueueKey(kKeyEnter);
    con_.QueueKey(kKeyEnter);
    con_.QueueKeys("5\r");
  };
  change_k1();
  con_.QueueKey(kKeyEsc);
  con_.QueueExtended(kExtInterrupt);  // in table mode
  RunUntilKeysEnd();
  EXPECT_EQ(Row(22),
            " Ctrl-C еще раз - выход из программы без записи, другая клавиша "
            "- дальше");

  change_k1();
  con_.QueueExtended(kExtInterrupt);  // in row mode
  con_.QueueKey('q');
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("7");
  con_.QueueExtended(kExtInterrupt);  // while k1 is typed
  con_.QueueKey('q');
  con_.QueueKeys("5\r");  // k1 = 75
  con_.QueueExtended(kExtInterrupt);
  con_.QueueExtended(kExtInterrupt);
  EXPECT_THROW(SchemeEditor(state_), InterruptEnded);
  EXPECT_EQ(state_.parameters.Coefficients[1], 75);
  EXPECT_EQ(ReadFile("lodex.par"), base_par_);
}

// F2 over a task typed as equations asks first: Esc keeps it and the
// editor stays open, F2 again replaces it. A scheme task is replaced at
// once.
TEST_F(SchemeEditorTest, F2OverAnEquationTaskAsksFirst) {
  TaskData equations;
  equations.order = 2;
  equations.matrix[1][2] = 1;
  equations.times = {0, 0, 1, 2, 3};
  equations.marker = "Making Wellcome";
  const std::string equation_task = FormatTaskFile(equations);
  WriteFile("lodex.dat", equation_task);
  con_.QueueExtended(kExtF2);
  RunUntilKeysEnd();
  EXPECT_EQ(Row(22),
            " В lodex.dat задача уравнениями. F2 - заменить ее задачей схемы, "
            "Esc - нет");

  con_.QueueExtended(kExtF2);
  con_.QueueKey(kKeyEsc);    // keeps the equations
  con_.QueueKey(kKeySpace);  // the editor goes on
  RunUntilKeysEnd();
  EXPECT_EQ(ReadFile("lodex.dat"), equation_task);
  EXPECT_EQ(Row(22), "");
  EXPECT_EQ(state_.CurrentTable, 1);

  con_.QueueExtended(kExtF2);
  con_.QueueExtended(kExtF2);
  Run();
  EXPECT_EQ(ReadFile("lodex.dat").substr(0, 3), "8\r\n");
  EXPECT_EQ(state_.SaveOnLeave, 1);

  con_.QueueExtended(kExtF2);  // over the scheme task just written
  Run();
  EXPECT_EQ(state_.SaveOnLeave, 1);
}

// Times out of order in the file are not written with F2: the message
// says which, and the editor stays open.
TEST_F(SchemeEditorTest, F2RefusesTimesOutOfOrder) {
  ParameterSet p = Base();
  p.Times = {0, 5, 1, 2, 3};
  SaveBase(p);
  con_.QueueExtended(kExtF2);
  RunUntilKeysEnd();
  EXPECT_EQ(Row(22),
            " Не записано: t_r = 1 меньше t_0 = 5: нужно t_0 <= t_r <= t_t <= "
            "t_k");
  EXPECT_EQ(Row(23),
            " Исправьте таблицу ВРЕМЕННЫЕ ИНТЕРВАЛЫ; любая клавиша - назад в "
            "редактор");
  con_.QueueExtended(kExtF2);
  con_.QueueKey('q');
  con_.QueueKey(kKeyEsc);
  Run();
  EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n");
  EXPECT_EQ(ReadFile("lodex.par"), base_par_);
}

// Below 43 rows the editor says so on the normal screen: Esc goes back,
// other keys leave the notice standing, and the editor opens as soon as the
// terminal has the rows.
TEST_F(SchemeEditorTest, TooFewRowsSaysSoWithEscBack) {
  for (int rows : {24, 42}) {
    ScriptedConsole con;
    con.SetDisplayRows(rows);
    ShellState state(con);
    std::swap(state.paths, state_.paths);
    con.QueueKey(kKeyEnter);
    con.QueueKey('x');
    con.QueueKey(kKeyEsc);
    SchemeEditor(state);
    std::swap(state.paths, state_.paths);
    EXPECT_EQ(con.KeysLeft(), 0) << rows;
    EXPECT_EQ(con.CurrentMode(), TextMode::kColor80x25) << rows;
    EXPECT_EQ(con.RowUtf8(6).find(
                  "Редактору структурной схемы нужно окно не меньше 80 x 43"),
              4u)
        << rows;
    EXPECT_NE(con.RowUtf8(7).find("а в этом окне 80 x " + std::to_string(rows)),
              std::string::npos)
        << con.RowUtf8(7);
    EXPECT_NE(con.RowUtf8(11).find("Esc - назад к выбору способа ввода"),
              std::string::npos)
        << rows;
    EXPECT_EQ(con.RowUtf8(9).find("Увеличьте окно: редактор откроется сам"), 4u)
        << rows;
    EXPECT_EQ(con.RowUtf8(rows).rfind("Esc - назад  F1 - клавиши", 0), 0u)
        << rows;
  }
  EXPECT_EQ(ReadFile("lodex.par"), base_par_);

  // The terminal enlarged while the notice stands: the editor opens.
  ScriptedConsole con;
  con.SetDisplayRows(25);
  ShellState state(con);
  std::swap(state.paths, state_.paths);
  con.QueueResize(30);
  con.QueueResize(43);
  con.QueueKey(kKeyEsc);
  SchemeEditor(state);
  std::swap(state.paths, state_.paths);
  EXPECT_EQ(con.KeysLeft(), 0);
  EXPECT_EQ(con.CurrentMode(), TextMode::kColor80x43);
  EXPECT_EQ(Cp866ToUtf8(con.RowText(1).substr(4, 21)), "ВВОДИМЫЕ КОЭФФИЦИЕНТЫ");
}

TEST_F(SchemeEditorTest, SinusoidalConditionStartsTheTorqueFromRest) {
  ParameterSet p = Base();
  p.Coefficients[4] = 1;
  for (int i = 16; i <= 19; ++i) p.Coefficients[i] = 0;
  p.Times = {0, 0, 2, 2, 2};
  SaveBase(p);
  con_.QueueExtended(kExtF2);
  Run();
  EXPECT_EQ(Cells(kInitRow + 4, 59, 68), "   0.00000");
  EXPECT_EQ(state_.KindMarker, "Making HelloS");
  p.InitialValues[5] = 0;
  ASSERT_TRUE(SaveParameters(Path("want.par"), p).ok());
  EXPECT_EQ(ReadFile("lodex.par"), ReadFile("want.par"));
}

TEST_F(SchemeEditorTest, ARefusedTaskIsToldAndTheEditorStaysOpen) {
  ParameterSet p = Base();
  p.Coefficients[20] = 0;  // T6 = 0: no division possible
  SaveBase(p);
  con_.QueueExtended(kExtF2);
  con_.QueueKey(kKeyEsc);  // closes the message only
  con_.QueueKey(kKeyEnter);
  for (int k = 0; k < 19; ++k) con_.QueueExtended(kExtDown);
  con_.QueueKey(kKeyEnter);
  con_.QueueKeys("0.5\r");
  con_.QueueKey(kKeyEsc);
  con_.QueueExtended(kExtF2);
  // The first F2's message is gone once the editor goes on.
  Run();
  EXPECT_EQ(state_.KindMarker, "Making Hello8");
  EXPECT_EQ(state_.parameters.Coefficients[20], 0.5L);
  const std::string task = ReadFile("lodex.dat");
  EXPECT_EQ(task.substr(0, 3), "8\r\n");
  EXPECT_EQ(Row(22), "");
}

TEST_F(SchemeEditorTest, RefusalMessageNamesTheCoefficients) {
  ParameterSet p = Base();
  p.Coefficients[20] = 0;
  SaveBase(p);
  con_.QueueExtended(kExtF2);
  RunUntilKeysEnd();
  EXPECT_NE(Row(22).find("T6 = 0"), std::string::npos) << Row(22);
  EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n");
  EXPECT_EQ(ReadFile("lodex.par"), base_par_) << "saved as typed";
}

TEST_F(SchemeEditorTest, AFailedWriteIsToldAndClosesTheEditor) {
  con_.QueueExtended(kExtF2);
  con_.QueueKey('q');  // left for the entry-mode menu
  {
    ScopedWriteFailureForTesting failing;
    SchemeEditor(state_);
  }
  EXPECT_EQ(con_.KeysLeft(), 1);
  EXPECT_EQ(Row(22), "Ошибка записи файла " + Path("lodex.dat").string());
  EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n");
  EXPECT_EQ(ReadFile("lodex.par"), base_par_);
}

// Missing, short or far too large: the file and the reason are told, and
// the editor does not open.
TEST_F(SchemeEditorTest, UnreadableFilesAreToldBeforeTheScreenOpens) {
  struct Case {
    const char* file;
    std::string content;  // empty: the file is missing
    std::string reason;   // UTF-8, after the path
  };
  const Case cases[] = {
      {"lodex.par", "", ": нет такого файла или каталога"},
      {"lodex.pic", "", ": нет такого файла или каталога"},
      {"lodex.par", "1\r\n2\r\n",
       ": Файл lodex.par кончается в строке 3: прочитано чисел 2 из 32"},
      {"lodex.pic", std::string((1 << 20) + 1, 'x'),
       ": файл слишком велик: больше 1 Мбайт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + c.reason);
    ScriptedConsole con;
    ShellState state(con);
    std::swap(state.paths, state_.paths);
    std::filesystem::rename(Path(c.file), Path("away"));
    if (!c.content.empty()) WriteFile(c.file, c.content);
    con.QueueKey('q');
    SchemeEditor(state);
    std::filesystem::remove(Path(c.file));
    std::filesystem::rename(Path("away"), Path(c.file));
    std::swap(state.paths, state_.paths);
    EXPECT_EQ(con.KeysLeft(), 1);
    EXPECT_EQ(con.CurrentMode(), TextMode::kColor80x25);
    std::string screen;
    for (int row = 1; row <= 3; ++row) screen += con.RowText(row);
    const std::string text =
        Cp866("Ошибка чтения файла " + Path(c.file).string() + c.reason);
    EXPECT_EQ(screen.substr(0, text.size()), text);
    EXPECT_EQ(screen.find_first_not_of(' ', text.size()), std::string::npos);
  }
}

TEST_F(SchemeEditorTest, ALongPictureKeepsItsLastLines) {
  std::string pic;
  for (int i = 1; i <= 25; ++i) pic += "line " + std::to_string(i) + "\r\n";
  WriteFile("lodex.pic", pic);
  con_.QueueKey(kKeyEsc);
  Run();
  EXPECT_EQ(Row(24), "line 7");
  EXPECT_EQ(Row(42), "line 25");
  EXPECT_EQ(Row(43), "");
  // A line's 81st character onwards is not shown.
  WriteFile("lodex.pic", std::string(79, 'a') + "bcd\r\nnext\r\n");
  con_.QueueKey(kKeyEsc);
  Run();
  EXPECT_EQ(Row(24), std::string(79, 'a') + "b");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(Row(26), "next");
}

}  // namespace
}  // namespace lodex
