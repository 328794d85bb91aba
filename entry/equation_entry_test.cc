#include "entry/equation_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

constexpr char kKeysRow[] =
    "Enter - дальше  Вверх - назад  Esc на пустой строке - выход  F1 - "
    "клавиши";
constexpr char kLeaveQuestion[] =
    " Выйти без записи? Набранное пропадет. Esc - выйти, другая клавиша - "
    "дальше";

class EquationEntryTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FillPaths(state_);
    WriteFile("lodex.dat", "old task\r\n");
    state_.KindMarker = "Making Wellcome";
    state_.SystemOrder = 8;
    state_.parameters.Times = {0, 9, 9, 9, 9};
    state_.parameters.InitialValues.fill(-1);
  }
  void Run() {
    EnterEquations(state_);
    EXPECT_EQ(con_.KeysLeft(), 0) << "every key typed was read";
    EXPECT_FALSE(con_.InterruptGuarded()) << "the guard ends with the entry";
  }
  // Runs the entry until the queued keys run out while it waits for more.
  void RunUntilKeysEnd() {
    EXPECT_THROW(EnterEquations(state_), ScriptExhausted);
  }
  // The state and the task file as they were before the entry.
  void ExpectUntouched(const std::string& name) {
    EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n") << name;
    EXPECT_EQ(state_.SystemOrder, 8) << name;
    EXPECT_EQ(state_.parameters.Times,
              (std::array<long double, 5>{0, 9, 9, 9, 9}))
        << name;
    EXPECT_EQ(state_.parameters.InitialValues[1], -1) << name;
    EXPECT_FALSE(CursorShapeVisible(con_.CursorShape())) << name;
  }
  // Columns from..to (1-based) of a screen row, in UTF-8.
  std::string Cells(int row, int from, int to) const {
    return Cp866ToUtf8(con_.RowText(row).substr(from - 1, to - from + 1));
  }
  // The values of the task file, one a line, without N and the marker.
  std::vector<std::string> TaskValues() const {
    std::vector<std::string> values;
    const std::string task = ReadFile("lodex.dat");
    size_t p = task.find("\r\n") + 2;
    for (size_t e; (e = task.find("\r\n", p)) != std::string::npos; p = e + 2) {
      values.push_back(task.substr(p, e - p));
    }
    if (!values.empty()) values.pop_back();  // the marker
    return values;
  }
};

std::string TaskText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) AppendFileLine(out, l);
  return out;
}

std::string E23(long double v) { return FormatE23(v); }

TEST_F(EquationEntryTest, OrderTwoWithValuesSharingLines) {
  // The first key is the first of N; the tokens after a value on its line
  // fill the values after it, from N's line on, across the areas; a
  // decimal comma is a decimal point.
  con_.QueueKeys("2 1\r");
  con_.QueueKeys("-0,0025 3\r");
  con_.QueueKeys("4\r");
  con_.QueueKeys("0\r1\r2\r");
  con_.QueueKeys("7 0.5\r");
  con_.QueueKeys("15\r");
  Run();
  EXPECT_EQ(ReadFile("lodex.dat"),
            TaskText({"2", " 1.00000000000000E+0000", "-2.50000000000000E-0003",
                      " 3.00000000000000E+0000", " 4.00000000000000E+0000",
                      " 5.00000000000000E-0001", " 1.50000000000000E+0001",
                      " 0.00000000000000E+0000", " 1.00000000000000E+0000",
                      " 2.00000000000000E+0000", " 7.00000000000000E+0000",
                      "Making Wellcome"}));
  EXPECT_EQ(state_.SystemOrder, 2);
  EXPECT_EQ(state_.parameters.Times,
            (std::array<long double, 5>{0, 0, 1, 2, 7}));
  EXPECT_EQ(state_.parameters.InitialValues[1], 0.5L);
  EXPECT_EQ(state_.parameters.InitialValues[2], 15);
  EXPECT_EQ(state_.parameters.InitialValues[3], -1) << "only 1..N are typed";
  EXPECT_EQ(Cp866ToUtf8(state_.DoneNote),
            "Записано: задача уравнениями в lodex.dat");
  EXPECT_FALSE(CursorShapeVisible(con_.CursorShape()));

  // The screen: the order box, the headings' second rows opening the areas,
  // and each value on its own row as it was typed.
  EXPECT_EQ(Cells(2, 5, 40), " ПОРЯДОК СИСТЕМЫ - N  (2 <= N <= 12)");
  EXPECT_EQ(Cells(3, 5, 12), " N = 2 1");
  EXPECT_EQ(Cells(6, 5, 26), "КОЭФФИЦИЕНТЫ МАТРИЦЫ A");
  EXPECT_EQ(Cells(6, 40, 51), "ВРЕМЯ РАБОТЫ");
  EXPECT_EQ(Cells(13, 40, 56), "НАЧАЛЬНЫЕ УСЛОВИЯ");
  for (const auto& [row, text] : {std::pair{7, "a[1,1]=1 "},
                                  {8, "a[1,2]=-0,0025 "},
                                  {9, "a[2,1]=3 "},
                                  {10, "a[2,2]=4 "},
                                  {11, "        "}}) {
    EXPECT_EQ(Cells(row, 5, 4 + Cp866(text).size()), text);
  }
  EXPECT_EQ(Cells(10, 40, 63), "время конечное    t_k=7 ");
  EXPECT_EQ(Cells(14, 40, 48), "х[1]=0.5 ");
  EXPECT_EQ(Cells(15, 40, 47), "х[2]=15 ");
  EXPECT_EQ(con_.RowBacks(3).substr(0, 6), "777733");
  EXPECT_EQ(con_.RowBacks(7).substr(3, 33), "7" + std::string(31, '2') + "7");
  EXPECT_EQ(con_.RowColors(7).substr(4, 6), "000000");
}

// What F1 says: several numbers on a line fill the next values in order.
// "0 1 0" at a[1,1] of an order-3 task is a[1,1..3]; so across a row of A,
// from A into the times and from t_k into X(t0). A refused token stops its
// line there: what followed it was meant for the values after it.
TEST_F(EquationEntryTest, SeveralNumbersOnALineFillTheNextValues) {
  struct Case {
    const char* name;
    const char* keys;
    std::vector<long double> values;  // A, X(t0), times as in the file
  };
  const Case kCases[] = {
      {"0 1 0 at a[1,1]",
       "3\r0 1 0\r0 0 1\r-1 -2 -3\r0\r1\r2\r3\r1\r0\r0\r",
       {0, 1, 0, 0, 0, 1, -1, -2, -3, 1, 0, 0, 0, 1, 2, 3}},
      {"a row on one line, into the times and into X(t0)",
       "2\r1 2\r3 4 0 1\r2 3 5\r6\r",
       {1, 2, 3, 4, 5, 6, 0, 1, 2, 3}},
      {"N's line, the whole task",
       "2 1 2 3 4 0 1 2 3 5 6\r",
       {1, 2, 3, 4, 5, 6, 0, 1, 2, 3}},
      {"1e300 itself is taken",
       "2 1e300 -1e300 1 1 0 1 2 3 5 6\r",
       {1e300L, -1e300L, 1, 1, 5, 6, 0, 1, 2, 3}},
      {"a refused token drops what follows it",
       "2\r1 abc 9\r2 3 4\r0 1 2 3 5 6\r",
       {1, 2, 3, 4, 5, 6, 0, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    con_.QueueKeys(c.keys);
    Run();
    std::vector<std::string> want;
    for (long double v : c.values) want.push_back(E23(v));
    EXPECT_EQ(TaskValues(), want) << c.name;
  }
}

// A token that is no number, a value beyond 1e300 in magnitude, or a time
// before the one above it is told on the row above the keys with the
// reason; the value is asked again on its own row, empty.
TEST_F(EquationEntryTest, RefusedValuesAreToldAndAskedAgain) {
  struct Case {
    const char* keys;  // each ends with the Esc that leaves at once or asks
    int row, col;      // where the prompt is asked again
    const char* again;
    const char* note;
  } cases[] = {
      {"2\rabc 4\r\x1b", 7, 5,
       "a[1,1]= ", " Не число: abc - введите число, например 1,5 или -2.5E-3"},
      {"2\r1.5.3\r\x1b", 7, 5, "a[1,1]= ", " Не число: 1.5.3 -"},
      {"2\r1e400\r\x1b", 7, 5,
       "a[1,1]= ", " Не принято: 1e400 - по модулю больше 1e300"},
      {"2\r1\r-1,5e301\r\x1b\x1b", 8, 5,
       "a[1,2]= ", " Не принято: -1,5e301 - по модулю больше 1e300"},
      {"2\r1\r1e\r\x1b\x1b", 8, 5, "a[1,2]= ", " Не число: 1e -"},
      {"2\r1\r1\r1\rinf\r\x1b\x1b", 10, 5, "a[2,2]= ", " Не число: inf -"},
      {"2\r1\r2\r3\r4\r5\r1\r\x1b\x1b", 8, 40, "время разгона     t_r= ",
       " t_r = 1 меньше t_0 = 5: нужно t_0 <= t_r <= t_t <= t_k"},
      {"2\r1\r2\r3\r4\r0\r2\r1,5\r\x1b\x1b", 9, 40,
       "время торможения  t_t= ", " t_t = 1.5 меньше t_r = 2: нужно"},
      {"2\r1\r2\r3\r4\r0\r1\r2\r1 8\r\x1b\x1b", 10, 40,
       "время конечное    t_k= ", " t_k = 1 меньше t_t = 2: нужно"},
      {"2.5\r\x1b", 0, 0, "",
       " Не целое число: 2.5 - нужно целое N от 2 до 12"},
      {"13\r\x1b", 0, 0, "", " N = 13 вне пределов: нужно 2 <= N <= 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    con_.QueueKeys(c.keys);
    Run();
    if (c.note[0] != '\0') {
      EXPECT_EQ(Row(24).rfind(c.note, 0), 0u) << Row(24);
    }
    if (c.row > 0) {
      EXPECT_EQ(Cells(c.row, c.col, c.col + Cp866(c.again).size() - 1),
                c.again);
    }
    EXPECT_EQ(Row(25), kKeysRow);
    ExpectUntouched(c.keys);
  }
  // Asked again, a right value goes on as usual and the note is gone.
  con_.QueueKeys("2\rabc\r1,5\r2\r3\r4\r0\r-1\r1\r2\r3\r5\r6\r");
  Run();
  EXPECT_EQ(TaskValues().front(), " 1.50000000000000E+0000");
  EXPECT_EQ(state_.parameters.Times,
            (std::array<long double, 5>{0, 0, 1, 2, 3}));
  EXPECT_EQ(Row(24), "");
}

// Up goes back to the value before and offers it for editing, across the
// areas too; Enter then goes on through the values after it as they stand,
// and what was typed at the value left with Up is offered there again.
TEST_F(EquationEntryTest, UpGoesBackAndShowsTheValueForEditing) {
  con_.QueueKeys("2\r1\r2\r3");
  con_.QueueExtended(kExtUp);  // at a[2,1], with 3 typed
  RunUntilKeysEnd();
  EXPECT_EQ(Cells(8, 5, 14), "a[1,2]=2  ") << "a[1,2] offered for editing";
  EXPECT_EQ(Cells(9, 5, 12), "a[2,1]=3") << "the typed 3 still shown";
  EXPECT_EQ(con_.WhereX(), 9) << "the cursor after the offered value";

  con_.QueueKeys("2\r1\r2\r3");
  con_.QueueExtended(kExtUp);
  con_.QueueKeys("\b7\r");     // a[1,2] = 7
  con_.QueueKey(kKeyEnter);    // a[2,1]: the 3 typed before Up
  con_.QueueKeys("4\r0\r");    // a[2,2], t_0
  con_.QueueExtended(kExtUp);  // at t_r: back to t_0
  con_.QueueExtended(kExtUp);  // and to a[2,2] in the matrix
  con_.QueueKeys("\b5\r\r");   // a[2,2] = 5, t_0 = 0 as it was
  con_.QueueKeys("1\r2\r3\r");
  con_.QueueExtended(kExtUp);     // at х[1]: back to t_k
  con_.QueueKeys("\b4\r8\r9\r");  // t_k = 4, х[1] = 8, х[2] = 9
  Run();
  std::vector<std::string> want;
  for (long double v : {1, 7, 3, 5, 8, 9, 0, 1, 2, 4}) want.push_back(E23(v));
  EXPECT_EQ(TaskValues(), want);

  // Up at a[1,1] stays there.
  con_.QueueKeys("2\r");
  con_.QueueExtended(kExtUp);
  con_.QueueKeys("6\r");
  RunUntilKeysEnd();
  EXPECT_EQ(Cells(7, 5, 12), "a[1,1]=6");
  EXPECT_EQ(Cells(8, 5, 12), "a[1,2]= ");
}

// The screen takes the rows there are: at 24 rows the keys stand on row 24
// and the notes on row 23; at 50 rows the matrix area reaches row 48. The
// value asked stays in view, going on and going back.
TEST_F(EquationEntryTest, LaysOutOnTheRowsThereAre) {
  con_.SetDisplayRows(24);
  const auto order_six_to_a66 = [this] {
    con_.QueueKeys("6\r");
    for (int k = 1; k <= 35; ++k) con_.QueueKeys(std::to_string(k) + "\r");
  };
  order_six_to_a66();
  con_.QueueKeys("x\r");
  RunUntilKeysEnd();
  EXPECT_EQ(Row(24), kKeysRow);
  EXPECT_EQ(Row(23).rfind(" Не число: x", 0), 0u) << Row(23);
  // 16 rows, 7 to 22: a[6,6] asked on the last of them.
  EXPECT_EQ(Cells(22, 5, 12), "a[6,6]= ");
  EXPECT_EQ(Cells(21, 5, 13), "a[6,5]=35");
  EXPECT_EQ(Cells(7, 5, 13), "a[4,3]=21");
  order_six_to_a66();
  for (int k = 0; k < 30; ++k) con_.QueueExtended(kExtUp);
  RunUntilKeysEnd();
  EXPECT_EQ(Cells(7, 5, 14), "a[1,6]=6  ") << "back in view at the top";
  EXPECT_EQ(Cells(22, 5, 13), "a[4,3]=21");

  con_.SetDisplayRows(50);
  con_.QueueKeys("6\r");
  for (int k = 1; k <= 36; ++k) con_.QueueKeys(std::to_string(k) + "\r");
  RunUntilKeysEnd();
  EXPECT_EQ(Row(50), kKeysRow);
  EXPECT_EQ(Cells(7, 5, 12), "a[1,1]=1");
  EXPECT_EQ(Cells(42, 5, 13), "a[6,6]=36");
  EXPECT_EQ(con_.RowBacks(48).substr(4, 31), std::string(31, '2'));
  EXPECT_EQ(con_.RowBacks(48).substr(39, 31), std::string(31, '7'))
      << "the initial vector's area opens at х[1]";
}

// A terminal resized while a value is typed lays the screen out anew for
// its rows, with the typing where it stood.
TEST_F(EquationEntryTest, ATerminalResizedWhileTypingLaysTheScreenOutAnew) {
  con_.QueueKeys("1");
  con_.QueueResize(30);  // at the order prompt
  con_.QueueKeys("2\r");
  for (int k = 1; k <= 20; ++k) con_.QueueKeys(std::to_string(k) + "\r");
  con_.QueueKeys("2");
  con_.QueueResize(50);
  con_.QueueKeys("1\r");
  RunUntilKeysEnd();
  EXPECT_EQ(Cells(3, 5, 11), " N = 12");
  EXPECT_EQ(Row(50), kKeysRow);
  EXPECT_EQ(Cells(7, 5, 12), "a[1,1]=1") << "the whole of A in view";
  EXPECT_EQ(Cells(27, 5, 14), "a[2,9]=21 ");
  EXPECT_EQ(Cells(28, 5, 13), "a[2,10]= ");
  con_.QueueKeys("2\r1\r2\r3");
  con_.QueueResize(24);
  RunUntilKeysEnd();
  EXPECT_EQ(Row(24), kKeysRow);
  EXPECT_EQ(Cells(9, 5, 12), "a[2,1]=3") << "the typed 3 where it stood";
}

// The note row says what t_r and t_t do while they are asked.
TEST_F(EquationEntryTest, TheTimePromptsSayWhatThePhasesDo) {
  const char* kHints[] = {
      " t_0 - начало: движение из X(t0); от t_0 до t_r - разгон",
      " В ГРАФИКАХ в момент t_r x_N меняет знак: x_N := -x_N, дальше "
      "торможение",
      " В ГРАФИКАХ в момент t_t x_(N-1) := 0 и x_N := 0, дальше свободное "
      "движение",
      " t_k - конец наблюдения; при t_r = t_t = t_k фаз нет, как в отчете "
      "анализа",
  };
  for (int k = 0; k < 4; ++k) {
    con_.QueueKeys("2 1 2 3 4\r");
    for (int j = 0; j < k; ++j) con_.QueueKeys(std::to_string(j) + "\r");
    RunUntilKeysEnd();
    EXPECT_EQ(Row(24), kHints[k]);
  }
  con_.QueueKeys("2 1 2 3 4\r");
  con_.QueueExtended(kExtF1);
  RunUntilKeysEnd();
  const std::string help = con_.Dump();
  EXPECT_NE(help.find("в t_r x_N := -x_N, в t_t x_(N-1) := 0 и x_N := 0"),
            std::string::npos)
      << help;
}

// F1 at the order prompt and while a value is typed shows the entry's
// keys; any key gives the screen back and the typing goes on.
TEST_F(EquationEntryTest, F1ShowsTheKeysAndTheTypingGoesOn) {
  con_.QueueKeys("2\r1");
  con_.QueueExtended(kExtF1);
  RunUntilKeysEnd();
  EXPECT_EQ(Row(2), "  Ввод уравнений: клавиши");
  state_.SystemOrder = 8;  // as the entry cut short by the test left it

  con_.QueueExtended(kExtF1);
  con_.QueueKey('q');  // closes the help, not part of N
  con_.QueueKeys("2\r1");
  con_.QueueExtended(kExtF1);
  con_.QueueKey(kKeyEsc);
  con_.QueueKeys(",5\r\x1b\x1b");
  Run();
  EXPECT_EQ(Cells(3, 5, 10), " N = 2");
  EXPECT_EQ(Cells(7, 5, 17), "a[1,1]=1,5   ");
  EXPECT_EQ(Cells(8, 5, 12), "a[1,2]= ");
  ExpectUntouched("left at a[1,2]");
}

TEST_F(EquationEntryTest, TheFirstKeyIsTheFirstOfNAndEmptyLinesPassed) {
  // An empty line at the order prompt is passed over and N is read on the
  // next row; "5" is N = 5 from its first key, so a[1,5] is in the first
  // row of A.
  con_.QueueKeys("\r5\r");
  con_.QueueKeys("1 2 3 4 5\r");
  con_.QueueKeys("\x1b\x1b");
  Run();
  EXPECT_EQ(Cells(2, 5, 10), " N =  ");
  EXPECT_EQ(Cells(3, 5, 6), "5 ");
  EXPECT_EQ(Cells(11, 5, 12), "a[1,5]=5");
  EXPECT_EQ(Cells(12, 5, 12), "a[2,1]= ");
  ExpectUntouched("left at a[2,1]");
}

TEST_F(EquationEntryTest, OrderPromptRefusesAndLeaves) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case kCases[] = {
      {"Esc at once", "\x1b"},
      {"Esc after an order below 2", "1\r\x1b"},
      {"Esc after 13", "13\r\x1b"},
      {"Esc after a huge order", "99999999999999999999999\r\x1b"},
      {"Esc after a fraction", "2.5\r\x1b"},
      {"Esc erases a typed N, the second Esc leaves", "2\x1b\x1b"},
      {"Esc at a[1,1] leaves without a question", "2\r\x1b"},
  };
  for (const Case& c : kCases) {
    ScriptedConsole con;
    ShellState state(con);
    std::swap(state.paths, state_.paths);
    state.KindMarker = "Making Wellcome";
    state.SystemOrder = 8;
    con.QueueKeys(c.keys);
    EnterEquations(state);
    EXPECT_EQ(con.KeysLeft(), 0) << c.name;
    EXPECT_EQ(state.SystemOrder, 8) << c.name;
    EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n") << c.name;
    std::swap(state.paths, state_.paths);
  }
}

TEST_F(EquationEntryTest, WrongOrderClearsTheBoxAFractionDoesNot) {
  // 13 is out of range: the box is cleared and asked again. 2.5 is no
  // integer: the box stays and N is asked on its next row.
  con_.QueueKeys("13\r");
  con_.QueueKeys("2.5\r");
  con_.QueueKeys("2\r");
  con_.QueueKeys("\x1b");
  Run();
  EXPECT_EQ(Cells(2, 5, 12), " N = 2.5");
  EXPECT_EQ(Cells(3, 5, 6), "2 ");
  EXPECT_EQ(state_.SystemOrder, 8);
}

// Once a value is typed, Esc on an empty line asks first: Esc again
// leaves, any other key goes on with the same value.
TEST_F(EquationEntryTest, EscAfterValuesAsksBeforeItLeaves) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case kCases[] = {
      {"matrix, after erasing typed text", "2\r1\r12\x1b\x1b\x1b"},
      {"times", "2\r1\r2\r3\r4\r0\r1\r\x1b\x1b"},
      {"initial vector", "2\r1\r2\r3\r4\r0\r1\r2\r3\r5\r\x1b\x1b"},
  };
  for (const Case& c : kCases) {
    con_.QueueKeys(c.keys);
    Run();
    ExpectUntouched(c.name);
  }

  con_.QueueKeys("2\r1\r\x1b");
  RunUntilKeysEnd();
  EXPECT_EQ(Row(24), kLeaveQuestion);
  state_.SystemOrder = 8;
  con_.QueueKeys("2\r1\r\x1bq");  // q: not leaving
  con_.QueueKeys("7\r");
  RunUntilKeysEnd();
  EXPECT_EQ(Cells(8, 5, 12), "a[1,2]=7");
  EXPECT_EQ(Row(24), "") << "the question is gone";
}

// From the first value typed, Ctrl-C asks: a second Ctrl-C ends the
// program, any other key goes on with the line as it was typed.
TEST_F(EquationEntryTest, CtrlCAsksOnceValuesAreTyped) {
  {
    GuardWatchingConsole con;
    ShellState state(con);
    std::swap(state.paths, state_.paths);
    con.QueueKeys("2\r1\r4\x1b\x1b\x1b");
    EnterEquations(state);
    std::swap(state.paths, state_.paths);
    // N and a[1,1] are read unguarded, the keys after a[1,1] guarded.
    EXPECT_EQ(con.guarded_at_read,
              (std::vector<bool>{false, false, false, false, true, true, true,
                                 true}));
    EXPECT_FALSE(con.InterruptGuarded()) << "left: the guard is dropped";
  }

  con_.QueueKeys("2\r1\r4");
  con_.QueueExtended(kExtInterrupt);
  RunUntilKeysEnd();
  EXPECT_EQ(Row(24),
            " Ctrl-C еще раз - выход из программы без записи, другая клавиша "
            "- дальше");

  con_.QueueKeys("2\r1\r4");
  con_.QueueExtended(kExtInterrupt);
  con_.QueueKey('q');
  con_.QueueKeys("2\r");  // a[1,2] = 42
  con_.QueueExtended(kExtInterrupt);
  con_.QueueExtended(kExtInterrupt);
  EXPECT_THROW(EnterEquations(state_), InterruptEnded);
  EXPECT_EQ(Cells(8, 5, 13), "a[1,2]=42");
  EXPECT_EQ(ReadFile("lodex.dat"), "old task\r\n");
}

TEST_F(EquationEntryTest, OrderTwelveScrollsTheMatrixArea) {
  con_.QueueKeys("12\r");
  for (int k = 1; k <= 144; ++k) con_.QueueKeys(std::to_string(k) + "\r");
  con_.QueueKeys("0\r1\r2\r3\r");
  for (int k = 1; k <= 12; ++k) con_.QueueKeys("0.5\r");
  Run();
  // The 17-row area ends with the last values.
  EXPECT_EQ(Cells(7, 5, 16), "a[11,8]=128 ");
  EXPECT_EQ(Cells(23, 5, 17), "a[12,12]=144 ");
  const std::string task = ReadFile("lodex.dat");
  int lines = 0;
  for (size_t p = 0; (p = task.find("\r\n", p)) != std::string::npos; p += 2) {
    ++lines;
  }
  EXPECT_EQ(lines, 12 * 12 + 12 + 6);
  EXPECT_EQ(task.substr(task.size() - 17), "Making Wellcome\r\n");
}

TEST_F(EquationEntryTest, AFailedWriteIsToldAndTheOldTaskStays) {
  con_.QueueKeys("2\r1\r2\r3\r4\r0\r1\r2\r3\r5\r6\r");
  con_.QueueKey('q');  // ends the message's wait, left for the menu
  {
    ScopedWriteFailureForTesting failing;
    EnterEquations(state_);
  }
  EXPECT_EQ(con_.KeysLeft(), 1);
  EXPECT_EQ(Row(24), "Ошибка записи файла " + Path("lodex.dat").string());
  EXPECT_TRUE(state_.DoneNote.empty());
  ExpectUntouched("failed write");
}

}  // namespace
}  // namespace lodex
