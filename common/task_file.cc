/*
 * Converts between the text of a task and TaskData in one fixed sequence, where the order N read
 * first decides how many values follow. Parser and writer walk that sequence separately, so a
 * change to one needs the same change in the other. Parsing stops at the first failure and returns
 * that error alone.
 */
#include "common/task_file.h"

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "common/value_reader.h"

namespace lodex {

Result<TaskData> ParseTaskFile(std::string_view content,
                               std::string_view file_name) {
  ValueReader reader{std::string(content), std::string(file_name)};
  TaskData task;
  auto order = reader.ReadInt(AtEnd::kError);
  if (!order.ok()) return order.error();
  // Must precede the loops: the tables end at slot 12, and N is their bound.
  if (*order < 2 || *order > kMaxOrder) {
    return Error{Error::Kind::kRange,
                 Cp866("Порядок системы ") + std::to_string(*order) +
                     Cp866(" вне допустимых пределов 2..12: ") +
                     std::string(file_name),
                 std::string(file_name), 1};
  }
  task.order = static_cast<int>(*order);
  const int n = task.order;
  auto read = [&reader](long double& slot) {
    return reader.ReadRealInto(slot, AtEnd::kError);
  };
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (auto s = read(task.matrix[i][j]); !s.ok()) return s.error();
    }
  }
  for (int i = 1; i <= n; ++i) {
    if (auto s = read(task.initial_values[i]); !s.ok()) return s.error();
  }
  for (int i = 1; i <= 4; ++i) {
    if (auto s = read(task.times[i]); !s.ok()) return s.error();
  }
  task.marker = reader.ReadLine();
  // A longer marker is cut to 255 characters without an error.
  if (task.marker.size() > 255) task.marker.resize(255);
  return task;
}

std::string FormatTaskFile(const TaskData& task) {
  const int n = task.order;
  std::string out;
  // Room for 25 bytes a line, 4050 at order 12; a longer marker just makes the string grow.
  out.reserve(static_cast<size_t>(n * n + n + 6) * 25);
  AppendFileLine(out, FormatInt(n));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j)
      AppendFileLine(out, FormatE23(task.matrix[i][j]));
  }
  for (int i = 1; i <= n; ++i)
    AppendFileLine(out, FormatE23(task.initial_values[i]));
  for (int i = 1; i <= 4; ++i) AppendFileLine(out, FormatE23(task.times[i]));
  AppendFileLine(out, task.marker);
  return out;
}

}  // namespace lodex
