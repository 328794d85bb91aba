/*
 * Converts between the text of a motion file and MotionData. ParseMotionFile and FormatMotionFile
 * walk the same sequence: counter, order, extra terms, term coefficients, eigenvalues,
 * eigenvectors, multiplicities. The text carries no field names, so a change to the order of one
 * must be made in the other. Sizes are checked as soon as they are read, because the loops after
 * them index fixed tables. The first failure ends the parse and its error goes to the caller.
 */
#include "common/motion_file.h"

#include <limits>

#include "common/cp866.h"
#include "common/file_io.h"
#include "common/number_format.h"
#include "common/value_reader.h"

namespace lodex {
namespace {

// The file name follows `what` directly, so `what` must end with its own colon and blank.
Error RangeError(std::string_view file_name, int line, const char* what) {
  return Error{Error::Kind::kRange,
               Cp866(what) + std::string(file_name) + Cp866(", строка ") +
                   std::to_string(line),
               std::string(file_name), line};
}

// A stored integer outside the range it is kept in would be cut to another
// value, a counter of 4294967297 to 1: such a file is refused.
bool FitsInt(long v) {
  return v >= std::numeric_limits<int>::min() &&
         v <= std::numeric_limits<int>::max();
}

// Shared by both parsers, so a counter gets the same check and the same error whichever way the
// file is read.
Result<int> ReadRunCounter(ValueReader& reader, std::string_view file_name) {
  auto counter = reader.ReadInt(AtEnd::kError);
  if (!counter.ok()) return counter.error();
  if (!FitsInt(*counter)) return RunCounterRangeError(file_name);
  return static_cast<int>(*counter);
}

}  // namespace

Error RunCounterRangeError(std::string_view file_name) {
  return Error{
      Error::Kind::kRange,
      Cp866("Недопустимый счётчик прогонов: ") + std::string(file_name),
      std::string(file_name), 1};
}

Error MultiplicityRangeError(std::string_view file_name, int line) {
  return Error{Error::Kind::kRange,
               Cp866("Неверные кратности корней: ") + std::string(file_name),
               std::string(file_name), line};
}

Result<int> ParseRunCounter(std::string_view content,
                            std::string_view file_name) {
  ValueReader reader{std::string(content), std::string(file_name)};
  // Asks for one value only, so the one-line counter file passes here although ParseMotionFile
  // refuses it.
  return ReadRunCounter(reader, file_name);
}

Result<MotionData> ParseMotionFile(std::string_view content,
                                   std::string_view file_name) {
  ValueReader reader{std::string(content), std::string(file_name)};
  MotionData m;
  auto counter = ReadRunCounter(reader, file_name);
  if (!counter.ok()) return counter.error();
  m.run_counter = *counter;
  auto order = reader.ReadInt(AtEnd::kError);
  if (!order.ok()) return order.error();
  // Tested as a long, before the cast: a huge value must not be narrowed into the valid range and
  // then used as a loop limit.
  if (*order < 1 || *order > kMaxOrder) {
    return RangeError(file_name, 2, "Недопустимый порядок системы: ");
  }
  m.order = static_cast<int>(*order);
  auto extra = reader.ReadInt(AtEnd::kError);
  if (!extra.ok()) return extra.error();
  // With N = 3, s may be 0 to 2. At the largest sizes the terms fill columns 1 to 12 + 11 = 23,
  // which fits the kMaxTerms = 24 usable slots.
  if (*extra < 0 || *extra > m.order - 1) {
    return RangeError(file_name, 3, "Недопустимое число добавочных членов: ");
  }
  m.extra_terms = static_cast<int>(*extra);
  const int n = m.order;
  auto read = [&reader](long double& slot) {
    return reader.ReadRealInto(slot, AtEnd::kError);
  };
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n + m.extra_terms; ++j) {
      if (auto s = read(m.terms[i][j].part1); !s.ok()) return s.error();
      if (auto s = read(m.terms[i][j].part2); !s.ok()) return s.error();
    }
  }
  for (int i = 1; i <= n; ++i) {
    if (auto s = read(m.lambda[i].re); !s.ok()) return s.error();
    if (auto s = read(m.lambda[i].im); !s.ok()) return s.error();
  }
  // Row by row: component i of all N eigenvectors comes before component i + 1 of the first.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (auto s = read(m.vectors[i][j].re); !s.ok()) return s.error();
      if (auto s = read(m.vectors[i][j].im); !s.ok()) return s.error();
    }
  }
  for (int i = 1; i <= n; ++i) {
    auto k = reader.ReadInt(AtEnd::kError);
    if (!k.ok()) return k.error();
    // Only the int range is tested here. Whether the multiplicities describe possible groups, or
    // agree with extra_terms, is not; MultiplicitiesAreConsistent must hold before EvalMotion is
    // called.
    if (!FitsInt(*k)) {
      return MultiplicityRangeError(file_name, reader.line() - 1);
    }
    m.multiplicity[i] = static_cast<int>(*k);
  }
  return m;
}

std::string FormatMotionFile(const MotionData& m) {
  std::string out;
  AppendFileLine(out, FormatInt(m.run_counter));
  if (m.order == 0) return out;
  const int n = m.order;
  AppendFileLine(out, FormatInt(n));
  AppendFileLine(out, FormatInt(m.extra_terms));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n + m.extra_terms; ++j) {
      // FormatE23 keeps 15 significant digits and needs a finite value, so a stored coefficient
      // can come back with different last bits.
      AppendFileLine(out, FormatE23(m.terms[i][j].part1));
      AppendFileLine(out, FormatE23(m.terms[i][j].part2));
    }
  }
  for (int i = 1; i <= n; ++i) {
    AppendFileLine(out, FormatE23(m.lambda[i].re));
    AppendFileLine(out, FormatE23(m.lambda[i].im));
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      AppendFileLine(out, FormatE23(m.vectors[i][j].re));
      AppendFileLine(out, FormatE23(m.vectors[i][j].im));
    }
  }
  for (int i = 1; i <= n; ++i)
    AppendFileLine(out, FormatInt(m.multiplicity[i]));
  return out;
}

}  // namespace lodex
