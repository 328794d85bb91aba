// lodex1 as the shell starts it: a child process in the working directory,
// with standard input that is not a terminal. Every failure path is checked
// for its exit status, its message and the files it leaves alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cp866.h"
#include "common/lock_holder.h"
#include "common/motion_file.h"
#include "common/task_file.h"
#include "common/temp_dir.h"

namespace lodex {
namespace {

namespace fs = std::filesystem;

// Every case runs in a working directory of its own.
using WorkDir = TempDir;

struct Outcome {
  int status = -1;
  std::string out;  // standard output, CP866
  std::string err;
};

// Runs lodex1 in `dir` with /dev/null as standard input; kills it after 30 s
// so that a hanging run fails the test instead of the suite. A file-size
// limit, when given, is set as `ulimit -f` does, with SIGXFSZ at its default.
Outcome RunLodex1(const WorkDir& dir, rlim_t file_size_limit = RLIM_INFINITY) {
  const fs::path out_file = dir.path() / ".stdout";
  const fs::path err_file = dir.path() / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(121);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{file_size_limit, file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(123);
    execl(LODEX1_PATH, LODEX1_PATH, static_cast<char*>(nullptr));
    _exit(122);
  }
  Outcome outcome;
  int wstatus = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << "lodex1 did not end within 30 s";
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  outcome.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  outcome.out = dir.Read(".stdout");
  outcome.err = dir.Read(".stderr");
  fs::remove(out_file);
  fs::remove(err_file);
  return outcome;
}

TaskData Task(const std::vector<std::vector<long double>>& a,
              const std::vector<long double>& x0,
              const char* marker = "Making Wellcome") {
  TaskData task;
  task.order = static_cast<int>(a.size());
  for (int i = 1; i <= task.order; ++i) {
    for (int j = 1; j <= task.order; ++j) task.matrix[i][j] = a[i - 1][j - 1];
    task.initial_values[i] = x0[i - 1];
  }
  task.times = {0, 0, 1, 2, 3};
  task.marker = marker;
  return task;
}

std::string ShippedTask() {
  std::ifstream in(fs::path(LODEX_DATA_DIR) / "lodex.dat", std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

int Counter(const WorkDir& dir) {
  auto counter = ParseRunCounter(dir.Read("lodex.mot"), "lodex.mot");
  return counter.ok() ? *counter : -1;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at)
    ++n;
  return n;
}

// The shell's sequence on the shipped scheme task: a full analysis, then the
// runs for braking and free run with new initial vectors.
TEST(Lodex1, AnalysisThenPhasedRuns) {
  WorkDir dir;
  dir.Write("lodex.dat", ShippedTask());
  dir.Write("lodex.mot", "1\r\n");
  Outcome first = RunLodex1(dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(Counter(dir), 2);
  const std::string report = dir.Read("lodex.ans");
  EXPECT_EQ(Count(report, Cp866("ПОЛНОЕ ДВИЖЕНИЕ СИСТЕМЫ")), 1u);
  EXPECT_EQ(Count(report, "  X8 - "), 1u);
  EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1);
  const std::string after_analysis = dir.Read("lodex.mot");

  for (int counter : {3, 4}) {
    SCOPED_TRACE(counter);
    auto task = ParseTaskFile(dir.Read("lodex.dat"), "lodex.dat");
    ASSERT_TRUE(task.ok());
    task->initial_values[8] = -task->initial_values[8] - 1;
    dir.Write("lodex.dat", FormatTaskFile(*task));
    auto motion = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
    ASSERT_TRUE(motion.ok());
    motion->run_counter = counter;
    dir.Write("lodex.mot", FormatMotionFile(*motion));
    const std::string before = dir.Read("lodex.ans");
    Outcome later = RunLodex1(dir);
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(Counter(dir), counter + 1);
    const std::string now = dir.Read("lodex.ans");
    ASSERT_EQ(now.compare(0, before.size(), before), 0);
    const std::string appended = now.substr(before.size());
    EXPECT_EQ(Count(appended, "CONST["), 8u);
    EXPECT_EQ(Count(appended, Cp866("ПОЛНОЕ ДВИЖЕНИЕ СИСТЕМЫ")), 1u);
    EXPECT_EQ(Count(appended, "Liambda"), 0u);
    // The decomposition is carried over unchanged.
    auto stored = ParseMotionFile(dir.Read("lodex.mot"), "lodex.mot");
    ASSERT_TRUE(stored.ok());
    auto original = ParseMotionFile(after_analysis, "lodex.mot");
    for (int i = 1; i <= 8; ++i) {
      EXPECT_EQ(stored->lambda[i].re, original->lambda[i].re);
      EXPECT_EQ(stored->multiplicity[i], original->multiplicity[i]);
    }
  }
}

// The report's last text line after a failed run.
std::string LastLine(const std::string& report) {
  std::string text = report;
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    text.resize(text.size() - 2);
  }
  const size_t at = text.rfind("\r\n");
  return text.substr(at == std::string::npos ? 0 : at + 2);
}

struct FailureCase {
  const char* name;
  std::string task;    // written as lodex.dat unless empty
  std::string motion;  // written as lodex.mot unless empty
  int status;
  std::string out;  // expected standard output (UTF-8), "*" for any
  const char* last_report_line;  // nullptr: no report must exist
  // The line after it that tells what the matrix's own roots gave; nullptr
  // when the failure text is the last line.
  const char* matrix_route_line = nullptr;
};

std::string TaskText(const std::vector<std::vector<long double>>& a,
                     const std::vector<long double>& x0) {
  return FormatTaskFile(Task(a, x0));
}

TEST(Lodex1, FailuresBeforeAnyOutput) {
  const std::string diag = TaskText({{-1, 0}, {0, -2}}, {1, 1});
  const FailureCase cases[] = {
      {"no task file", "", "1\r\n", 1, "Файл данных lodex.dat не найден\n",
       nullptr},
      {"malformed number",
       "2\r\n1\r\n0\r\n0\r\n1\r\n1\r\nx7\r\n0\r\n0\r\n0\r\n0\r\nMaking "
       "Wellcome\r\n",
       "1\r\n", 2, "Ошибка формата числа: lodex.dat, строка 7\n", nullptr},
      {"task file ends early", "2\r\n1\r\n0\r\n0\r\n1\r\n1\r\n", "1\r\n", 2,
       "Ошибка формата числа: lodex.dat, строка 7\n", nullptr},
      {"order out of range", "13\r\n", "1\r\n", 1, "*", nullptr},
      {"no motion file", diag, "", 1, "Файл движения lodex.mot не найден\n",
       nullptr},
      {"malformed run counter", diag, "one\r\n", 2,
       "Ошибка формата числа: lodex.mot, строка 1\n", nullptr},
      {"run counter that cannot be raised", diag, "2147483647\r\n", 1,
       "Недопустимый счётчик прогонов: lodex.mot\n", nullptr},
      // Cut to the int range these would read as 1 and -2147483647.
      {"run counter past the int range", diag, "4294967297\r\n", 1,
       "Недопустимый счётчик прогонов: lodex.mot\n", nullptr},
      {"run counter below the int range", diag, "-4294967295\r\n", 1,
       "Недопустимый счётчик прогонов: lodex.mot\n", nullptr},
      {"task file longer than any task",
       diag + std::string(kTaskFileLimit, '\n'), "1\r\n", 2,
       "Ошибка формата числа: lodex.dat, строка " +
           std::to_string(kTaskFileLimit - diag.size() + 13) + "\n",
       nullptr},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    if (!c.task.empty()) dir.Write("lodex.dat", c.task);
    if (!c.motion.empty()) dir.Write("lodex.mot", c.motion);
    const Outcome run = RunLodex1(dir);
    EXPECT_EQ(run.status, c.status);
    if (c.out != "*") {
      EXPECT_EQ(Cp866ToUtf8(run.out), c.out);
    }
    EXPECT_FALSE(dir.Has("lodex.ans"));
    EXPECT_EQ(dir.Read("lodex.mot"), c.motion);
  }
}

// A FIFO would hold the read until someone writes; /dev/zero never ends.
// Neither holds a working file: each ends the run at once, as a malformed
// file does, named for what it is, before anything is written.
TEST(Lodex1, SpecialFilesAsInputEndTheRunAtOnce) {
  const std::string diag = TaskText({{-1, 0}, {0, -2}}, {1, 1});
  for (const char* name : {"lodex.dat", "lodex.mot"}) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " on /dev/zero"));
      WorkDir dir;
      if (std::string(name) != "lodex.dat") dir.Write("lodex.dat", diag);
      if (std::string(name) != "lodex.mot") dir.Write("lodex.mot", "1\r\n");
      const fs::path path = dir.path() / name;
      if (fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      } else {
        fs::create_symlink("/dev/zero", path);
      }
      const Outcome run = RunLodex1(dir);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(Cp866ToUtf8(run.out), "Ошибка чтения файла " + path.string() +
                                          ": это не обычный файл\n");
      EXPECT_FALSE(dir.Has("lodex.ans"));
    }
  }
}

bool HasTemporaries(const WorkDir& dir) {
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with("lodex-tmp.")) return true;
  }
  return false;
}

// A file-size limit stops a write part-way. The run reports each write it
// stops as the write failure it is, one line naming the file, and leaves the
// file it was replacing whole and no temporary file behind, instead of dying
// of SIGXFSZ with a cut file.
TEST(Lodex1, WritesCutByAFileSizeLimit) {
  WorkDir analysed;
  analysed.Write("lodex.dat", ShippedTask());
  analysed.Write("lodex.mot", "1\r\n");
  ASSERT_EQ(RunLodex1(analysed).status, 0);
  auto motion = ParseMotionFile(analysed.Read("lodex.mot"), "lodex.mot");
  ASSERT_TRUE(motion.ok());
  const std::string analysed_motion = analysed.Read("lodex.mot");
  motion->run_counter = 3;
  const std::string later_motion = FormatMotionFile(*motion);
  const std::string old_report = "report of an earlier analysis\r\n";
  // The first run's report is larger than its motion file, and a later run's
  // sections are smaller: each limit below stops the files named.
  const rlim_t between = analysed_motion.size() + 100;
  ASSERT_GT(analysed.Read("lodex.ans").size(), between);

  struct Case {
    const char* name;
    std::string motion;
    rlim_t limit;
    std::vector<const char*> failed;  // files named on stderr, in order
    std::string motion_after;
    bool report_kept;  // the old report is still there, whole
  } cases[] = {
      {"motion file and report of a first run",
       "1\r\n",
       512,
       {"lodex.mot", "lodex.ans"},
       "1\r\n",
       true},
      // The motion file would fit, but it goes in only with its report:
      // both stay as they were.
      {"report of a first run", "1\r\n", between, {"lodex.ans"}, "1\r\n", true},
      {"motion file of a later run",
       later_motion,
       4096,
       {"lodex.mot"},
       later_motion,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.Write("lodex.dat", ShippedTask());
    dir.Write("lodex.mot", c.motion);
    dir.Write("lodex.ans", old_report);
    const Outcome run = RunLodex1(dir, c.limit);
    EXPECT_EQ(run.status, 3);
    std::string lines;
    for (const char* file : c.failed) {
      lines += "Ошибка записи файла " + (dir.path() / file).string() +
               ": файл слишком велик\n";
    }
    EXPECT_EQ(run.err, lines);
    EXPECT_EQ(dir.Read("lodex.mot"), c.motion_after);
    const std::string report = dir.Read("lodex.ans");
    if (c.report_kept) {
      EXPECT_EQ(report, old_report);
    } else {
      EXPECT_TRUE(report.starts_with(old_report));
      EXPECT_NE(report.find("CONST["), std::string::npos);
    }
    EXPECT_FALSE(HasTemporaries(dir));
  }
}

// A run killed between a temporary's creation and its rename leaves it
// behind; the next run removes those of its own files.
TEST(Lodex1, RemovesTemporariesOfAKilledRun) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string prefix = "lodex-tmp." + std::to_string(gone) + ".";
  WorkDir dir;
  dir.Write("lodex.dat", TaskText({{-1, 0}, {0, -2}}, {1, 1}));
  dir.Write("lodex.mot", "1\r\n");
  for (const char* name : {"lodex.ans", "lodex.mot", "lodex.par"}) {
    dir.Write(prefix + name, "cut");
  }
  ASSERT_EQ(RunLodex1(dir).status, 0);
  EXPECT_FALSE(dir.Has(prefix + "lodex.ans"));
  EXPECT_FALSE(dir.Has(prefix + "lodex.mot"));
  EXPECT_TRUE(dir.Has(prefix + "lodex.par"));  // the shell's, not the engine's
}

TEST(Lodex1, UnreadableTaskFileDoesNotWaitWithoutATerminal) {
  WorkDir dir;
  fs::create_directory(dir.path() / "lodex.dat");
  dir.Write("lodex.mot", "1\r\n");
  const Outcome run = RunLodex1(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Cp866("Ошибка чтения файла ") +
                         (fs::canonical(dir.path()) / "lodex.dat").string() +
                         Cp866(": это каталог") + "\n");
  EXPECT_FALSE(dir.Has("lodex.ans"));
}

TEST(Lodex1, UnreadableMotionFile) {
  WorkDir dir;
  dir.Write("lodex.dat", TaskText({{-1, 0}, {0, -2}}, {1, 1}));
  fs::create_directory(dir.path() / "lodex.mot");
  const Outcome run = RunLodex1(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Cp866("Ошибка чтения файла ") +
                         (fs::canonical(dir.path()) / "lodex.mot").string() +
                         Cp866(": это каталог") + "\n");
  EXPECT_FALSE(dir.Has("lodex.ans"));
}

// On a terminal the message of an unreadable task file stays until a key is
// pressed; the run then ends with status 1.
TEST(Lodex1, UnreadableTaskFileWaitsForAKeyOnATerminal) {
  WorkDir dir;
  fs::create_directory(dir.path() / "lodex.dat");
  dir.Write("lodex.mot", "1\r\n");
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    execl(LODEX1_PATH, LODEX1_PATH, static_cast<char*>(nullptr));
    _exit(122);
  }
  // Reads what the child wrote within `ms` milliseconds.
  auto read_for = [master](int ms) {
    std::string got;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[256];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
    }
    return got;
  };
  const std::string shown = read_for(500);
  // The terminal shows UTF-8, as every screen of the system does; CP866
  // bytes there would be unreadable.
  EXPECT_NE(shown.find("Ошибка чтения файла " +
                       (fs::canonical(dir.path()) / "lodex.dat").string()),
            std::string::npos)
      << shown;
  int wstatus = 0;
  EXPECT_EQ(waitpid(pid, &wstatus, WNOHANG), 0) << "ended without a key";
  ASSERT_EQ(write(master, "x", 1), 1);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t done = 0;
  while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    read_for(10);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    ADD_FAILURE() << "the key did not end the wait";
  } else {
    EXPECT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 1);
  }
  close(master);
}

// The worked example of the full motion, through the whole analysis: the
// double root is found twice a little apart and averaged back to -1.
TEST(Lodex1, MotionFileOfTheJordanExample) {
  WorkDir dir;
  dir.Write("lodex.dat", TaskText({{-1, 1}, {0, -1}}, {0, 1}));
  dir.Write("lodex.mot", "1\r\n");
  ASSERT_EQ(RunLodex1(dir).status, 0);
  const std::string z = " 0.00000000000000E+0000\r\n";
  const std::string one = " 1.00000000000000E+0000\r\n";
  const std::string minus_one = "-1.00000000000000E+0000\r\n";
  EXPECT_EQ(dir.Read("lodex.mot"),
            "2\r\n2\r\n1\r\n" + z + z + z + z + one + z +  // state 1
                z + z + one + z + z + z +                  // state 2
                minus_one + z + minus_one + z +            // lambda
                one + z + one + z + z + z + one + z +      // S
                "2\r\n2\r\n");
  EXPECT_NE(dir.Read("lodex.ans")
                .find("  X [1]= 1.0000*(t-0.000)*EXP(-1.0000*(t-0.0000))\r\n"),
            std::string::npos);
}

TEST(Lodex1, OrderOutOfRangeNamesTheOrder) {
  WorkDir dir;
  dir.Write("lodex.dat", "13\r\n");
  dir.Write("lodex.mot", "1\r\n");
  const Outcome run = RunLodex1(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("13"), std::string::npos);
  EXPECT_NE(run.out.find("2..12"), std::string::npos);
}

// Failures of the computing steps: the text closes the report, the motion
// file stays as it was.
TEST(Lodex1, FailuresOfTheAnalysis) {
  // Each fails on the matrix's own roots as well. Two Jordan blocks, of one
  // root or of two, are more than the motion file's one group can hold.
  const FailureCase cases[] = {
      {"roots not found",
       TaskText({{1e20L, 0, 0, 0, 0, 0},
                 {0, 2e20L, 0, 0, 0, 0},
                 {0, 0, -1, 1, 0, 0},
                 {0, 0, 0, -1, 0, 0},
                 {0, 0, 0, 0, -3, 1},
                 {0, 0, 0, 0, 0, -3}},
                {1, 1, 1, 1, 1, 1}),
       "1\r\n", 1, "", "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!",
       "КОРНИ ИЗ МАТРИЦЫ А: ДВИЖЕНИЕ ВЫХОДИТ ЗА ПРЕДЕЛ ЧИСЕЛ С t = "
       "2.66453525910038E-0015"},
      {"two Jordan blocks of the root 0",
       TaskText({{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}},
                {1, 1, 1, 1}),
       "1\r\n", 1, "", "КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1",
       "КОРНИ ИЗ МАТРИЦЫ А: МАТРИЦА S - ВЫРОЖДЕННАЯ !!!"},
      // The pair -1 +/- 2j three times in one Jordan block: the search leaves
      // its copies about 1e-6 apart, far off for the elimination's test.
      {"eigenvalues found wrong",
       TaskText({{-1, 2, 1, 0, 0, 0},
                 {-2, -1, 0, 1, 0, 0},
                 {0, 0, -1, 2, 1, 0},
                 {0, 0, -2, -1, 0, 1},
                 {0, 0, 0, 0, -1, 2},
                 {0, 0, 0, 0, -2, -1}},
                {1, 1, 1, 1, 1, 1}),
       "1\r\n", 1, "", "СОБСТВЕННЫЕ ЧИСЛА НАЙДЕНЫ НЕВЕРНО",
       "КОРНИ ИЗ МАТРИЦЫ А: БОЛЕЕ ОДНОЙ ГРУППЫ КРАТНЫХ КОРНЕЙ"},
      {"two groups of repeated roots",
       TaskText({{-1, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, -3, 1}, {0, 0, 0, -3}},
                {1, 1, 1, 1}),
       "1\r\n", 1, "", "БОЛЕЕ ОДНОЙ ГРУППЫ КРАТНЫХ КОРНЕЙ",
       "КОРНИ ИЗ МАТРИЦЫ А: БОЛЕЕ ОДНОЙ ГРУППЫ КРАТНЫХ КОРНЕЙ"},
      // Two Jordan blocks of 3 of the root -1 under an integer similarity:
      // the motion file's one group cannot hold them on either route.
      {"two Jordan blocks of 3 of one root",
       TaskText({{-5, 3, 1, -2, 0, 1},
                 {-1, -1, 1, 0, 0, 0},
                 {-7, 4, 1, -3, 0, 2},
                 {4, -2, -1, 1, 1, -1},
                 {-5, 2, 1, -2, -1, 2},
                 {0, 3, -1, -1, 1, -1}},
                {1, 1, 1, 1, 1, 1}),
       "1\r\n", 1, "", "КРАТНОСТЬ КОРНЕЙ БОЛЬШЕ 1",
       "КОРНИ ИЗ МАТРИЦЫ А: МАТРИЦА S - ВЫРОЖДЕННАЯ !!!"},
      // An entry near the largest long double: the balancing ends, and the
      // motion, which leaves the range at once, is refused with its time.
      {"an entry near the limit of numbers",
       TaskText({{1e4932L, 1}, {1, 2}}, {1, 1}), "1\r\n", 1, "",
       "ПЕРЕПОЛНЕНИЕ В КОЭФФИЦИЕНТАХ ПОЛИНОМА",
       "КОРНИ ИЗ МАТРИЦЫ А: ДВИЖЕНИЕ ВЫХОДИТ ЗА ПРЕДЕЛ ЧИСЕЛ С t = "
       "2.66453525910038E-0015"},
      {"polynomial overflow",
       TaskText({{1e2000L, 1e2000L, 0, 0},
                 {0, 1e2000L, 0, 0},
                 {0, 0, 2e2000L, 1e2000L},
                 {0, 0, 0, 2e2000L}},
                {1, 1, 1, 1}),
       "1\r\n", 1, "", "ПЕРЕПОЛНЕНИЕ В КОЭФФИЦИЕНТАХ ПОЛИНОМА",
       "КОРНИ ИЗ МАТРИЦЫ А: МАТРИЦА S - ВЫРОЖДЕННАЯ !!!"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.Write("lodex.dat", c.task);
    dir.Write("lodex.mot", c.motion);
    const Outcome run = RunLodex1(dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    std::string report = Cp866ToUtf8(dir.Read("lodex.ans"));
    if (c.matrix_route_line) {
      EXPECT_EQ(LastLine(report), std::string("  ") + c.matrix_route_line);
      report.resize(report.rfind(LastLine(report)));
    }
    EXPECT_EQ(LastLine(report), std::string("  ") + c.last_report_line);
    EXPECT_EQ(dir.Read("lodex.mot"), c.motion);
  }
}

// Where the polynomial's roots fail, the matrix's own roots give the motion:
// the report says so in section 3 and the motion file is written.
TEST(Lodex1, RootsFromTheMatrixWhereThePolynomialRouteRefuses) {
  const struct {
    const char* name;
    std::string task;
  } cases[] = {
      // Roots of -1e20 decay at once; of +1e20 the motion would leave the
      // range of numbers, which is refused on either route.
      {"roots not found", TaskText({{-1e20L, 0}, {0, -2e20L}}, {1, 1})},
      // The double root -1 beside roots of -1e20 is told apart from two
      // simple ones in its own invariant subspace.
      {"roots not found beside a double root",
       TaskText(
           {{-1e20L, 0, 0, 0}, {0, -2e20L, 0, 0}, {0, 0, -1, 1}, {0, 0, 0, -1}},
           {1, 1, 1, 1})},
      {"2E", TaskText({{2, 0}, {0, 2}}, {1, 1})},
      // Two Jordan blocks of 2 of the root -1 beside -3, under an integer
      // similarity: the polynomial route's motion is far off; on the
      // matrix's roots one block is a chain and the other two close roots.
      {"two Jordan blocks of 2", TaskText({{-1, -1, -1, -1, 1},
                                           {0, 2, 3, 1, -3},
                                           {1, 0, -2, 0, 1},
                                           {0, -2, -2, -1, 2},
                                           {1, 5, 4, 1, -5}},
                                          {1, 1, 1, 1, 1})},
      {"polynomial overflow",
       TaskText({{-1e2000L, 1, 0}, {0, -1e2000L, 0}, {0, 0, -1e2000L}},
                {1, 1, 1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.Write("lodex.dat", c.task);
    dir.Write("lodex.mot", "1\r\n");
    const Outcome run = RunLodex1(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Counter(dir), 2);
    const std::string report = Cp866ToUtf8(dir.Read("lodex.ans"));
    EXPECT_NE(report.find("  КОРНИ ВЗЯТЫ ИЗ МАТРИЦЫ А: КОРНИ ПОЛИНОМА "
                          "НЕТОЧНЫ\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("  ПРОВЕРКА ПО exp(At)·X(t0): ОТКЛОНЕНИЕ НЕ БОЛЕЕ "),
              std::string::npos);
  }
}

// A later run on a stored decomposition that cannot give a motion: refused
// where the task file's matrix is of another order, solved on that matrix's
// own decomposition where it is the task's.
TEST(Lodex1, FailuresOfALaterRun) {
  MotionData singular;
  singular.run_counter = 3;
  singular.order = 2;
  singular.lambda[1] = {-1, 0};
  singular.lambda[2] = {-2, 0};
  singular.vectors[1][1] = singular.vectors[1][2] = {1, 0};
  singular.vectors[2][1] = singular.vectors[2][2] = {1, 0};
  singular.multiplicity[1] = singular.multiplicity[2] = 1;

  MotionData unpaired = singular;
  unpaired.lambda[1] = {-1, 2};
  unpaired.vectors[1][2] = {0, 0};
  unpaired.vectors[2][1] = {0, 1};

  struct Case {
    const char* name;
    MotionData motion;
    const char* last_line;
  } cases[] = {
      {"S singular", singular, "МАТРИЦА S - ВЫРОЖДЕННАЯ !!!"},
      {"complex root without its conjugate", unpaired,
       "ПРИСУТСТВУЕТ МНИМАЯ СОСТАВЛЯЮЩАЯ В ПОЛНОМ ДВИЖЕНИИ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    // A task file of another order: the stored decomposition is all the
    // run has.
    dir.Write("lodex.dat",
              TaskText({{-1, 0, 0}, {0, -2, 0}, {0, 0, -3}}, {1, 1, 1}));
    const std::string motion = FormatMotionFile(c.motion);
    dir.Write("lodex.mot", motion);
    dir.Write("lodex.ans", "report of the analysis\r\n");
    const Outcome run = RunLodex1(dir);
    EXPECT_EQ(run.status, 1);
    const std::string report = dir.Read("lodex.ans");
    EXPECT_EQ(report.rfind("report of the analysis\r\n", 0), 0u);
    EXPECT_EQ(Cp866ToUtf8(LastLine(report)), std::string("  ") + c.last_line);
    EXPECT_EQ(dir.Read("lodex.mot"), motion);

    // With the task's own matrix the run takes that matrix's decomposition.
    dir.Write("lodex.dat", TaskText({{-1, 0}, {0, -2}}, {1, 1}));
    EXPECT_EQ(RunLodex1(dir).status, 0);
    EXPECT_EQ(Counter(dir), 4);
  }
}

// lodex1 started by hand while a command of the shell holds the directory:
// it waits for the command's end and then runs, never in between.
TEST(Lodex1, WaitsForACommandOfTheShellInProgress) {
  WorkDir dir;
  dir.Write("lodex.dat", ShippedTask());
  dir.Write("lodex.mot", "1\r\n");
  Outcome run;
  const auto start = std::chrono::steady_clock::now();
  {
    // Let go on its own after 300 ms, while lodex1 waits.
    LockHolder command(dir.path(), WorkLock::Part::kWork,
                       std::chrono::milliseconds(300));
    run = RunLodex1(dir);
  }
  // Not a measure of speed: a run that had not waited could end sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(300));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(dir.Read("lodex.mot").substr(0, 3), "2\r\n");
}

}  // namespace
}  // namespace lodex
