#include "entry/equation_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "toolkit/shell_test_support.h"

namespace lodex {
namespace {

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
};

std::string TaskText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) AppendFileLine(out, l);
  return out;
}

TEST_F(EquationEntryTest, OrderTwoWithValuesSharingAndDroppingLines) {
  // The first key only wakes the prompt; after N and after t_k the rest of
  // the line is the next value, after every other value it is dropped; a
  // decimal comma is a decimal point.
  con_.QueueKey('x');
  con_.QueueKeys("2 1\r");
  con_.QueueKeys("-0,0025 9\r");
  con_.QueueKeys("3\r4\r");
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
  // a value fed from the N line leaving its prompt without an echo.
  EXPECT_EQ(Cells(2, 5, 40), " ПОРЯДОК СИСТЕМЫ - N  (2 <= N <= 12)");
  EXPECT_EQ(Cells(3, 5, 12), " N = 2 1");
  EXPECT_EQ(Cells(6, 5, 26), "КОЭФФИЦИЕНТЫ МАТРИЦЫ A");
  EXPECT_EQ(Cells(6, 40, 51), "ВРЕМЯ РАБОТЫ");
  EXPECT_EQ(Cells(13, 40, 56), "НАЧАЛЬНЫЕ УСЛОВИЯ");
  EXPECT_EQ(Cells(7, 5, 34), "a[1,1]=a[1,2]=-0,0025 9       ");
  EXPECT_EQ(Cells(8, 5, 12), "a[2,1]=3");
  EXPECT_EQ(Cells(10, 40, 67), "время конечное    t_k=7 0.5 ");
  EXPECT_EQ(Cells(14, 40, 52), "х[1]=х[2]=15 ");
  EXPECT_EQ(con_.RowBacks(3).substr(0, 6), "777733");
  EXPECT_EQ(con_.RowBacks(7).substr(3, 33), "7" + std::string(31, '2') + "7");
  EXPECT_EQ(con_.RowColors(7).substr(4, 6), "000000");
}

// A token that is no number, or a time before the one above it, is told on
// row 24 with the reason; the rest of its line is dropped and the value is
// asked again on the next row. The keys stand on row 25 all along.
TEST_F(EquationEntryTest, RefusedValuesAreToldAndAskedAgain) {
  struct Case {
    const char* keys;  // each ends with Esc on the prompt asked again
    int row;           // where the prompt is asked again
    const char* again;
    const char* note;
  } cases[] = {
      {"x2\rabc 4\r\x1b", 8,
       "a[1,1]= ", " Не число: abc - введите число, например 1,5 или -2.5E-3"},
      {"x2\r1.5.3\r\x1b", 8, "a[1,1]= ", " Не число: 1.5.3 -"},
      {"x2\r1\r1e\r\x1b", 9, "a[1,2]= ", " Не число: 1e -"},
      {"x2\r1\r1\r1\rinf\r\x1b", 11, "a[2,2]= ", " Не число: inf -"},
      {"x2\r1\r2\r3\r4\r5\r1\r\x1b", 9, "время разгона     t_r= ",
       " t_r = 1 меньше t_0 = 5: нужно t_0 <= t_r <= t_t <= t_k"},
      {"x2\r1\r2\r3\r4\r0\r2\r1,5\r\x1b", 10,
       "время торможения  t_t= ", " t_t = 1.5 меньше t_r = 2: нужно"},
      {"x2\r1\r2\r3\r4\r0\r1\r2\r1 8\r\x1b", 11,
       "время конечное    t_k= ", " t_k = 1 меньше t_t = 2: нужно"},
      {"x2.5\r\x1b", 0, "", " Не целое число: 2.5 - нужно целое N от 2 до 12"},
      {"x13\r\x1b", 0, "", " N = 13 вне пределов: нужно 2 <= N <= 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    con_.QueueKeys(c.keys);
    Run();
    EXPECT_EQ(Row(24).rfind(c.note, 0), 0u) << Row(24);
    const int left = c.row >= 7 && c.row <= 11 && c.again[0] != 'a' ? 40 : 5;
    if (c.row > 0) {
      EXPECT_EQ(Cells(c.row, left, left + Cp866(c.again).size() - 1), c.again);
    }
    EXPECT_EQ(Row(25),
              "Enter - дальше  Backspace - стереть  Esc на пустой строке - "
              "выход  F1 - клавиши");
    ExpectUntouched(c.keys);
  }

  // Asked again, a right value goes on as usual and the note is gone.
  con_.QueueKeys("x2\rabc\r1,5\r2\r3\r4\r0\r-1\r1\r2\r3\r5\r6\r");
  Run();
  const std::string task = ReadFile("lodex.dat");
  EXPECT_EQ(task.substr(3, 23), " 1.50000000000000E+0000");
  EXPECT_EQ(state_.parameters.Times,
            (std::array<long double, 5>{0, 0, 1, 2, 3}));
  EXPECT_EQ(Row(24), "");
}

// F1 at the first key's wait and while a value is typed shows the entry's
// keys; any key gives the screen back and the typing goes on.
TEST_F(EquationEntryTest, F1ShowsTheKeysAndTheTypingGoesOn) {
  con_.QueueKeys("x2\r1");
  con_.QueueExtended(kExtF1);
  EXPECT_THROW(EnterEquations(state_), ScriptExhausted);
  EXPECT_EQ(Row(2), "  Ввод уравнений: клавиши");
  state_.SystemOrder = 8;  // as the entry cut short by the test left it

  con_.QueueExtended(kExtF1);
  con_.QueueKey('q');  // closes the help, not the first key
  con_.QueueKeys("x2\r1");
  con_.QueueExtended(kExtF1);
  con_.QueueKey(kKeyEsc);
  con_.QueueKeys(",5\r\x1b");
  Run();
  EXPECT_EQ(Cells(3, 5, 10), " N = 2");
  EXPECT_EQ(Cells(7, 5, 17), "a[1,1]=1,5   ");
  EXPECT_EQ(Cells(8, 5, 12), "a[1,2]= ");
  ExpectUntouched("left at a[1,2]");
}

TEST_F(EquationEntryTest, FirstKeyIsSwallowedAndEmptyLinesPassed) {
  // "5" and Enter at the N prompt: the 5 is the waking key and not shown,
  // the empty line is passed over and N is read on the next row; its Enter
  // scrolls the three-row box.
  con_.QueueKeys("5\r");
  con_.QueueKeys("2\r");
  con_.QueueKeys("\x1b");  // leave at a[1,1]
  Run();
  EXPECT_EQ(Cells(2, 5, 10), " N =  ");
  EXPECT_EQ(Cells(3, 5, 6), "2 ");
  EXPECT_EQ(Cells(7, 5, 12), "a[1,1]= ");
  ExpectUntouched("left at a[1,1]");
}

TEST_F(EquationEntryTest, OrderPromptRefusesAndLeaves) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case kCases[] = {
      {"Esc at once", "\x1b"},
      {"Esc after an order below 2", "x1\r\x1b"},
      {"Esc after 13", "x13\r\x1b"},
      {"Esc after a huge order", "x99999999999999999999999\r\x1b"},
      {"Esc after a fraction", "x2.5\r\x1b"},
      {"Esc erases a typed N, the wait's Esc leaves",
       "x2\x1b"
       "1\r\x1b"},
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
  // integer: the box stays and the next key wakes the prompt again.
  con_.QueueKeys("x13\r");
  con_.QueueKeys("y2.5\r");
  con_.QueueKeys("z2\r");
  con_.QueueKeys("\x1b");
  Run();
  EXPECT_EQ(Cells(2, 5, 12), " N = 2.5");
  EXPECT_EQ(Cells(3, 5, 6), "2 ");
  EXPECT_EQ(state_.SystemOrder, 8);
}

TEST_F(EquationEntryTest, EscOnAnEmptyLineLeavesAtEveryValuePrompt) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case kCases[] = {
      {"matrix, after erasing typed text", "x2\r1\r12\x1b\x1b"},
      {"times", "x2\r1\r2\r3\r4\r0\r1\r\x1b"},
      {"initial vector", "x2\r1\r2\r3\r4\r0\r1\r2\r3\r5\r\x1b"},
  };
  for (const Case& c : kCases) {
    con_.QueueKeys(c.keys);
    Run();
    ExpectUntouched(c.name);
  }
}

TEST_F(EquationEntryTest, OrderTwelveScrollsTheMatrixArea) {
  con_.QueueKeys("x12\r");
  for (int k = 1; k <= 144; ++k) con_.QueueKeys(std::to_string(k) + "\r");
  con_.QueueKeys("0\r1\r2\r3\r");
  for (int k = 1; k <= 12; ++k) con_.QueueKeys("0.5\r");
  Run();
  // The 17-row area ends with the last prompts; its bottom row is the one
  // the last Enter opened.
  EXPECT_EQ(Cells(7, 5, 16), "a[11,9]=129 ");
  EXPECT_EQ(Cells(22, 5, 17), "a[12,12]=144 ");
  EXPECT_EQ(Cells(23, 5, 9), "     ");
  const std::string task = ReadFile("lodex.dat");
  int lines = 0;
  for (size_t p = 0; (p = task.find("\r\n", p)) != std::string::npos; p += 2) {
    ++lines;
  }
  EXPECT_EQ(lines, 12 * 12 + 12 + 6);
  EXPECT_EQ(task.substr(task.size() - 17), "Making Wellcome\r\n");
}

TEST_F(EquationEntryTest, AFailedWriteIsToldAndTheOldTaskStays) {
  con_.QueueKeys("x2\r1\r2\r3\r4\r0\r1\r2\r3\r5\r6\r");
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
