// A run of extended terms added to a sum one by one, s = s + t rounded each
// time, taken in one step where that gives the same bits.
//
// While the sum stays inside one binade, [2^E, 2^(E+1)) in size with one
// sign, its values are the multiples of that binade's grid g = 2^(E-63).
// Then s + t rounds to s plus t rounded to the grid on its own, since s is
// on the grid: each rounding no longer depends on the sum, and the run is an
// integer sum of its rounded terms. A run summed that way on the grid of a
// guessed binade can be taken in one step by any sum in that binade whose
// partial sums all stay inside it, which the sums of the sizes of its
// rounded terms of either sign tell: bounds of every partial sum, loose
// only by far less than the binade when the terms are small beside the
// sum. Where a term falls half-way between two grid points its rounding
// goes to the even neighbour, which depends on the sum: such a run, and
// one with a term within a factor 4 of the binade, is left to the one by
// one addition.
//
// Where the bounds from the sizes are too loose, on sums no larger than a
// chunk's terms together, or a term falls half-way, the run can be taken
// in the order of its terms: their partial sums in grid units give the
// true excursion, and a half-way term rounds to the even neighbour of a
// partial sum whose parity follows from the sum's own, so the run has one
// total for an even sum and one for an odd one.
#ifndef LODEX_ENGINE_GRID_SUM_H_
#define LODEX_ENGINE_GRID_SUM_H_

#include <cstdint>
#include <cstring>

namespace lodex {

// The sign and the biased exponent of an x87 extended value: its bits
// 64..79.
inline std::uint16_t SignExponentOf(long double x) {
  std::uint16_t bits;
  std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
  return bits;
}

inline std::uint64_t MantissaOf(long double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, 8);
  return bits;
}

struct GridRunSummary {
  // The sign and exponent bits of the binade whose grid the run is summed
  // on; 0 where there is no summary.
  std::uint16_t binade = 0;
  bool empty = false;  // a run without terms, which any sum takes
  bool usable = false;
  // The sum of the terms rounded to the grid, in grid units (two's
  // complement, with the sum's own sign positive), and bounds of the sums
  // of the sizes of those that move the sum away from zero and of those
  // that move it towards zero, which bound every partial sum.
  std::uint64_t total = 0;
  std::uint64_t away = 0;
  std::uint64_t towards = 0;
  // The total for a sum whose last mantissa bit is set; the same as `total`
  // but where a half-way term is taken in order.
  std::uint64_t total_odd = 0;
  // Whether SummarizeOrderedRun can take the run in order: every term a
  // factor 8 or more below the binade, which is not one of zeros,
  // denormals, infinities or NaN.
  bool orderable = false;
};

// How the terms are taken: four at a time where the processor has AVX2,
// or one at a time, which the tests hold the other to.
enum class GridLoop { kFastest, kOneByOne };

// The run of `count` terms summed on the grid of `binade`, the sign and
// exponent bits of the sum the run is guessed to meet. A binade of zeros,
// denormals, infinities or NaN gives no usable summary. Where `flags` is
// given, terms[i] is left out where the low 7 bits of flags[i] are zero and
// negated where its top bit is set. Where `halves` is given, halves[i]
// receives term i rounded to half grid units, with the sum's own sign
// positive: odd where the term falls half-way, 0 where it is left out; what
// SummarizeOrderedRun reads. Both loops give the same summary and halves.
GridRunSummary SummarizeGridRun(std::uint16_t binade, const long double* terms,
                                std::uint32_t count,
                                const std::uint8_t* flags = nullptr,
                                GridLoop loop = GridLoop::kFastest,
                                std::int64_t* halves = nullptr);

// The run of `unordered` taken in the order of `halves` (as
// SummarizeGridRun gave them, in the order the terms are added, 0 where
// there is no term): bounds from its partial sums, and a total for each
// parity of the sum. Leaves every halves[i] 0. Not usable where
// `unordered` is not orderable or too many terms fall half-way.
GridRunSummary SummarizeOrderedRun(const GridRunSummary& unordered,
                                   std::int64_t* halves, std::uint32_t count);

// Adds the terms one by one, left out and negated as `flags` says (none may
// be NaN, whose negation would not be a turn of its sign bit).
void AddOneByOne(const long double* terms, const std::uint8_t* flags,
                 std::uint32_t count, long double* sum);

// Adds the summarized run to `*sum` and returns true where that gives the
// bits of adding its terms one by one; otherwise leaves `*sum` as it is and
// returns false.
bool ApplyGridRun(const GridRunSummary& summary, long double* sum);

}  // namespace lodex

#endif  // LODEX_ENGINE_GRID_SUM_H_
