#include "motion/phased_run.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <unsupported/Eigen/MatrixFunctions>

#include "common/cp866.h"
#include "common/motion_file.h"
#include "common/number_format.h"
#include "motion/motion_test_support.h"

namespace lodex {
namespace {

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

class PhasedRunTest : public MotionTest {
 protected:
  bool Run() { return RunPhases(state_, first_).ok(); }
  MotionData first_;
};

// A complex pair and a real root, all stable.
const std::vector<std::vector<long double>> kPair = {
    {-1, 2, 0}, {-2, -1, 1}, {0, 0.5L, -3}};

TEST_F(PhasedRunTest, WorkedGridOfThreeIntervals) {
  WriteTask(EquationTask(kPair, {1, 2, 3}, {0, 1, 2, 10}));
  Analyse();
  CountingEngine();
  ASSERT_TRUE(Run());
  EXPECT_EQ(EngineRuns(), 2);
  const std::string text = ReadFile("lodex.tab");
  const std::string header = std::string(9, ' ') + "t" + std::string(7, ' ') +
                             std::string(10, ' ') + "X1" + std::string(8, ' ') +
                             std::string(10, ' ') + "X2" + std::string(8, ' ') +
                             std::string(9, ' ') + "X3" + std::string(8, ' ');
  ASSERT_EQ(text.substr(0, header.size() + 2), header + "\r\n");
  // 20 lines 0 .. 0.95, 20 lines 1 .. 1.95, 80 lines 2 .. 9.9; t_k never.
  std::vector<std::string> want;
  for (int i = 0; i < 40; ++i) want.push_back(FormatFixed(i * 0.05L, 20, 10));
  for (int i = 0; i < 80; ++i)
    want.push_back(FormatFixed(2 + i * 0.1L, 20, 10));
  std::vector<std::string_view> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 121u);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[i + 1].substr(0, 20), want[i]) << "line " << i + 2;
    EXPECT_EQ(lines[i + 1].size(), 80u);
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // The engine's counter and the first interval's solution are back.
  EXPECT_EQ(ReadFile("lodex.mot").substr(0, 3), "2\r\n");
  EXPECT_EQ(first_.order, 3);
}

// The phased motion against exp(A t): acceleration from X(t0), braking from
// the state at t_r with x_N negated, free run from the state at t_t with the
// last two states zeroed. Within `relative` of the line's largest state.
void ExpectMatrixExponential(const TaskData& task,
                             const std::vector<std::vector<long double>>& rows,
                             long double relative = 1e-9L) {
  const int n = task.order;
  Matrix a(n, n);
  Vector x0(n);
  for (int i = 0; i < n; ++i) {
    x0(i) = task.initial_values[i + 1];
    for (int j = 0; j < n; ++j) a(i, j) = task.matrix[i + 1][j + 1];
  }
  const auto& t = task.times;
  const auto at = [&](long double tau) -> Matrix {
    return Matrix(a * tau).exp();
  };
  Vector braking = at(t[2] - t[1]) * x0;
  braking(n - 1) = -braking(n - 1);
  Vector free_run = at(t[3] - t[2]) * braking;
  free_run(n - 1) = 0;
  free_run(n - 2) = 0;
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    const long double time = row[0];
    Vector exact = time < t[2] - 1e-9L   ? Vector(at(time - t[1]) * x0)
                   : time < t[3] - 1e-9L ? Vector(at(time - t[2]) * braking)
                                         : Vector(at(time - t[3]) * free_run);
    // Relative to the line's largest state, plus half the last printed
    // decimal.
    const long double tolerance =
        relative * exact.cwiseAbs().maxCoeff() + 6e-11L;
    for (int r = 0; r < n; ++r) {
      EXPECT_NEAR(static_cast<double>(row[r + 1]),
                  static_cast<double>(exact(r)), static_cast<double>(tolerance))
          << "x" << r + 1 << " at t = " << static_cast<double>(time);
    }
  }
}

TEST_F(PhasedRunTest, PhasedMotionMatchesTheMatrixExponential) {
  {
    SCOPED_TRACE("complex pair and a real root, order 3");
    // Values near a hundred, so that ten decimals show 1e-12 of them.
    const TaskData task =
        EquationTask(kPair, {100, -200, 300}, {0.5L, 1.5L, 2.25L, 6});
    WriteTask(task);
    Analyse();
    ASSERT_TRUE(Run());
    ExpectMatrixExponential(task, Table(3));
  }
  {
    // A Jordan block of 3 at -2 beside -1 and -5, under an integer
    // similarity: the polynomial's roots fail and the matrix's own roots
    // give the first motion; each later interval starts from another state
    // on that decomposition.
    SCOPED_TRACE("solved by the matrix's own roots, order 5");
    const TaskData task = EquationTask({{-3, 4, -1, -2, 1},
                                        {2, -1, -1, 1, 2},
                                        {-4, 1, 0, -2, -2},
                                        {4, -4, 0, 2, 1},
                                        {-8, -7, 7, -1, -10}},
                                       {10, -20, 30, 5, -5}, {0, 1, 2.5L, 6});
    WriteTask(task);
    Analyse();
    ASSERT_NE(ReadFile("lodex.ans").find(Cp866("КОРНИ ВЗЯТЫ ИЗ МАТРИЦЫ А")),
              std::string::npos);
    ASSERT_TRUE(Run());
    ExpectMatrixExponential(task, Table(5));
  }
  {
    // Close roots whose first motion passes on large constants that
    // cancel: a later interval's state fails on the stored decomposition
    // and passes on the second route. A near-defective pair beside two
    // roots, and a nilpotent block of 4 with 1e-9 in its corner.
    SCOPED_TRACE("later intervals on the second route");
    const TaskData cases[] = {
        EquationTask({{0.383992617893276L, 1.50651507268790L,
                       0.502171680466687L, -2.00000003128784L},
                      {-6.52388864157274L, -5.13989599239163L,
                       -1.00434336093337L, 1.49782831953331L},
                      {12.5152019822817L, 5.50651513526357L, 0.375305864738691L,
                       5.50651516655140L},
                      {-2.50651513526357L, -2.00434342350905L,
                       -1.50217171175452L, -0.126865815727996L}},
                     {-0.453752216820761L, -0.206017658101674L,
                      0.850563929983651L, 0.703926609617610L},
                     {0, 2, 5, 10}),
        EquationTask(
            {{4, 1, -4, -2, -2, 0},
             {-2.99999999742540L, -1, 2, 0, 0.999999998712698L, 0},
             {1.00000000257460L, 0, -1, -1, -1.00000000128730L, 0},
             {-3.00000000514921L, 0, 3, 2, 2.00000000257460L, 0},
             {7, 3, -8, -4, -3, 1},
             {2.99999999742540L, -5.42101086242752e-20L, -1, 1,
              -0.999999998712698L, -1}},
            {0.791960980570052L, 0.870672925242281L, 0.702106477569264L,
             0.750759310082945L, -0.199629303853090L, -0.935615533892752L},
            {0, 2, 5, 10}),
    };
    for (const TaskData& task : cases) {
      WriteTask(task);
      Analyse();
      ASSERT_TRUE(Run());
      ExpectMatrixExponential(task, Table(task.order), 1e-6L);
    }
  }
  {
    SCOPED_TRACE("shipped scheme task, order 8");
    CopyShippedData();
    Analyse();
    ASSERT_TRUE(Run());
    Result<TaskData> task = ParseTaskFile(ReadFile("lodex.dat"), "lodex.dat");
    ASSERT_TRUE(task.ok());
    ExpectMatrixExponential(*task, Table(8));
  }
}

TEST_F(PhasedRunTest, GridEdgeCases) {
  {
    SCOPED_TRACE("no braking and no free run: 140 steps, two engine runs");
    WriteTask(EquationTask(kPair, {1, 2, 3}, {0, 1, 1, 1}));
    Analyse();
    CountingEngine();
    ASSERT_TRUE(Run());
    EXPECT_EQ(EngineRuns(), 2);
    const auto rows = Table(3);
    ASSERT_EQ(rows.size(), 140u);
    EXPECT_EQ(FormatFixed(rows[139][0], 20, 10),
              FormatFixed(139 / 140.0L, 20, 10));
  }
  {
    SCOPED_TRACE("empty acceleration: the braking starts from X(t0)");
    WriteTask(EquationTask(kPair, {1, 2, 3}, {0, 0, 1, 2}));
    Analyse();
    ASSERT_TRUE(Run());
    const auto rows = Table(3);
    ASSERT_EQ(rows.size(), 20u + 50u);
    EXPECT_EQ(rows[0], (std::vector<long double>{0, 1, 2, -3}));
  }
  {
    SCOPED_TRACE("every interval empty: the header alone");
    WriteTask(EquationTask(kPair, {1, 2, 3}, {1, 1, 1, 1}));
    Analyse();
    ASSERT_TRUE(Run());
    EXPECT_EQ(SplitLines(ReadFile("lodex.tab")).size(), 1u);
  }
}

TEST_F(PhasedRunTest, FinerStepsAsSoonAsBrakingAndFreeRunAreBelowTheirBounds) {
  // The acceleration takes 140 steps when |t_r - t_t| < 1e-10 and
  // |t_k - t_t| < 0.001, not only when the three times are equal; a free
  // run or a braking shorter than half a step adds no line.
  struct Case {
    const char* name;
    std::array<long double, 4> times;
    size_t lines;
    long double step;
  };
  const Case kCases[] = {
      {"free run of 0.0005", {0, 1, 1, 1.0005L}, 140, 1 / 140.0L},
      {"free run of 0.002", {0, 1, 1, 1.002L}, 20, 0.05L},
      {"braking of 1e-9", {0, 1, 1 + 1e-9L, 1 + 1e-9L}, 40, 0.05L},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteTask(EquationTask(kPair, {1, 2, 3}, c.times));
    Analyse();
    ASSERT_TRUE(Run());
    const auto rows = Table(3);
    ASSERT_EQ(rows.size(), c.lines);
    EXPECT_EQ(FormatFixed(rows[1][0], 20, 10), FormatFixed(c.step, 20, 10));
  }
}

TEST_F(PhasedRunTest, AnUnstableMotionKeepsItsFieldsApart) {
  // x1 grows as e^(20 t): past 1e9 after a second, 1e17 at the end.
  const TaskData task = EquationTask({{20, 0, 0}, {0, -1, 0}, {0, 0, -2}},
                                     {1, 1, 1}, {0, 1, 1.5L, 2});
  WriteTask(task);
  Analyse();
  ASSERT_TRUE(Run());
  const std::string text = ReadFile("lodex.tab");
  const std::vector<std::string_view> lines = SplitLines(text);
  const std::string_view last = lines.back();
  // The time fits its field; the wide x1 comes after a blank.
  EXPECT_EQ(last[20], ' ');
  EXPECT_GT(last.size(), 80u);
  ExpectMatrixExponential(task, Table(3));
}

TEST_F(PhasedRunTest, RepeatingTheRunGivesTheSameFiles) {
  CopyShippedData();
  Analyse();
  const std::string task = ReadFile("lodex.dat");
  const std::string motion = ReadFile("lodex.mot");
  ASSERT_TRUE(Run());
  const std::string table = ReadFile("lodex.tab");
  EXPECT_EQ(ReadFile("lodex.dat"), task);
  EXPECT_EQ(ReadFile("lodex.mot"), motion);
  ASSERT_TRUE(Run());
  EXPECT_EQ(ReadFile("lodex.tab"), table);
  EXPECT_EQ(ReadFile("lodex.dat"), task);
  EXPECT_EQ(ReadFile("lodex.mot"), motion);
  EXPECT_EQ(state_.SystemOrder, 8);
  EXPECT_EQ(state_.KindMarker, "Making Hello8");
  EXPECT_EQ(state_.parameters.Times[4], 4);
}

TEST_F(PhasedRunTest, SchemeTaskValuesComeFromTheParameterFile) {
  CopyShippedData();
  Analyse();
  const std::string task_before = ReadFile("lodex.dat");
  // A parameter file whose initial values and times differ from the
  // task's: the memory takes them at the end, the task file is never
  // written.
  std::string par = ReadFile("lodex.par");
  ParameterSet set;
  ASSERT_TRUE(LoadParameters(Path("lodex.par"), set).ok());
  set.InitialValues[8] = 2;
  set.Times[4] = 5;
  ASSERT_TRUE(SaveParameters(Path("lodex.par"), set).ok());
  ASSERT_TRUE(Run());
  EXPECT_EQ(ReadFile("lodex.dat"), task_before);
  EXPECT_EQ(state_.parameters.InitialValues[8], 2);
  EXPECT_EQ(state_.parameters.Times[4], 5);
}

TEST_F(PhasedRunTest, EquationTaskIsPutBackAsItWas) {
  WriteTask(EquationTask(kPair, {1, 2, 3}, {0, 1, 2, 3}));
  Analyse();
  const std::string task = ReadFile("lodex.dat");
  // The parameter file holds the scheme's values; it is not read.
  WriteFile("lodex.par", "garbage\r\n");
  state_.parameters.InitialValues[1] = 99;
  ASSERT_TRUE(Run());
  EXPECT_EQ(ReadFile("lodex.dat"), task);
  EXPECT_EQ(state_.parameters.InitialValues[1], 1);
  EXPECT_EQ(state_.parameters.Times[4], 3);
}

// The failure paths: each shows its message, leaves the key for the next
// screen, and leaves the files as they were before the command.
class PhasedRunFailureTest : public PhasedRunTest {
 protected:
  void Prepare(const TaskData& task) {
    WriteTask(task);
    Analyse();
    WriteFile("lodex.tab", "old table\r\n");
    before_ = Snapshot();
  }
  std::vector<std::string> Snapshot() const {
    return {ReadFile("lodex.dat"), ReadFile("lodex.mot"),
            ReadFile("lodex.tab")};
  }
  void ExpectStopped(const std::string& message_utf8) {
    con_.QueueKey(kKeyEnter);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Row(5).substr(0, 4 + message_utf8.size()), "    " + message_utf8);
    EXPECT_EQ(con_.KeysLeft(), 1);
    while (con_.KeyPressed()) con_.ReadKey();
    EXPECT_EQ(con_.Suspends(), con_.Resumes());
    if (!before_.empty()) {
      EXPECT_EQ(Snapshot(), before_);
    }
    EXPECT_TRUE(Leftovers().empty());
  }
  // Temporaries and scratch directories of this process.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(kTemporaryPrefix)) found.push_back(name);
    }
    return found;
  }
  bool Has(const std::string& name) const { return temp_.Has(name); }
  std::vector<std::string> before_;
};

TEST_F(PhasedRunFailureTest, NoCompletedAnalysis) {
  WriteTask(EquationTask(kPair, {1, 2, 3}, {0, 1, 2, 3}));
  CountingEngine();
  ExpectStopped("Сначала выполните анализ системы");
  EXPECT_FALSE(Has("lodex.tab"));
  WriteFile("lodex.mot", "1\r\n");  // a failed analysis
  ExpectStopped("Сначала выполните анализ системы");
  EXPECT_EQ(EngineRuns(), 0);
  EXPECT_FALSE(Has("lodex.tab"));
  EXPECT_EQ(EngineRuns(), 0);
}

// A task entered or edited after its analysis is not tabulated from the
// old solution: the order, any matrix entry and X(t0) are compared.
TEST_F(PhasedRunFailureTest, ATaskChangedSinceItsAnalysis) {
  const TaskData analysed = EquationTask(kPair, {1, 2, 3}, {0, 1, 2, 3});
  struct Case {
    const char* name;
    TaskData task;
    bool report_kept;  // the report's first section is there
  };
  std::vector<Case> cases;
  // Against the report the printed digits must agree; against the stored
  // solution alone, beyond the rounding of its coefficients.
  TaskData x0 = analysed;
  x0.initial_values[2] = 2.0000001L;
  TaskData x0_far = analysed;
  x0_far.initial_values[2] = 2.0001L;
  TaskData entry = analysed;
  entry.matrix[3][1] = 1e-9L;
  TaskData edited = analysed;
  edited.matrix[1][2] = 2.5L;
  cases.push_back({"X(t0), against the report", x0, true});
  cases.push_back({"X(t0), against the stored solution", x0_far, false});
  cases.push_back({"a matrix entry", entry, true});
  cases.push_back(
      {"a matrix entry, against the stored solution", entry, false});
  cases.push_back(
      {"an edited matrix entry, against the stored solution", edited, false});
  cases.push_back({"the order",
                   EquationTask({{-1, 0}, {0, -2}}, {1, 1}, {0, 1, 2, 3}),
                   true});
  CountingEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTask(analysed);
    Analyse();
    WriteTask(c.task);
    if (!c.report_kept) std::filesystem::remove(Path("lodex.ans"));
    WriteFile("lodex.tab", "old table\r\n");
    before_ = Snapshot();
    const std::string report = c.report_kept ? ReadFile("lodex.ans") : "";
    ExpectStopped("Задача изменена после анализа: выполните анализ");
    EXPECT_EQ(EngineRuns(), 0);
    EXPECT_EQ(c.report_kept ? ReadFile("lodex.ans") : "", report);
  }
  // The times are no part of the analysis: changed, the run goes on.
  WriteTask(analysed);
  Analyse();
  TaskData later = analysed;
  later.times[4] = 5;
  WriteTask(later);
  EXPECT_TRUE(Run());
}

// Without the report the stored decomposition alone holds the analysed
// matrix: tasks whose decomposition is near the limits of the stored digits
// (chains of repeated roots, repeated complex pairs, spread roots) still
// count as unchanged, and the same tasks with one entry edited do not.
TEST_F(PhasedRunFailureTest, TheStoredSolutionAloneKnowsItsMatrix) {
  // A = T·J·T^-1 with T the upper triangle of ones: integer entries.
  const auto similar = [](const Matrix& j) {
    const int n = static_cast<int>(j.rows());
    const Matrix t = Matrix::Ones(n, n).triangularView<Eigen::Upper>();
    return Matrix(t * j * t.inverse());
  };
  const auto rows = [](const Matrix& a) {
    std::vector<std::vector<long double>> r(a.rows());
    for (int i = 0; i < a.rows(); ++i) {
      for (int j = 0; j < a.cols(); ++j) r[i].push_back(a(i, j));
    }
    return r;
  };
  Matrix triple = Matrix::Zero(5, 5);
  triple.diagonal() << -2, -2, -2, -1, -5;
  triple(0, 1) = triple(1, 2) = 1;
  Matrix twelve = Matrix::Identity(12, 12) * -1.7L;
  for (int i = 0; i < 11; ++i) twelve(i, i + 1) = 1;
  Matrix pairs(4, 4);  // -1 ± 2j twice
  pairs << -1, 2, 0, 0, -2, -1, 0, 0, 0, 0, -1, 2, 0, 0, -2, -1;
  Matrix spread = Matrix::Zero(7, 7);
  spread.diagonal() << -100, -30, -1, -0.1L, -1e-3L, -1e-4L, -1e-5L;
  struct Case {
    const char* name;
    std::vector<std::vector<long double>> a;
  };
  const Case cases[] = {
      {"a Jordan chain of 3 beside two roots", rows(similar(triple))},
      {"a Jordan chain of 12", rows(similar(twelve))},
      {"a repeated complex pair", rows(similar(pairs))},
      {"A = 2E", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
      {"roots over seven decades", rows(similar(spread))},
      {"a complex pair and a real root", kPair},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.a.size());
    const TaskData task =
        EquationTask(c.a, std::vector<long double>(n, 1), {0, 0.5L, 1, 2});
    WriteTask(task);
    Analyse();
    std::filesystem::remove(Path("lodex.ans"));
    EXPECT_TRUE(Run());
    TaskData edited = task;
    edited.matrix[n][1] += 1e-6L * (1 + std::fabs(edited.matrix[n][1]));
    WriteTask(edited);
    before_.clear();
    ExpectStopped("Задача изменена после анализа: выполните анализ");
  }
  {
    SCOPED_TRACE("the shipped scheme task");
    CopyShippedData();
    Analyse();
    std::filesystem::remove(Path("lodex.ans"));
    EXPECT_TRUE(Run());
  }
}

TEST_F(PhasedRunFailureTest, TimesOutOfOrder) {
  struct Case {
    std::array<long double, 4> times;
  };
  const Case cases[] = {
      {{0, 2, 1, 3}},  // braking ends before it starts
      {{5, 6, 7, 4}},  // a negative free-run step with the end ahead
      {{3, 3, 3, 1}},  // t_k before the rest
      // A braking step of a twentieth of 64 is lost in 1e21, whose last
      // bit is worth 64: the time would never move on.
      {{1e21L, 1e21L, 1e21L + 64, 1e21L + 64}},
  };
  CountingEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.times[3]));
    TaskData task = EquationTask(kPair, {1, 2, 3}, c.times);
    WriteTask(task);
    Analyse();
    // Times as plain numbers, which keep every bit.
    std::string text = FormatTaskFile(task);
    std::vector<std::string_view> lines = SplitLines(text);
    std::string plain;
    for (size_t i = 0; i + 5 < lines.size(); ++i)
      AppendFileLine(plain, lines[i]);
    for (int i = 1; i <= 4; ++i) {
      AppendFileLine(plain, FormatFixed(task.times[i], 1, 0));
    }
    AppendFileLine(plain, lines.back());
    WriteFile("lodex.dat", plain);
    WriteFile("lodex.tab", "old table\r\n");
    before_ = Snapshot();
    ExpectStopped("Времена заданы не по порядку t0 <= tr <= tt <= tk:");
    EXPECT_EQ(Row(6), "    t0 =" + Cp866ToUtf8(FormatE23(c.times[0])) +
                          "   tr =" + Cp866ToUtf8(FormatE23(c.times[1])));
    EXPECT_EQ(EngineRuns(), 0);
  }
}

TEST_F(PhasedRunFailureTest, TheEngineFailsOrCannotStart) {
  Prepare(EquationTask(kPair, {1, 2, 3}, {0, 1, 2, 3}));
  {
    SCOPED_TRACE("the engine ends without a new solution");
    WriteProgram("failing", "exit 0");
    state_.paths.engine = Path("failing");
    ExpectStopped("Программа lodex1 не рассчитала движение интервала");
  }
  {
    SCOPED_TRACE("the engine reports its own failure");
    WriteProgram("failing", "exit 1");
    ExpectStopped("Программа lodex1 не рассчитала движение интервала");
  }
  {
    SCOPED_TRACE("the second engine run fails");
    WriteProgram("second_fails", "[ -e ran ] && exit 1; touch ran; exec '" +
                                     kEngine.string() + "'");
    state_.paths.engine = Path("second_fails");
    ExpectStopped("Программа lodex1 не рассчитала движение интервала");
  }
  {
    SCOPED_TRACE("the engine cannot start");
    state_.paths.engine = Path("gone");
    ExpectStopped("Невозможно запустить рабочий файл lodex1");
  }
}

TEST_F(PhasedRunFailureTest, FileErrorsStopTheRunAndPutTheFilesBack) {
  Prepare(EquationTask(kPair, {1, 2, 3}, {0, 1, 2, 3}));
  {
    SCOPED_TRACE("nothing can be written");
    ScopedWriteFailureForTesting failing;
    con_.QueueKey(kKeyEnter);
    EXPECT_FALSE(Run());
    // The first write is the report's copy in the scratch directory.
    EXPECT_TRUE(Row(5).starts_with("    Ошибка записи файла " + dir_.string() +
                                   "/lodex-tmp."))
        << Row(5);
    con_.ReadKey();
  }
  EXPECT_EQ(Snapshot(), before_);
  {
    SCOPED_TRACE("the motion table turns into a directory during the run");
    const std::string report = ReadFile("lodex.ans");
    const std::string table = "'" + Path("lodex.tab").string() + "'";
    CountingEngine("[ -d " + table + " ] || { rm " + table + "; mkdir " +
                   table + "; }");
    before_.clear();
    ExpectStopped("Ошибка записи файла " + Path("lodex.tab").string() +
                  ": это не обычный файл");
    // Nothing is put in place: the directory stays, and so do the report
    // and the motion file.
    EXPECT_TRUE(std::filesystem::is_directory(Path("lodex.tab")));
    EXPECT_EQ(ReadFile("lodex.ans"), report);
    EXPECT_EQ(ReadFile("lodex.mot").substr(0, 3), "2\r\n");
    std::filesystem::remove(Path("lodex.tab"));
    WriteFile("lodex.tab", "old table\r\n");
    before_ = Snapshot();
  }
  {
    SCOPED_TRACE("the task file is unreadable");
    state_.paths.engine = kEngine;
    std::filesystem::remove(Path("lodex.dat"));
    std::filesystem::create_directory(Path("lodex.dat"));
    before_.clear();
    ExpectStopped("Ошибка чтения файла " + Path("lodex.dat").string() +
                  ": это каталог");
    std::filesystem::remove(Path("lodex.dat"));
  }
}

TEST_F(PhasedRunFailureTest, TheParameterFileCannotBeRead) {
  CopyShippedData();
  Analyse();
  WriteFile("lodex.tab", "old table\r\n");
  before_ = Snapshot();
  std::filesystem::remove(Path("lodex.par"));
  ExpectStopped("Ошибка чтения файла " + Path("lodex.par").string());
}

// e^(12000 t) leaves the extended range before t = 1: the analysis itself
// refuses to store such a motion and says from when, so the graphs find no
// analysis to tabulate instead of tables of infinities.
TEST_F(PhasedRunFailureTest, AMotionPastTheRangeOfNumbersIsNeverTabulated) {
  WriteTask(EquationTask({{12000, 0}, {0, -1}}, {1, 1}, {0, 1, 1, 1}));
  WriteFile("lodex.mot", "1\r\n");
  Result<ChildExit> exit = RunChild(kEngine, {}, dir_);
  ASSERT_TRUE(exit.ok());
  EXPECT_FALSE(exit->succeeded());
  EXPECT_NE(Cp866ToUtf8(ReadFile("lodex.ans"))
                .find("ДВИЖЕНИЕ ВЫХОДИТ ЗА ПРЕДЕЛ ЧИСЕЛ С t ="),
            std::string::npos);
  before_ = Snapshot();
  ExpectStopped("Сначала выполните анализ системы");
}

}  // namespace
}  // namespace lodex
