#include "engine/charpoly_fast.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "engine/charpoly_scheme.h"
#include "engine/grid_sum.h"
#include "engine/wake_word.h"

namespace lodex {
namespace {

// The expansion is cut into chunks: runs of m! consecutive terms of the
// rotation order that share their positions m+1..n. Inside a chunk the first
// m positions take every arrangement, so the products can be formed in
// lexicographic order, where neighbours share their leading factors and the
// partial product of those factors is formed once. Each term is put back at
// its place in the rotation order before it is added.
//
// m = 7 keeps a chunk's scratch (n+1 slots of 5040 terms) inside a core's
// own cache; the cost is n - 7 factors formed per term outside the shared
// part.
constexpr int kMaxInnerPositions = 7;

// At order 10 on one or two threads the table is what costs: with 7 inner
// positions it holds 120 sets of 5,040 leaves, each leaf serving 6 chunks,
// and forming it took a third of a run on one thread. With 6, each of 210
// sets' 720 leaves serves 24 chunks, for one more factor per term: 1.4
// times as fast on one or two threads, even on three or four, and slower
// on more, where the 5,040 chunks of 720 terms are handed over too often.
// From order 11 the extra factor costs more than the table saves.
int InnerPositions(int n, int threads) {
  return n == 10 && threads <= 2 ? 6 : std::min(n, kMaxInnerPositions);
}

// A leaf's coefficient as the table holds it: the ten bytes of an x87
// extended value, without the six of padding that a long double takes in
// memory. At order 12 the table, some 50 MB so, is read over and over from
// memory.
struct TableCoef {
  unsigned char bytes[10];
};

inline TableCoef ToTable(long double x) {
  TableCoef c;
  std::memcpy(c.bytes, &x, sizeof c.bytes);
  return c;
}

// One load of the ten bytes: a copy into a long double first would stand
// in the way of the store's forwarding.
[[gnu::always_inline]] inline long double FromTable(const TableCoef& c) {
  long double x;
  asm("fldt %1" : "=t"(x) : "m"(c));
  return x;
}

// The products of a chunk's first m factors depend only on the values at
// positions 1..m, not on the chunk's later positions, and the expansion
// meets each set of m values in (n - m)! chunks. So for the long
// expansions they are formed once for each set: the leaves of the table.
//
// A leaf's coefficients are stored negated where its arrangement of the
// set's values is odd (taking the values in increasing order, as a chunk
// of rotation 0 holds them), so that its terms come out with their signs:
// round-to-nearest is symmetric, so a product or difference of negated
// operands is the negated result, a zero's sign aside, which no sum that
// starts at +0 can see. What is left is a sign for the whole chunk
// (ChunkIsNegated).
struct LeafTable {
  // The leaves of one set whose products have w coefficients.
  struct Group {
    std::uint32_t coef_begin = 0;  // w coefficients per leaf
    std::uint32_t leaf_begin = 0;
    std::uint32_t count = 0;
  };
  struct Set {
    // The groups of 1..m+1 coefficients.
    std::array<Group, kMaxInnerPositions + 1> groups{};
    std::vector<TableCoef> coefs;
    // The lexicographic rank of each leaf's arrangement of the set's values
    // over positions 1..m.
    std::vector<std::uint16_t> lex;
  };
  // The set number of a mask of inner values (bit v-1 for value v).
  std::vector<std::uint16_t> set_of_mask;
  std::vector<Set> sets;
  // For a chunk whose inner values stand rotated by r places, entry
  // r * m! + rank: the place of that arrangement in the chunk's rotation
  // order.
  std::vector<std::uint32_t> place;
};

struct Plan {
  int n = 0;
  int m = 0;                 // positions 1..m vary inside a chunk
  std::uint32_t block = 0;   // m!, the terms of one chunk
  std::uint32_t chunks = 0;  // n! / m!
  std::array<std::uint32_t, kMaxOrder + 1> factorials{};  // 0!..n!
  // For the lexicographic rank of an arrangement of positions 1..m, its
  // place in the chunk's rotation order.
  std::vector<std::uint32_t> place_of_rank;
  // The first permutation of each chunk and the parity of its inversions.
  std::vector<Permutation> bases;
  std::vector<bool> base_odd;
  // Column q: bit v-1 set iff A[v][q] is an exact zero off the diagonal, a
  // factor that makes every product through it an exact zero. Testing a bit
  // spares the per-term load of an 80-bit entry just to compare it. All
  // clear when a product could overflow: then 0 * inf is NaN, not zero.
  std::array<unsigned, kMaxOrder + 1> zero_off{};
  bool skip_zeros = false;
  const CharPolyMatrix* a = nullptr;
  // Chunk j's first m values are its inner values in increasing order
  // rotated left by rotation[j] places; -1 where they are not.
  std::vector<std::int8_t> rotation;
  // The chunks' inner products, formed once for each set of inner values;
  // null where every chunk forms its own.
  std::unique_ptr<const LeafTable> leaves;
};

// The number of set bits, inline: where the target lacks a popcount
// instruction std::popcount is a library call, which took a third of the
// plan's time at order 8.
constexpr int BitCount(unsigned x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int>((x * 0x01010101u) >> 24);
}
static_assert(BitCount(0) == 0 && BitCount(0x7F) == 7 && BitCount(0xA5) == 4 &&
              BitCount(0xFFFFFFFFu) == 32);

std::uint32_t LexRank(const Plan& plan, const Permutation& p) {
  std::uint32_t rank = 0;
  unsigned used = 0;
  for (int q = 1; q <= plan.m; ++q) {
    const unsigned below = (1u << (p[q] - 1)) - 1;
    const int smaller_unused = BitCount(below & ~used);
    rank += static_cast<std::uint32_t>(smaller_unused) *
            plan.factorials[plan.m - q];
    used |= 1u << (p[q] - 1);
  }
  return rank;
}

// The values at positions 1..m of `base`, bit v-1 for value v.
unsigned InnerMask(int m, const Permutation& base) {
  unsigned mask = 0;
  for (int q = 1; q <= m; ++q) mask |= 1u << (base[q] - 1);
  return mask;
}

// r if positions 1..m of `base` hold their values in increasing order
// rotated left by r places, else -1.
std::int8_t RotationOf(int m, const Permutation& base) {
  unsigned mask = InnerMask(m, base);
  std::array<int, kMaxOrder> sorted{};
  int r = 0;
  for (int k = 0; mask != 0; ++k, mask &= mask - 1) {
    sorted[k] = std::countr_zero(mask) + 1;
    if (sorted[k] == base[1]) r = k;
  }
  for (int q = 1; q <= m; ++q) {
    if (base[q] != sorted[(q - 1 + r) % m]) return -1;
  }
  return static_cast<std::int8_t>(r);
}

Plan MakePlan(int n, const CharPolyMatrix& a, int threads) {
  Plan plan;
  plan.n = n;
  plan.m = InnerPositions(n, threads);
  plan.a = &a;
  plan.skip_zeros = FastExpansionIsExact(n, a);
  for (int q = 1; plan.skip_zeros && q <= n; ++q) {
    for (int v = 1; v <= n; ++v) {
      if (v != q && a[v][q] == 0) plan.zero_off[q] |= 1u << (v - 1);
    }
  }
  plan.factorials[0] = 1;
  for (int i = 1; i <= n; ++i) {
    plan.factorials[i] = plan.factorials[i - 1] * static_cast<std::uint32_t>(i);
  }
  plan.block = plan.factorials[plan.m];
  plan.chunks = plan.factorials[n] / plan.block;

  // Inside a chunk the rotation moves positions only, whatever values they
  // hold, so one walk over m positions gives the order of every chunk.
  plan.place_of_rank.assign(plan.block, 0);
  RotationScheme inner(plan.m);
  for (std::uint32_t t = 1; t < plan.block; ++t) {
    plan.place_of_rank[LexRank(plan, inner.Next())] = t;
  }

  Permutation identity{};
  for (int q = 1; q <= n; ++q) identity[q] = q;
  plan.bases.reserve(plan.chunks);
  plan.bases.push_back(identity);
  RotationScheme outer(n, plan.m);
  for (std::uint32_t j = 1; j < plan.chunks; ++j) {
    plan.bases.push_back(outer.Next());
  }
  for (const Permutation& base : plan.bases) {
    plan.base_odd.push_back(CountInversions(n, base) % 2 == 1);
    plan.rotation.push_back(RotationOf(plan.m, base));
  }
  return plan;
}

// One factor (A[v][q] - L * delta) applied to a polynomial of `deg` whose
// higher coefficients are exact zeros; the operations are those of the plain
// expansion on the coefficients that can be non-zero. The new top coefficient
// is 0 * f - in[deg], which is 0 - in[deg] exactly (a zero's sign aside),
// NaN included: a negation would turn the sign of a NaN that the
// subtraction passes on as it is.
inline void MulOffDiagonal(const long double* in, int deg, long double f,
                           long double* out) {
  for (int k = 0; k <= deg; ++k) out[k] = in[k] * f;
}

inline void MulDiagonal(const long double* in, int deg, long double f,
                        long double* out) {
  out[deg + 1] = 0.0L - in[deg];
  for (int k = deg; k >= 1; --k) out[k] = in[k] * f - in[k - 1];
  out[0] = in[0] * f;
}

// The factor of column q taken from row v, applied to `in` of degree `deg`;
// returns the degree of `out`.
inline int MulFactor(const CharPolyMatrix& a, int v, int q,
                     const long double* in, int deg, long double* out) {
  if (v == q) {
    MulDiagonal(in, deg, a[v][q], out);
    return deg + 1;
  }
  MulOffDiagonal(in, deg, a[v][q], out);
  return deg;
}

// The product of the first q factors of every arrangement of one set's
// values, with the same operations as the chunks' own descent, so that a
// leaf's coefficients are those a chunk would form, bit for bit.
class LeafBuilder {
 public:
  explicit LeafBuilder(const Plan& plan) : plan_(plan) {}

  void Build(unsigned mask, LeafTable::Set& set) {
    int k = 1;
    for (int v = 1; v <= plan_.n; ++v) {
      if ((mask >> (v - 1)) & 1u) values_[k++] = v;
    }
    for (auto& w : coefs_) w.clear();
    for (auto& w : lex_) w.clear();
    depth_[0][0] = 1;
    Descend(1, (1u << plan_.m) - 1, 0, 0, false);
    std::size_t coefs = 0;
    std::size_t leaves = 0;
    for (int w = 1; w <= plan_.m + 1; ++w) {
      set.groups[w - 1] = {static_cast<std::uint32_t>(coefs),
                           static_cast<std::uint32_t>(leaves),
                           static_cast<std::uint32_t>(lex_[w].size())};
      coefs += coefs_[w].size();
      leaves += lex_[w].size();
    }
    set.coefs.reserve(coefs);
    set.lex.reserve(leaves);
    for (int w = 1; w <= plan_.m + 1; ++w) {
      for (const long double c : coefs_[w]) set.coefs.push_back(ToTable(c));
      set.lex.insert(set.lex.end(), lex_[w].begin(), lex_[w].end());
    }
  }

 private:
  // `odd`: the parity of the arrangement's inversions so far; taking the
  // index-th smallest value left adds index of them.
  void Descend(int q, unsigned unused, int deg, std::uint32_t rank, bool odd) {
    if (q == plan_.m) {
      // The one value left, formed straight into its group, with its sign.
      const int v = values_[std::countr_zero(unused) + 1];
      if ((plan_.zero_off[q] >> (v - 1)) & 1u) return;
      const int w = v == q ? deg + 2 : deg + 1;
      std::vector<long double>& group = coefs_[w];
      const std::size_t at = group.size();
      group.resize(at + static_cast<std::size_t>(w));
      long double* leaf = group.data() + at;
      MulFactor(*plan_.a, v, q, depth_[q - 1], deg, leaf);
      if (odd) {
        for (int d = 0; d < w; ++d) leaf[d] = -leaf[d];
      }
      lex_[w].push_back(static_cast<std::uint16_t>(rank));
      return;
    }
    const std::uint32_t below = plan_.factorials[plan_.m - q];
    int index = 0;
    for (unsigned rest = unused; rest != 0; rest &= rest - 1, ++index) {
      const int position = std::countr_zero(rest) + 1;
      const int v = values_[position];
      if ((plan_.zero_off[q] >> (v - 1)) & 1u) continue;
      Descend(q + 1, unused & ~(1u << (position - 1)),
              MulFactor(*plan_.a, v, q, depth_[q - 1], deg, depth_[q]),
              rank + static_cast<std::uint32_t>(index) * below,
              odd != ((index & 1) != 0));
    }
  }

  const Plan& plan_;
  std::array<int, kMaxOrder + 1> values_{};
  std::array<std::vector<long double>, kMaxInnerPositions + 2> coefs_;
  std::array<std::vector<std::uint16_t>, kMaxInnerPositions + 2> lex_;
  long double depth_[kMaxOrder + 1][kMaxOrder + 1];
};

// For the chunks whose inner values stand rotated left by r places: for
// each lexicographic rank of an arrangement of the sorted values, its place
// in the chunk's rotation order.
void MakePlaces(const Plan& plan, int r, std::uint32_t* place) {
  const int m = plan.m;
  for (std::uint32_t i = 0; i < plan.block; ++i) {
    // The arrangement of rank i, as positions of the sorted values.
    Permutation sorted_positions{};
    std::uint32_t rest = i;
    unsigned unused = (1u << m) - 1;
    for (int q = 1; q <= m; ++q) {
      std::uint32_t k = rest / plan.factorials[m - q];
      rest %= plan.factorials[m - q];
      unsigned bits = unused;
      for (; k > 0; --k) bits &= bits - 1;
      sorted_positions[q] = std::countr_zero(bits) + 1;
      unused &= ~(1u << (sorted_positions[q] - 1));
    }
    // Rotated left by r, the value at sorted position s stands at position
    // s - r (mod m).
    Permutation p{};
    for (int q = 1; q <= m; ++q) {
      p[q] = (sorted_positions[q] - 1 - r + m) % m + 1;
    }
    place[i] = plan.place_of_rank[LexRank(plan, p)];
  }
}

// Only where products through zero factors are skipped: the table leaves
// them out, and a product that could overflow keeps every operation.
std::unique_ptr<const LeafTable> MakeLeafTable(const Plan& plan, int threads) {
  // At order 10 on more than two threads, with 7 inner positions, each set
  // serves only 6 chunks: spread over more than eight threads the expansion
  // is over in some 40 ms, and forming and first touching the table's 10 MB
  // costs more than it saves.
  if (plan.n < 10 || !plan.skip_zeros || (plan.n == 10 && threads > 8)) {
    return nullptr;
  }
  auto table = std::make_unique<LeafTable>();
  table->set_of_mask.assign(std::size_t{1} << plan.n, 0xffff);
  std::vector<unsigned> masks;
  for (std::uint32_t j = 0; j < plan.chunks; ++j) {
    if (plan.rotation[j] < 0) continue;
    const unsigned mask = InnerMask(plan.m, plan.bases[j]);
    if (table->set_of_mask[mask] != 0xffff) continue;
    table->set_of_mask[mask] = static_cast<std::uint16_t>(masks.size());
    masks.push_back(mask);
  }
  table->sets.resize(masks.size());
  const int m = plan.m;
  table->place.resize(static_cast<std::size_t>(m) * plan.block);
  // The places of each rotation and the sets, shared out among the
  // expansion's threads.
  std::atomic<std::size_t> next{0};
  const std::size_t units = static_cast<std::size_t>(m) + masks.size();
  auto build = [&, &table = *table] {
    LeafBuilder builder(plan);
    for (std::size_t k = next.fetch_add(1); k < units; k = next.fetch_add(1)) {
      if (k < static_cast<std::size_t>(m)) {
        MakePlaces(plan, static_cast<int>(k),
                   table.place.data() + k * plan.block);
      } else {
        builder.Build(masks[k - m], table.sets[k - m]);
      }
    }
  };
  std::vector<std::jthread> builders;
  for (int k = 1; k < threads; ++k) builders.emplace_back(build);
  build();
  // Every set is formed before the table is handed on.
  builders.clear();
  return table;
}

// The terms of one chunk, slot by slot in the rotation order; a term adds to
// slots 0..degree only, so slot d holds the terms of at least d fixed points.
struct ChunkTerms {
  std::vector<long double> values;
  // Slot d: [begin[d], begin[d+1]).
  std::array<std::uint32_t, kMaxOrder + 2> begin{};
  int slots = 0;
};

// A chunk's terms as its producer keeps them until the chunk has been
// added, in one of two forms. Formed from the table's leaves, every slot
// stands in the order the leaves formed it, in `terms`, each term to be
// negated where `negated` says: the leaves come in groups of rising width,
// so slot d holds terms first[d] on of slot 0, and the set and the places
// of the chunk's rotation give each one's place where a slot must be added
// one by one. Otherwise slot 0 stands as formed, place by place with each
// place's flags (no term, or a term to be negated), and the later slots as
// Emit gives them.
struct KeptTerms {
  ChunkTerms terms;
  std::vector<long double> slot_zero;
  std::vector<std::uint8_t> flags;
  const LeafTable::Set* set = nullptr;  // null in the second form
  const std::uint32_t* place = nullptr;
  int suffix_diagonals = 0;
  bool negated = false;
  std::array<std::uint32_t, kMaxOrder + 1> first{};
  // In the first form, once a slot is taken in the rotation order: each
  // leaf's place there, and the leaf at each place, kNoLeaf where there is
  // none.
  bool mapped = false;
  std::vector<std::uint16_t> place_of_leaf;
  std::vector<std::uint16_t> leaf_at;
  // In the first form, a slot taken in the rotation order is also summed
  // in pieces of the rotation order, kPieces of them, on the grid of each
  // binade guessed: piece k of slot d on the c-th at
  // pieces[(kGuesses * d + c) * kPieces + k], where in_pieces[d]. A sum that
  // the whole run would take out of its binade then takes the pieces that stay
  // inside one, and only the others are added one by one.
  std::vector<GridRunSummary> pieces;
  std::array<bool, kMaxOrder + 1> in_pieces{};
  // Where the adding is another thread's, a slot in pieces with a term at a
  // quarter of the places or more also stands in the rotation order,
  // signed, +0 where there is no term (which adds nothing to a sum that is
  // never -0): the adding thread then reads the pieces it adds one by one
  // straight through, not gathered from another core's cache.
  std::array<std::vector<long double>, kMaxOrder + 1> laid_out;
  std::array<bool, kMaxOrder + 1> is_laid_out{};
};

constexpr std::uint16_t kNoLeaf = 0xffff;
constexpr int kPieces = 16;
constexpr int kGuesses = 2;  // the binade of a recent sum and one beside it

// The places of the leaves of terms kept as the leaves formed them, made
// for the first slot that is taken in the rotation order.
void MapLeaves(KeptTerms& kept, std::uint32_t block) {
  if (kept.mapped) return;
  kept.mapped = true;
  const std::uint32_t leaves = kept.terms.begin[1];
  kept.place_of_leaf.resize(leaves);
  kept.leaf_at.assign(block, kNoLeaf);
  for (std::uint32_t leaf = 0; leaf < leaves; ++leaf) {
    const std::uint32_t t = kept.place[kept.set->lex[leaf]];
    kept.place_of_leaf[leaf] = static_cast<std::uint16_t>(t);
    kept.leaf_at[t] = static_cast<std::uint16_t>(leaf);
  }
}

// Each slot of a chunk's terms summed on the grid of a guessed binade, and
// where its producer keeps its terms until the chunk has been added.
struct ChunkRuns {
  std::array<GridRunSummary, kMaxOrder + 1> runs{};
  // Where a slot's sum stood near an edge of its binade: the run on the
  // grid of the binade beyond it.
  std::array<GridRunSummary, kMaxOrder + 1> second{};
  int slots = 0;
  KeptTerms* kept = nullptr;
};

// The sign and exponent bits of a sum and the top 16 bits of its mantissa:
// what a producer knows of a recent sum of one slot.
std::uint32_t GlimpseOf(long double sum) {
  return static_cast<std::uint32_t>(SignExponentOf(sum)) << 16 |
         static_cast<std::uint32_t>(MantissaOf(sum) >> 48);
}

// A producer's room for the runs it sums in order: each term's grid value
// as its slot stands, and the same put at the term's place in the chunk's
// rotation order, all zeros between uses.
struct OrderScratch {
  OrderScratch(std::uint32_t block, bool lay_out)
      : halves(block), in_place(block, 0), lay_out(lay_out) {}
  std::vector<std::int64_t> halves;
  std::vector<std::int64_t> in_place;
  // Whether slots in pieces are laid out in the rotation order for the
  // adding, which pays where that is another thread.
  bool lay_out;
  // Whether this producer's last chunk took the slot in order: its next
  // chunk's grid values are then kept at once.
  std::array<bool, kMaxOrder + 1> in_order{};
};

// Whether a run with these bounds is taken by a sum at `top`, its top 16
// mantissa bits, in units of 2^48 grid units.
bool FitsInBinade(const GridRunSummary& run, std::uint32_t top) {
  return (run.towards >> 48) + 1 < top - 0x8000 &&
         (run.away >> 48) + 1 < 0xffff - top;
}

// The places of piece k of a chunk of `block` terms.
std::uint32_t PieceBegin(std::uint32_t block, int k) {
  return static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(k)) /
      kPieces);
}

// The pieces of a run taken one after the other, as one run: for each
// parity of the sum, its total is theirs, each piece's taken for the
// parity the sum has when it comes to it, and its bounds are the farthest
// that their partial sums reach.
GridRunSummary Joined(const GridRunSummary* pieces) {
  GridRunSummary whole;
  whole.binade = pieces[0].binade;
  __int128 before[2] = {0, 0};
  __int128 high = 0;
  __int128 low = 0;
  for (int k = 0; k < kPieces; ++k) {
    const GridRunSummary& piece = pieces[k];
    if (!piece.usable) return whole;
    for (int parity = 0; parity < 2; ++parity) {
      const bool odd =
          ((parity + static_cast<int>(before[parity] & 1)) & 1) != 0;
      high = std::max(high, before[parity] + piece.away);
      low = std::min(low, before[parity] - piece.towards);
      before[parity] +=
          static_cast<std::int64_t>(odd ? piece.total_odd : piece.total);
    }
  }
  constexpr __int128 kFar = __int128{1} << 62;
  if (high > kFar || low < -kFar) return whole;
  whole.usable = true;
  whole.total = static_cast<std::uint64_t>(before[0]);
  whole.total_odd = static_cast<std::uint64_t>(before[1]);
  whole.away = static_cast<std::uint64_t>(high);
  whole.towards = static_cast<std::uint64_t>(-low);
  return whole;
}

// Each slot's run summed on the grid of the binade of a recent sum, and
// where that sum stood near an edge of its binade, also on the grid of the
// neighbour beyond that edge: a sum that has crossed the edge since takes
// the second. `reach`: how many chunks the sum may have taken meanwhile.
// A run that the bounds from its terms' sizes would not keep inside the
// binade, or with a term half-way, is taken in the rotation order instead:
// on sums no larger than a chunk's terms together, as where no diagonal
// dominates the matrix, its true partial sums stay far inside the bounds
// from the sizes. Terms kept as the leaves formed them are then summed in
// pieces too.
ChunkRuns SummarizeChunk(KeptTerms& kept, const std::uint32_t* glimpses,
                         std::uint32_t reach, OrderScratch& scratch) {
  const ChunkTerms& terms = kept.terms;
  ChunkRuns runs;
  runs.slots = terms.slots;
  runs.kept = &kept;
  const bool as_formed = kept.set != nullptr;
  const auto block = static_cast<std::uint32_t>(scratch.in_place.size());
  if (as_formed) kept.pieces.resize(kGuesses * (kMaxOrder + 1) * kPieces);
  for (int d = 0; d < terms.slots; ++d) {
    const bool placed = d == 0 && !as_formed;
    const long double* values =
        placed ? kept.slot_zero.data() : terms.values.data() + terms.begin[d];
    const std::uint32_t count =
        placed ? static_cast<std::uint32_t>(kept.flags.size())
               : terms.begin[d + 1] - terms.begin[d];
    const std::uint8_t* flags = placed ? kept.flags.data() : nullptr;
    // Terms all to be negated are summed as they stand on the grid of the
    // binade of the other sign: negating the terms and the sum alike
    // leaves every rounding and every size as it is.
    const std::uint16_t turn = kept.negated && as_formed ? 0x8000 : 0;
    std::int64_t* halves = scratch.halves.data();
    auto summarize = [&](std::uint16_t binade, bool keep_halves) {
      GridRunSummary summary =
          SummarizeGridRun(binade ^ turn, values, count, flags,
                           GridLoop::kFastest, keep_halves ? halves : nullptr);
      summary.binade = binade;
      return summary;
    };
    // The slot's run in the rotation order, on the grid of the c-th binade
    // guessed: as its terms stand, or put at their places and in pieces.
    auto in_order = [&](const GridRunSummary& unordered, int c) {
      if (!unordered.orderable) return unordered;
      if (!as_formed) return SummarizeOrderedRun(unordered, halves, count);
      std::int64_t* in_place = scratch.in_place.data();
      MapLeaves(kept, block);
      const std::uint16_t* place = kept.place_of_leaf.data() + kept.first[d];
      for (std::uint32_t i = 0; i < count; ++i) in_place[place[i]] = halves[i];
      if (c == 0 && scratch.lay_out && 4 * count >= block) {
        std::vector<long double>& laid_out = kept.laid_out[d];
        laid_out.resize(block);
        if (count < block) std::fill(laid_out.begin(), laid_out.end(), 0.0L);
        // The sign turned on its bit, as Emit's copy does: exact for the
        // table's products, which are never NaN.
        const __m128i turn_sign =
            kept.negated ? _mm_set_epi16(0, 0, 0, -0x8000, 0, 0, 0, 0)
                         : _mm_setzero_si128();
        for (std::uint32_t i = 0; i < count; ++i) {
          _mm_store_si128(
              reinterpret_cast<__m128i*>(&laid_out[place[i]]),
              _mm_xor_si128(
                  _mm_load_si128(reinterpret_cast<const __m128i*>(&values[i])),
                  turn_sign));
        }
        kept.is_laid_out[d] = true;
      }
      GridRunSummary* pieces = &kept.pieces[(kGuesses * d + c) * kPieces];
      for (int k = 0; k < kPieces; ++k) {
        const std::uint32_t from = PieceBegin(block, k);
        pieces[k] = SummarizeOrderedRun(unordered, in_place + from,
                                        PieceBegin(block, k + 1) - from);
      }
      if (c == 0) {
        kept.in_pieces[d] = true;
        std::fill(pieces + kPieces, pieces + kGuesses * kPieces,
                  GridRunSummary{});
      }
      return Joined(pieces);
    };
    const auto binade = static_cast<std::uint16_t>(glimpses[d] >> 16);
    GridRunSummary& first = runs.runs[d] =
        summarize(binade, scratch.in_order[d]);
    if (first.empty) continue;
    // Only where the bounds from the sizes do not fit even the sum as it
    // was: a sum that has gone so far since is better met on the grid of
    // the neighbour than in order.
    const std::uint32_t top = glimpses[d] & 0xffff;
    const bool ordered =
        first.orderable && (!first.usable || !FitsInBinade(first, top));
    if (ordered) {
      if (!scratch.in_order[d]) first = summarize(binade, true);
      first = in_order(first, 0);
    }
    scratch.in_order[d] = ordered;
    if (!first.usable && !kept.in_pieces[d]) continue;
    const int exponent = binade & 0x7fff;
    // The reach of the runs before this one, each taken to go as far as
    // this one may, twice over. Where the whole run has no bounds, some of
    // its pieces leave the binade.
    const auto reach_units = static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(first.away + first.towards) * reach >>
         48) +
        1);
    const bool near_bottom = !first.usable || top - 0x8000 <= reach_units;
    const bool near_top = !first.usable || 0xffff - top <= reach_units;
    // Near both, the nearer.
    const bool down = near_bottom && (!near_top || top < 0xc000);
    if (down ? exponent > 1 : near_top && exponent < 0x7ffe) {
      const auto neighbour =
          static_cast<std::uint16_t>(down ? binade - 1 : binade + 1);
      // A sum that has just crossed into it stands near its edge: where the
      // run is in pieces, so is this one.
      const GridRunSummary beside = summarize(neighbour, kept.in_pieces[d]);
      runs.second[d] = kept.in_pieces[d] || !beside.usable
                           ? in_order(beside.usable || kept.in_pieces[d]
                                          ? beside
                                          : summarize(neighbour, true),
                                      1)
                           : beside;
    }
  }
  return runs;
}

// The identity: the first term of chunk 0 in position, the scheme's last.
struct LastTerm {
  std::array<long double, kMaxOrder + 1> values{};
  int slots = 0;
};

class ChunkWorker {
 public:
  explicit ChunkWorker(const Plan& plan)
      : plan_(plan),
        // At least the four slots that the cubic finisher writes.
        dense_(static_cast<std::size_t>(std::max(plan.n + 1, 4)) * plan.block),
        count_(plan.block, 0),
        places_(plan.block + 1) {}

  // Forms every term of chunk j into the scratch, at their places in the
  // rotation order.
  void Compute(std::uint32_t j) {
    std::fill(count_.begin(), count_.end(), 0);
    histogram_.fill(0);
    if (!Begin(j)) return;
    depth_[0][0] = 1;
    std::memset(&depth_[0][1], 0, 3 * sizeof(long double));
    Descend(1, (1u << plan_.m) - 1, 0, 0, false);
  }

  // Whether chunk j can be formed by FormAsFormed: from the table's leaves,
  // and not the chunk of the identity, which Emit takes apart.
  bool FormsFromLeaves(std::uint32_t j) const {
    return plan_.leaves != nullptr && plan_.rotation[j] >= 0 && j != 0;
  }

  // The number of terms of chunk j formed from the leaves, and the chunk
  // made ready for FormAsFormed. REQUIRES: FormsFromLeaves(j).
  std::uint32_t BeginFromLeaves(std::uint32_t j) {
    if (!Begin(j)) return 0;
    FindLeaves(j);
    std::uint32_t terms = 0;
    for (const LeafTable::Group& group : set_->groups) terms += group.count;
    return terms;
  }

  // The chunk j begun by BeginFromLeaves into `kept`, its slots in the
  // order the leaves form them.
  void FormAsFormed(std::uint32_t j, KeptTerms& kept) {
    const LeafTable::Set& set = *set_;
    kept.set = set_;
    kept.place = place_;
    kept.mapped = false;
    kept.in_pieces.fill(false);
    kept.is_laid_out.fill(false);
    kept.suffix_diagonals = suffix_diagonals_;
    kept.negated = ChunkIsNegated(j);
    // Slot d holds the terms of the groups wider than d, which come last.
    std::uint32_t total = 0;
    int slots = 0;
    kept.first.fill(0);
    for (int w0 = 1; w0 <= plan_.m + 1; ++w0) {
      const std::uint32_t count = set.groups[w0 - 1].count;
      if (count == 0) continue;
      const int w = w0 + suffix_diagonals_;
      for (int d = w; d <= kMaxOrder; ++d) kept.first[d] += count;
      total += count;
      slots = w;
    }
    ChunkTerms& terms = kept.terms;
    terms.slots = slots;
    terms.begin[0] = 0;
    for (int d = 0; d < slots; ++d) {
      terms.begin[d + 1] = terms.begin[d] + total - kept.first[d];
    }
    if (terms.values.size() < terms.begin[slots]) {
      terms.values.resize(terms.begin[slots]);
    }
    FinishLeaves(kept);
  }

  // Whether every term chunk j forms from the table's leaves, signed as
  // they are, is to be negated: where its base permutation is odd, and
  // where rotating its m inner values by r places is, each place being an
  // m-cycle of m - 1 swaps.
  bool ChunkIsNegated(std::uint32_t j) const {
    const bool rotation_odd = (plan_.m - 1) * plan_.rotation[j] % 2 == 1;
    return base_odd_ != rotation_odd;
  }

  // Moves the formed terms, in the rotation order, into `out`; the identity
  // of chunk 0 goes to `last` instead. `streaming` writes past the cache,
  // for a chunk that another core adds: its lines then need not be taken
  // from that core's cache first. Without `slot_zero`, slot 0 is left
  // empty in `out`, for Keep to take as it is.
  void Emit(std::uint32_t j, ChunkTerms& out, LastTerm* last, bool streaming,
            bool slot_zero = true) {
    if (j == 0 && last != nullptr) {
      const int slots = count_[0] & kSlotsBits;
      last->slots = slots;
      for (int d = 0; d < slots; ++d) {
        Copy(&dense_[static_cast<std::size_t>(d) * plan_.block],
             &last->values[d], kSignMask[count_[0] >> 7], false);
      }
      if (slots > 0) --histogram_[slots];
      count_[0] = 0;
    }
    std::array<std::uint32_t, kMaxOrder + 2> length{};
    int slots = 0;
    std::uint32_t at_least = 0;
    for (int c = plan_.n + 1; c >= 1; --c) {
      at_least += histogram_[c];
      length[c - 1] = at_least;
      if (slots == 0 && at_least > 0) slots = c;
    }
    std::uint32_t total = 0;
    for (int d = slot_zero ? 0 : 1; d < slots; ++d) total += length[d];
    // One slot beyond the end takes the last unconditional copy.
    if (out.values.size() < total + 1) out.values.resize(total + 1);
    long double* to = out.values.data();
    std::uint32_t at = 0;
    // Slot 0 scans the whole chunk; each later slot scans only the places
    // that reached the slot before it, a list kept in the rotation order.
    std::uint32_t* places = places_.data();
    std::uint32_t listed = 0;
    for (int d = 0; d < slots; ++d) {
      out.begin[d] = at;
      const long double* from =
          dense_.data() + static_cast<std::size_t>(d) * plan_.block;
      if (d == 0) {
        // The test of `slot_zero` stands outside the loop once compiled.
        for (std::uint32_t t = 0; t < plan_.block; ++t) {
          if (slot_zero) {
            Copy(from + t, to + at, kSignMask[count_[t] >> 7], streaming);
            at += count_[t] != 0 ? 1 : 0;
          }
          places[listed] = t;
          listed += (count_[t] & kSlotsBits) > 1 ? 1 : 0;
        }
      } else {
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < listed; ++i) {
          const std::uint32_t t = places[i];
          Copy(from + t, to + at, kSignMask[count_[t] >> 7], streaming);
          ++at;
          places[kept] = t;
          kept += (count_[t] & kSlotsBits) > d + 1 ? 1 : 0;
        }
        listed = kept;
      }
    }
    out.begin[slots] = at;
    out.slots = slots;
    // Streamed stores are not ordered with the release that publishes the
    // chunk; the fence is.
    if (streaming) _mm_sfence();
  }

  // Whether the chunk formed has a term.
  bool HasTerms() const {
    for (int c = 1; c <= plan_.n + 1; ++c) {
      if (histogram_[c] != 0) return true;
    }
    return false;
  }

  // The chunk's terms into `kept`: slot 0 and the places' flags as formed,
  // the later slots in the rotation order. The identity of chunk 0 goes to
  // `last`.
  void Keep(std::uint32_t j, KeptTerms& kept, LastTerm* last) {
    Emit(j, kept.terms, last, false, false);
    kept.set = nullptr;
    kept.in_pieces.fill(false);
    kept.is_laid_out.fill(false);
    kept.slot_zero.resize(plan_.block);
    kept.flags.resize(plan_.block);
    std::memcpy(kept.slot_zero.data(), dense_.data(),
                plan_.block * sizeof(long double));
    std::memcpy(kept.flags.data(), count_.data(), plan_.block);
  }

 private:
  // A place's count of slots, and in the top bit whether its term is
  // still to be negated, which the copy does on the sign bit: exact for
  // every value the table's products can take, as they are never NaN.
  static constexpr int kSlotsBits = 0x7f;
  static inline const __m128i kSignMask[2] = {
      _mm_setzero_si128(), _mm_set_epi16(0, 0, 0, -0x8000, 0, 0, 0, 0)};

  // Copies the 16 bytes of one stored long double, the sign bit flipped
  // where `sign` says; both are 16-aligned.
  static void Copy(const long double* from, long double* to, __m128i sign,
                   bool streaming) {
    const __m128i bits = _mm_xor_si128(
        _mm_load_si128(reinterpret_cast<const __m128i*>(from)), sign);
    if (streaming) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(to), bits);
    } else {
      _mm_store_si128(reinterpret_cast<__m128i*>(to), bits);
    }
  }

  // A factor points into the matrix: a long double stored and loaded back
  // at once costs more than the multiplication it feeds.
  struct Factor {
    const long double* f;
    bool diagonal;
  };

  // Chunk j's base and its last factors, those of positions m+1..n; false
  // where one of them is an exact zero off the diagonal, which makes every
  // product of the chunk an exact zero: nothing to add.
  bool Begin(std::uint32_t j) {
    base_ = plan_.bases[j];
    base_odd_ = plan_.base_odd[j];
    chain_length_ = 2;
    suffix_diagonals_ = 0;
    for (int q = plan_.m + 1; q <= plan_.n; ++q) {
      const int v = base_[q];
      const long double f = (*plan_.a)[v][q];
      if (plan_.skip_zeros && v != q && f == 0) return false;
      chain_[chain_length_++] = {&(*plan_.a)[v][q], v == q};
      if (v == q) ++suffix_diagonals_;
    }
    return true;
  }

  // The table's set of chunk j's inner values and the places of its
  // rotation.
  void FindLeaves(std::uint32_t j) {
    const LeafTable& table = *plan_.leaves;
    set_ = &table.sets[table.set_of_mask[InnerMask(plan_.m, base_)]];
    place_ = table.place.data() +
             static_cast<std::size_t>(plan_.rotation[j]) * plan_.block;
  }

  // The chunk's terms from the leaves FindLeaves found, into the slots
  // that FormAsFormed laid out in `kept`: each leaf runs through the
  // chunk's last factors. The leaves of one width stand together, so a
  // group's terms all take the same steps, several side by side, each chain
  // of multiplications running while the others wait for their results.
  void FinishLeaves(KeptTerms& kept) {
    const LeafTable::Set& set = *set_;
    std::uint32_t at = 0;  // the group's first term in slot 0
    for (int w0 = 1; w0 <= plan_.m + 1; ++w0) {
      const LeafTable::Group& group = set.groups[w0 - 1];
      if (group.count == 0) continue;
      const TableCoef* coefs = set.coefs.data() + group.coef_begin;
      const int w = w0 + suffix_diagonals_;
      Sink sink{};
      for (int d = 0; d < w; ++d) {
        sink.slot[d] =
            kept.terms.values.data() + kept.terms.begin[d] + at - kept.first[d];
      }
      at += group.count;
      switch (w * 8 + w0) {
#define LODEX_LEAVES(W, W0)                     \
  case W * 8 + W0:                              \
    RunLeaves<W, W0>(coefs, group.count, sink); \
    break;
        LODEX_LEAVES(1, 1)
        LODEX_LEAVES(2, 1)
        LODEX_LEAVES(2, 2)
        LODEX_LEAVES(3, 1)
        LODEX_LEAVES(3, 2)
        LODEX_LEAVES(3, 3)
        LODEX_LEAVES(4, 1)
        LODEX_LEAVES(4, 2)
        LODEX_LEAVES(4, 3)
        LODEX_LEAVES(4, 4)
        LODEX_LEAVES(5, 1)
        LODEX_LEAVES(5, 2)
        LODEX_LEAVES(5, 3)
        LODEX_LEAVES(5, 4)
        LODEX_LEAVES(5, 5)
#undef LODEX_LEAVES
        default:
          RunWideLeaves(coefs, w0, group.count, sink);
      }
    }
  }

  // As many terms side by side as the eight x87 registers hold with a
  // factor and a difference beside them.
  static constexpr std::array<int, 5> kLeafBatch = {4, 2, 2, 1, 1};

  // Where a group's terms go, in the order they are formed: slot d of term
  // i at slot[d][i].
  struct Sink {
    std::array<long double*, kMaxOrder + 1> slot;

    [[gnu::always_inline]] void Put(std::uint32_t i, const long double* p,
                                    int width) const {
      for (int d = 0; d < width; ++d) slot[d][i] = p[d];
    }
  };

  template <int W, int W0>
  void RunLeaves(const TableCoef* coefs, std::uint32_t count,
                 const Sink& sink) {
    // The chunk's last factors, n - m of them, a fixed count for each order
    // so that their loop unrolls.
    switch (chain_length_ - 2) {
      case 3:
        return RunLeavesOf<W, W0, 3>(coefs, count, sink);
      case 4:
        return RunLeavesOf<W, W0, 4>(coefs, count, sink);
      default:
        return RunLeavesOf<W, W0, 5>(coefs, count, sink);
    }
  }

  template <int W, int W0, int L>
  void RunLeavesOf(const TableCoef* coefs, std::uint32_t count,
                   const Sink& given) {
    // The sink and the factors, held apart from the members: a store may
    // alias a member, which would then be loaded anew for every term.
    const Sink sink = given;
    Factors<L> factors;
    for (int s = 0; s < L; ++s) {
      factors.f[s] = chain_[s + 2].f;
      factors.diagonal[s] = chain_[s + 2].diagonal;
    }
    constexpr int kBatch = kLeafBatch[W - 1];
    std::uint32_t i = 0;
    for (; i + kBatch <= count; i += kBatch) {
      LeafBatch<W, W0, kBatch, L>(coefs + i * W0, i, sink, factors);
    }
    for (; i < count; ++i) {
      LeafBatch<W, W0, 1, L>(coefs + i * W0, i, sink, factors);
    }
  }

  template <int L>
  struct Factors {
    std::array<const long double*, L> f;
    std::array<bool, L> diagonal;
  };

  // One factor on the W lowest coefficients, as the plain expansion forms
  // it: coefficients above the degree are exact zeros and stay zeros, and
  // the new top coefficient of a diagonal factor, 0 * f - p, is exactly -p
  // or a zero; nothing below reads the ones above.
  template <int W, bool Diagonal>
  [[gnu::always_inline]] static void Apply(long double (&p)[W], long double f) {
    if constexpr (Diagonal) {
      for (int k = W - 1; k >= 1; --k) p[k] = p[k] * f - p[k - 1];
      p[0] = p[0] * f;
    } else {
      for (int k = 0; k < W; ++k) p[k] = p[k] * f;
    }
  }

  // Leaves i..i+K-1 of a group.
  template <int W, int W0, int K, int L>
  [[gnu::always_inline]] static void LeafBatch(const TableCoef* coefs,
                                               std::uint32_t i,
                                               const Sink& sink,
                                               const Factors<L>& factors) {
    long double p[K][W];
    for (int k = 0; k < K; ++k) {
      for (int d = 0; d < W; ++d) {
        p[k][d] = d < W0 ? FromTable(coefs[k * W0 + d]) : 0;
      }
    }
    for (int s = 0; s < L; ++s) {
      const long double f = *factors.f[s];
      if constexpr (W > W0) {
        if (factors.diagonal[s]) {
          for (int k = 0; k < K; ++k) Apply<W, true>(p[k], f);
          continue;
        }
      }
      for (int k = 0; k < K; ++k) Apply<W, false>(p[k], f);
    }
    for (int k = 0; k < K; ++k) {
      sink.Put(i + static_cast<std::uint32_t>(k), p[k], W);
    }
  }

  void RunWideLeaves(const TableCoef* coefs, int w0, std::uint32_t count,
                     const Sink& sink) {
    for (std::uint32_t i = 0; i < count; ++i, coefs += w0) {
      long double leaf[kMaxOrder + 1];
      for (int d = 0; d < w0; ++d) leaf[d] = FromTable(coefs[d]);
      long double work[2][kMaxOrder + 1];
      int deg = w0 - 1;
      const long double* p = RunChain(leaf, deg, 2, work);
      sink.Put(i, p, deg + 1);
    }
  }

  // Chooses position pi(q) among the unused ones in increasing order;
  // `odd` is the parity of the inner arrangement's inversions so far.
  void Descend(int q, unsigned unused, int deg, std::uint32_t rank, bool odd) {
    if (q == plan_.m - 1) {
      FinishPair(unused, deg, rank, odd);
      return;
    }
    const std::uint32_t below = plan_.factorials[plan_.m - q];
    int index = 0;
    for (unsigned rest = unused; rest != 0; rest &= rest - 1, ++index) {
      const int position = std::countr_zero(rest) + 1;
      const int v = base_[position];
      // Every product below an exact zero factor is an exact zero.
      if ((plan_.zero_off[q] >> (v - 1)) & 1u) continue;
      const int next_deg =
          MulFactor(*plan_.a, v, q, depth_[q - 1], deg, depth_[q]);
      // The narrow finishers read up to four coefficients whatever the
      // degree; above it they must find zeros, not a sibling's values.
      std::memset(&depth_[q][next_deg + 1], 0, 3 * sizeof(long double));
      Descend(q + 1, unused & ~(1u << (position - 1)), next_deg,
              rank + static_cast<std::uint32_t>(index) * below,
              odd != ((index & 1) != 0));
    }
  }

  // The last two inner positions take the two unused ones in both orders;
  // each term then runs through its own two factors and the chunk's shared
  // last factors, which is the part of the work that no term shares.
  void FinishPair(unsigned unused, int deg, std::uint32_t rank, bool odd) {
    const int m = plan_.m;
    const int low = std::countr_zero(unused) + 1;
    const int high = std::countr_zero(unused & (unused - 1)) + 1;
    const long double* start = depth_[m - 2];
    for (int order = 0; order < 2; ++order) {
      const int first = order == 0 ? low : high;
      const int second = order == 0 ? high : low;
      const int v1 = base_[first];
      const int v2 = base_[second];
      if ((((plan_.zero_off[m - 1] >> (v1 - 1)) |
            (plan_.zero_off[m] >> (v2 - 1))) &
           1u) != 0) {
        continue;
      }
      chain_[0] = {&(*plan_.a)[v1][m - 1], v1 == m - 1};
      chain_[1] = {&(*plan_.a)[v2][m], v2 == m};
      const int final_deg =
          deg + chain_[0].diagonal + chain_[1].diagonal + suffix_diagonals_;
      const std::uint32_t t =
          plan_.place_of_rank[rank + static_cast<std::uint32_t>(order)];
      const bool negate = (odd != (order == 1)) != base_odd_;
      // Three out of four terms have at most one fixed point.
      if (final_deg == 0) {
        ApplyNarrow<1>(start, t, negate, 0);
      } else if (final_deg == 1) {
        ApplyNarrow<2>(start, t, negate, 1);
      } else if (final_deg <= 3) {
        ApplyNarrow<4>(start, t, negate, final_deg);
      } else {
        ApplyWide(start, deg, final_deg, t, negate);
      }
    }
  }

  // Runs `start` through chain_ on its lowest coefficients only, held in
  // registers: the long double chain pays dearly for every trip through
  // memory. Coefficients above the degree are exact zeros and stay zeros
  // through the operations the plain expansion applies to them, so carrying
  // them changes no bit of the others; the new top coefficient of a diagonal
  // factor, 0 * f - p, is exactly -p or a zero. REQUIRES: the coefficients
  // of `start` above its degree, up to the fourth, are zeros.
  template <int W>
  [[gnu::always_inline]] void ApplyNarrow(const long double* start,
                                          std::uint32_t t, bool negate,
                                          int final_deg) {
    long double p[W];
    for (int d = 0; d < W; ++d) p[d] = start[d];
    for (int s = 0; s < chain_length_; ++s) {
      const long double f = *chain_[s].f;
      if constexpr (W > 1) {
        if (chain_[s].diagonal) {
          Apply<W, true>(p, f);
          continue;
        }
      }
      Apply<W, false>(p, f);
    }
    Store(p, W, final_deg, t, negate);
  }

  void ApplyWide(const long double* start, int deg, int final_deg,
                 std::uint32_t t, bool negate) {
    long double work[2][kMaxOrder + 1];
    const long double* p = RunChain(start, deg, 0, work);
    Store(p, final_deg + 1, final_deg, t, negate);
  }

  // Runs `p` of degree `deg` through chain_[from..] on all its
  // coefficients, in `work`; returns the product and leaves its degree in
  // `deg`.
  const long double* RunChain(const long double* p, int& deg, int from,
                              long double (&work)[2][kMaxOrder + 1]) const {
    for (int s = from; s < chain_length_; ++s) {
      long double* out = work[s & 1];
      if (chain_[s].diagonal) {
        MulDiagonal(p, deg, *chain_[s].f, out);
        ++deg;
      } else {
        MulOffDiagonal(p, deg, *chain_[s].f, out);
      }
      p = out;
    }
    return p;
  }

  // Writes the `width` lowest coefficients (those above `deg` are not read
  // back), negated for an odd permutation: subtracting a term is adding its
  // negation, bit for bit, and so is multiplying by -1; a branch on the
  // parity would be a coin toss. Inlined with a constant width, the loop
  // unrolls.
  [[gnu::always_inline]] void Store(const long double* p, int width, int deg,
                                    std::uint32_t t, bool negate) {
    static constexpr long double kSign[2] = {1, -1};
    const long double sign = kSign[negate ? 1 : 0];
    long double* to = dense_.data() + t;
    const std::size_t stride = plan_.block;
    for (int d = 0; d < width; ++d) to[d * stride] = p[d] * sign;
    count_[t] = static_cast<std::uint8_t>(deg + 1);
    ++histogram_[deg + 1];
  }

  const Plan& plan_;
  // Slot d of the term at place t: d * block + t.
  std::vector<long double> dense_;
  std::vector<std::uint8_t> count_;  // slots of the term at place t, 0 if none
  std::vector<std::uint32_t> places_;  // Emit's list of places, one spare
  std::array<std::uint32_t, kMaxOrder + 2> histogram_{};  // terms per count
  Permutation base_{};
  bool base_odd_ = false;
  // The two factors of the last inner positions, then the chunk's shared
  // factors of positions m+1..n.
  std::array<Factor, kMaxOrder + 2> chain_{};
  int chain_length_ = 2;
  int suffix_diagonals_ = 0;
  // The chunk's set of leaves and the places of its rotation.
  const LeafTable::Set* set_ = nullptr;
  const std::uint32_t* place_ = nullptr;
  long double depth_[kMaxOrder + 1][kMaxOrder + 1];  // product of q factors
};

// Adds the slots from..to-1 of a chunk's terms into the sums. Each slot's
// sum is its own chain, so three slots go side by side; inside a slot the
// order is kept.
void AddTerms(const ChunkTerms& terms, int from, int to, long double* sum) {
  const int end = std::min(to, terms.slots);
  for (int d0 = from; d0 < end; d0 += 3) {
    const int width = std::min(3, end - d0);
    const long double* v0 = terms.values.data() + terms.begin[d0];
    const long double* v1 = terms.values.data() + terms.begin[d0 + 1];
    const long double* v2 =
        terms.values.data() + terms.begin[std::min(d0 + 2, terms.slots)];
    const std::uint32_t n0 = terms.begin[d0 + 1] - terms.begin[d0];
    const std::uint32_t n1 =
        width > 1 ? terms.begin[d0 + 2] - terms.begin[d0 + 1] : 0;
    const std::uint32_t n2 =
        width > 2 ? terms.begin[d0 + 3] - terms.begin[d0 + 2] : 0;
    long double s0 = sum[d0];
    long double s1 = width > 1 ? sum[d0 + 1] : 0;
    long double s2 = width > 2 ? sum[d0 + 2] : 0;
    std::uint32_t i = 0;
    for (; i < n2; ++i) {
      s0 = s0 + v0[i];
      s1 = s1 + v1[i];
      s2 = s2 + v2[i];
    }
    for (; i < n1; ++i) {
      s0 = s0 + v0[i];
      s1 = s1 + v1[i];
    }
    for (; i < n0; ++i) s0 = s0 + v0[i];
    sum[d0] = s0;
    if (width > 1) sum[d0 + 1] = s1;
    if (width > 2) sum[d0 + 2] = s2;
  }
}

class Clock {
 public:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

void Report(CharPolyProgress* progress, const Clock& clock, std::uint32_t done,
            std::uint32_t chunks) {
  if (progress != nullptr) {
    progress->Update(static_cast<double>(done) / chunks, clock.Seconds());
  }
}

// What the ordered accumulation leaves: the sums of every term but the
// identity, which the rotation order adds last, and the identity itself.
struct Expansion {
  // A sum that starts at +0 never becomes -0 (x + y is -0 only when both
  // are), so adding an exact zero of either sign never changes it: that is
  // what lets the terms' zero slots and zero products be left out.
  long double sum[kMaxOrder + 1] = {};
  LastTerm last;
};

CharPolyCoefs Coefficients(const Plan& plan, const Expansion& expansion) {
  long double sum[kMaxOrder + 1];
  std::copy(std::begin(expansion.sum), std::end(expansion.sum), sum);
  for (int d = 0; d < expansion.last.slots; ++d) {
    sum[d] = sum[d] + expansion.last.values[d];
  }
  CharPolyCoefs result{};
  for (int d = 0; d <= plan.n; ++d) result[d + 1] = sum[d];
  return result;
}

Expansion ExpandOnOneThread(const Plan& plan, CharPolyProgress* progress,
                            const Clock& clock) {
  Expansion expansion;
  ChunkWorker worker(plan);
  ChunkTerms terms;
  for (std::uint32_t j = 0; j < plan.chunks; ++j) {
    worker.Compute(j);
    worker.Emit(j, terms, &expansion.last, false);
    AddTerms(terms, 0, kMaxOrder + 1, expansion.sum);
    Report(progress, clock, j + 1, plan.chunks);
  }
  return expansion;
}

// The chunks' terms added in the rotation order, while the chunks are
// formed in any order on several threads. A formed chunk waits in a ring of
// buffers, chunk j in buffer j % ring, until every chunk before it has been
// added. There is no thread for the adding: the thread that hands in the
// chunk next in turn adds it, and every chunk after it that is in, while
// the others go on forming chunks. So on few cores no adder competes with
// the threads that form the terms, and the terms are read back while they
// are still in the cache.
//
// Where the chunks are summarized, a buffer holds only each slot's run
// summed on the grid of a guessed binade, and the sums take a chunk in one
// step. Where a run cannot be taken so (the sum's binade is not the one
// guessed, or the run leaves it, or a term is too large beside the sum),
// the adding thread adds that slot's terms one by one, from where the
// chunk's producer keeps them. Each slot's sum is a chain of its own, so
// the slots are added in groups, each in turn by whichever thread finds it
// free: where the sums are small beside the chunks' terms, as on matrices
// without a dominant diagonal, the lowest slots are added one by one often,
// each then by a thread of its own.
class OrderedAccumulation {
 public:
  OrderedAccumulation(const Plan& plan, int threads, bool summarized)
      : plan_(plan),
        summarized_(summarized),
        ring_size_(RingSize(plan, threads, summarized)),
        ring_(ring_size_),
        group_count_(MakeGroups()) {
    for (std::uint32_t b = 0; b < ring_size_; ++b) ring_[b].state.Set(2 * b);
    for (auto& glimpse : glimpses_) glimpse.store(0, std::memory_order_relaxed);
  }

  // A glimpse of each slot's sum as last added: the next chunks are summed
  // on the grid of its binade.
  void Glimpses(std::uint32_t* out) const {
    for (int d = 0; d <= kMaxOrder; ++d) {
      out[d] = glimpses_[d].load(std::memory_order_relaxed);
    }
  }

  // How many chunks the sums may take between a glimpse taken now and
  // chunk j: those before it not yet added, twice over, as more are added
  // while it is summed.
  std::uint32_t reach(std::uint32_t j) const {
    const std::uint32_t done = added();
    return j > done ? 2 * (j - done) : 1;
  }

  // The buffer for chunk j, once the chunk before it in the same buffer has
  // been added. A buffer's state is 2j while it waits for chunk j and
  // 2j + 1 while it holds it. Either its terms or, where summarized, its
  // runs are to be filled in.
  ChunkTerms& AwaitTerms(std::uint32_t j) { return AwaitBuffer(j).terms; }
  ChunkRuns& AwaitRuns(std::uint32_t j) { return AwaitBuffer(j).runs; }

  // Chunk j is in its buffer: adds it, and what follows it, in each group
  // of slots that no other thread is adding.
  void HandIn(std::uint32_t j) {
    Buffer& buffer = ring_[j % ring_size_];
    buffer.groups_left.store(group_count_, std::memory_order_relaxed);
    buffer.state.Set(2 * j + 1);
    for (int g = 0; g < group_count_; ++g) AddWhatIsIn(groups_[g]);
  }

  std::uint32_t added() const { return added_.Get(); }

  // Returns once chunk j has been added, and with it every read of its
  // kept terms: on the word of its buffer, which only its producer waits
  // on so, and which goes on to the next chunks of the buffer.
  void AwaitAdded(std::uint32_t j) {
    ring_[j % ring_size_].state.AwaitAtLeast(2 * (j + ring_size_));
  }

  // Returns once every chunk has been added.
  void AwaitAll() { added_.AwaitAtLeast(plan_.chunks); }

  const long double* sum() const { return sum_; }

 private:
  struct Buffer {
    ChunkTerms terms;
    ChunkRuns runs;
    WakeWord state;
    std::atomic<int> groups_left{0};  // groups that have not added it yet
  };

  // Slots from..to-1, added chunk by chunk by one thread at a time, with
  // that thread's room for a chunk's terms put in order.
  struct alignas(64) Group {
    int from = 0;
    int to = 0;
    std::atomic<bool> adding{false};
    std::atomic<std::uint32_t> added{0};
    std::uint32_t chunk = 0;  // the chunk being added
    std::vector<std::uint16_t> listed;
    std::vector<std::uint16_t> leaf_at;
    std::uint32_t mapped = kNone;  // the chunk whose places leaf_at holds
  };
  static constexpr std::uint32_t kNone = 0xffffffff;

  // On the grid, the determinant's slot and the next two, which hold most
  // terms, each alone, and the others together; otherwise every slot
  // together, its terms added one by one.
  int MakeGroups() {
    if (!summarized_) {
      groups_[0].to = kMaxOrder + 1;
      return 1;
    }
    const int bounds[] = {0, 1, 2, 3, kMaxOrder + 1};
    for (int g = 0; g < 4; ++g) {
      groups_[g].from = bounds[g];
      groups_[g].to = bounds[g + 1];
    }
    return 4;
  }

  static std::uint32_t RingSize(const Plan& plan, int threads,
                                bool summarized) {
    const auto t = static_cast<std::uint32_t>(threads);
    // Runs are small: the ring is deep, so that a thread the system puts
    // to sleep holds up the others only after a long while; the runs
    // summed meanwhile on the grids of older sums miss a little more often,
    // which costs less than the wait. Terms: enough buffers that a thread the
    // system puts to sleep holds up the others only after a while, few enough
    // that the ring stays in the last-level cache (a chunk of order 12 holds
    // some 160 KB).
    const std::uint32_t size = summarized
                                   ? std::max<std::uint32_t>(64, 32 * t)
                                   : std::clamp<std::uint32_t>(8 * t, 16, 128);
    return std::min(plan.chunks, size);
  }

  Buffer& AwaitBuffer(std::uint32_t j) {
    Buffer& buffer = ring_[j % ring_size_];
    buffer.state.Await(2 * j);
    return buffer;
  }

  void Add(const Buffer& buffer, Group& group) {
    if (!summarized_) {
      AddTerms(buffer.terms, group.from, group.to, sum_);
      return;
    }
    const int to = std::min(group.to, buffer.runs.slots);
    for (int d = group.from; d < to; ++d) {
      if (!ApplyGridRun(buffer.runs.runs[d], &sum_[d]) &&
          !ApplyGridRun(buffer.runs.second[d], &sum_[d])) {
        const KeptTerms& kept = *buffer.runs.kept;
        if (kept.in_pieces[d]) {
          AddInPieces(kept, d, group);
        } else if (kept.set != nullptr) {
          AddInPlaceOrder(kept, d, 0, plan_.block, group);
        } else if (d == 0) {
          AddOneByOne(kept.slot_zero.data(), kept.flags.data(),
                      static_cast<std::uint32_t>(kept.flags.size()), sum_);
        } else {
          AddTerms(kept.terms, d, d + 1, sum_);
        }
      }
      glimpses_[d].store(GlimpseOf(sum_[d]), std::memory_order_relaxed);
    }
  }

  // Slot d of terms kept as the leaves formed them, piece by piece: each
  // piece in one step where the sum takes it on either binade's grid, its
  // terms one by one where it does not.
  void AddInPieces(const KeptTerms& kept, int d, Group& group) {
    const GridRunSummary* pieces = &kept.pieces[kGuesses * d * kPieces];
    for (int k = 0; k < kPieces; ++k) {
      if (!ApplyGridRun(pieces[k], &sum_[d]) &&
          !ApplyGridRun(pieces[kPieces + k], &sum_[d])) {
        AddInPlaceOrder(kept, d, PieceBegin(plan_.block, k),
                        PieceBegin(plan_.block, k + 1), group);
      }
    }
  }

  // The leaf at each place of the chunk's rotation order: as its producer
  // mapped them, or mapped here for the group.
  const std::uint16_t* LeafAt(const KeptTerms& kept, Group& group) {
    if (kept.mapped) return kept.leaf_at.data();
    if (group.mapped != group.chunk) {
      group.mapped = group.chunk;
      group.leaf_at.assign(plan_.block, kNoLeaf);
      const std::uint32_t leaves = kept.terms.begin[1];
      for (std::uint32_t leaf = 0; leaf < leaves; ++leaf) {
        group.leaf_at[kept.place[kept.set->lex[leaf]]] =
            static_cast<std::uint16_t>(leaf);
      }
    }
    return group.leaf_at.data();
  }

  // The terms of slot d at places from..to-1 of the rotation order, kept as
  // the leaves formed them, added one by one in that order. Negating a
  // term, which is never NaN, is exact. The slot's terms are listed first,
  // without a branch: the later slots hold terms at a few places only, in
  // no pattern that a branch could foresee.
  void AddInPlaceOrder(const KeptTerms& kept, int d, std::uint32_t from,
                       std::uint32_t to, Group& group) {
    if (kept.is_laid_out[d]) {
      const long double* values = kept.laid_out[d].data();
      long double s = sum_[d];
      for (std::uint32_t t = from; t < to; ++t) s = s + values[t];
      sum_[d] = s;
      return;
    }
    const long double* values = kept.terms.values.data() + kept.terms.begin[d];
    const std::uint32_t first = kept.first[d];
    const std::uint16_t* leaf_at = LeafAt(kept, group);
    group.listed.resize(plan_.block);
    std::uint16_t* listed = group.listed.data();
    std::uint32_t count = 0;
    for (std::uint32_t t = from; t < to; ++t) {
      const std::uint32_t index = leaf_at[t] - first;
      listed[count] = static_cast<std::uint16_t>(index);
      count += index < kNoLeaf - first ? 1 : 0;
    }
    const long double sign = kept.negated ? -1 : 1;
    long double s = sum_[d];
    for (std::uint32_t i = 0; i < count; ++i) {
      s = s + values[listed[i]] * sign;
    }
    sum_[d] = s;
  }

  bool IsIn(std::uint32_t j) const {
    return j < plan_.chunks && ring_[j % ring_size_].state.Get() == 2 * j + 1;
  }

  void AddWhatIsIn(Group& group) {
    for (;;) {
      // Another thread is adding the group: it looks again for the chunks
      // handed in meanwhile once it has let go.
      if (group.adding.exchange(true)) return;
      std::uint32_t j = group.added.load(std::memory_order_relaxed);
      for (; IsIn(j); ++j) {
        Buffer& buffer = ring_[j % ring_size_];
        group.chunk = j;
        Add(buffer, group);
        group.added.store(j + 1, std::memory_order_relaxed);
        // The last group to add a chunk lets go of its buffer. The chunks
        // are added in turn in every group, so the one before it has been
        // let go of already, but perhaps not yet counted: hence Raise.
        if (buffer.groups_left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
          buffer.state.Set(2 * (j + ring_size_));
          added_.Raise(j + 1);
        }
      }
      group.adding.store(false);
      // Every step here and in HandIn is sequentially consistent: a chunk
      // handed in before the store above found the adding taken, and this
      // look sees it; one handed in after finds the adding free.
      if (!IsIn(j)) return;
    }
  }

  const Plan& plan_;
  const bool summarized_;
  const std::uint32_t ring_size_;
  std::vector<Buffer> ring_;
  std::array<Group, 4> groups_;
  const int group_count_;
  WakeWord added_{0};  // chunks that every group has added
  long double sum_[kMaxOrder + 1] = {};
  std::array<std::atomic<std::uint32_t>, kMaxOrder + 1> glimpses_;
};

// Each thread takes the next chunk not yet taken, forms its terms and puts
// them, or where `summarized` each slot's run summed on the grid of the
// binades that the sums had a moment before, in the chunk's buffer and
// hands it in; the calling thread, one of them, also tells the progress.
Expansion ExpandInTurn(const Plan& plan, int threads, bool summarized,
                       CharPolyProgress* progress, const Clock& clock) {
  Expansion expansion;
  OrderedAccumulation accumulation(plan, threads, summarized);
  std::atomic<std::uint32_t> next_chunk{0};
  // Where summarized, each thread keeps the terms of its chunks not yet
  // added, for the adding thread to read where a run cannot be taken in one
  // step, in buffers that it takes again in turn once their chunks have
  // been added; the most recent stay in that core's cache. While the
  // adding is held up (by a chunk whose thread the system has put to
  // sleep) it takes new buffers, up to kKept, before it waits. They outlive
  // the threads, as the adding may read them after their producer is done.
  // A buffer grows to the largest chunk it has held, up to some 0.5 MB at
  // order 12, so 16 a thread keep the memory to touch and free at some
  // 8 MB a thread; 64 took 300 MB on 15 cores and ran no faster.
  constexpr std::size_t kKept = 16;
  // From three threads on the slots in pieces are laid out for the adding:
  // on one the adding reads its own cache, and on two the lay-out cost more
  // than it saved (order 11: 0.44 s against 0.38 s on two cores).
  constexpr int kLayOutFrom = 3;
  struct Kept {
    std::unique_ptr<KeptTerms> terms;
    std::uint32_t chunk = 0;
  };
  std::vector<std::deque<Kept>> kept_by_thread(summarized ? threads : 0);
  auto form_chunks = [&](int thread, bool report) {
    ChunkWorker worker(plan);
    std::array<std::uint32_t, kMaxOrder + 1> glimpses{};
    // A buffer for the terms of chunk j. A wait for one holds up no one for
    // good: the chunk it waits for comes before this one, and so do all
    // that that one waits for.
    auto keep = [&](std::deque<Kept>& kept, std::uint32_t j) -> KeptTerms& {
      const bool free =
          !kept.empty() && kept.front().chunk < accumulation.added();
      if (free || kept.size() >= kKept) {
        accumulation.AwaitAdded(kept.front().chunk);
        kept.push_back(std::move(kept.front()));
        kept.pop_front();
      } else {
        kept.push_back({std::make_unique<KeptTerms>(), 0});
      }
      kept.back().chunk = j;
      return *kept.back().terms;
    };
    OrderScratch scratch(summarized ? plan.block : 0, threads >= kLayOutFrom);
    auto summarize = [&](KeptTerms& own, std::uint32_t j) {
      accumulation.Glimpses(glimpses.data());
      accumulation.AwaitRuns(j) =
          SummarizeChunk(own, glimpses.data(), accumulation.reach(j), scratch);
    };
    for (std::uint32_t j = next_chunk.fetch_add(1); j < plan.chunks;
         j = next_chunk.fetch_add(1)) {
      if (!summarized) {
        worker.Compute(j);
        worker.Emit(j, accumulation.AwaitTerms(j), &expansion.last, false);
      } else if (worker.FormsFromLeaves(j)) {
        // The leaves' terms go straight into the kept buffer, in the order
        // they are formed: the sums on the grid do not depend on the
        // order, and only a slot added one by one needs the places.
        if (worker.BeginFromLeaves(j) == 0) {
          accumulation.AwaitRuns(j) = ChunkRuns{};
        } else {
          KeptTerms& own = keep(kept_by_thread[thread], j);
          worker.FormAsFormed(j, own);
          summarize(own, j);
        }
      } else {
        worker.Compute(j);
        // A chunk without terms (and not the one with the identity) needs
        // no buffer.
        if (!worker.HasTerms() && j != 0) {
          accumulation.AwaitRuns(j) = ChunkRuns{};
        } else {
          KeptTerms& own = keep(kept_by_thread[thread], j);
          worker.Keep(j, own, &expansion.last);
          summarize(own, j);
        }
      }
      accumulation.HandIn(j);
      if (report) Report(progress, clock, accumulation.added(), plan.chunks);
    }
    // Each thread lets go of its kept terms once its last chunk has been
    // added, all side by side: freed by one thread at the end, the order-12
    // buffers' pages took some 30 ms.
    if (summarized && !kept_by_thread[thread].empty()) {
      std::deque<Kept>& kept = kept_by_thread[thread];
      accumulation.AwaitAdded(kept.back().chunk);
      kept.clear();
    }
  };
  {
    std::vector<std::jthread> others;
    for (int k = 1; k < threads; ++k)
      others.emplace_back(form_chunks, k, false);
    form_chunks(0, true);
    accumulation.AwaitAll();
  }
  Report(progress, clock, plan.chunks, plan.chunks);
  std::copy(accumulation.sum(), accumulation.sum() + kMaxOrder + 1,
            expansion.sum);
  return expansion;
}

// With cores to spare the adding has threads of its own. The determinant's
// slot, which every term reaches, is a chain as long as the expansion by
// itself, so it has a thread of its own (the calling thread, which also
// tells the progress), and the other slots share a second. The producers
// stream their terms past the cache: handed round the ring among many
// cores, a buffer's lines would otherwise be fetched from the cache of
// the core that last read them before every store.
Expansion ExpandWithAdders(const Plan& plan, int threads,
                           CharPolyProgress* progress, const Clock& clock) {
  Expansion expansion;
  // A producer that the system puts to sleep holds up the adders at its
  // chunk, and the others go on only while there are free buffers beyond
  // it, so a long expansion gets a deep ring; a short one would spend more
  // on the buffers' first touch than it gains.
  const std::uint32_t depth = plan.chunks >= 4096 ? 16 : 6;
  const std::uint32_t ring = std::min<std::uint32_t>(
      plan.chunks, std::max(32u, depth * static_cast<std::uint32_t>(threads)));
  // A buffer's state is 2j while it waits for chunk j and 2j + 1 while it
  // holds it; the threads wait for and hand over the buffers through it.
  struct Buffer {
    ChunkTerms terms;
    WakeWord state;
    std::atomic<int> adders{0};  // adders not yet done with the chunk
  };
  std::vector<Buffer> buffers(ring);
  for (std::uint32_t b = 0; b < ring; ++b) buffers[b].state.Set(2 * b);
  std::atomic<std::uint32_t> next_chunk{0};
  auto add_all = [&](int from, int to, bool report) {
    for (std::uint32_t j = 0; j < plan.chunks; ++j) {
      Buffer& buffer = buffers[j % ring];
      buffer.state.Await(2 * j + 1);
      AddTerms(buffer.terms, from, to, expansion.sum);
      if (buffer.adders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        buffer.state.Set(2 * (j + ring));
      }
      if (report) Report(progress, clock, j + 1, plan.chunks);
    }
  };
  auto produce = [&] {
    ChunkWorker worker(plan);
    for (std::uint32_t j = next_chunk.fetch_add(1); j < plan.chunks;
         j = next_chunk.fetch_add(1)) {
      worker.Compute(j);
      Buffer& buffer = buffers[j % ring];
      buffer.state.Await(2 * j);
      worker.Emit(j, buffer.terms, &expansion.last, true);
      buffer.adders.store(2, std::memory_order_relaxed);
      buffer.state.Set(2 * j + 1);
    }
  };
  {
    std::vector<std::jthread> workers;
    // The adders are busy a fraction of the time, the producers all of it;
    // the adders get cores of their own, so that no producer is put to
    // sleep to make room for them.
    const int producers = threads >= 8 ? threads - 2 : threads - 1;
    for (int k = 0; k < producers; ++k) workers.emplace_back(produce);
    workers.emplace_back([&] { add_all(1, kMaxOrder + 1, false); });
    add_all(0, 1, true);
  }
  return expansion;
}

}  // namespace

bool FastExpansionIsExact(int n, const CharPolyMatrix& a) {
  // |coefficients of a product of q factors| <= prod (|A[v][q]| + 1), and
  // the sum of n! of them stays below n! times that; the rounding of the
  // steps grows this by far less than the factor 2 of the margin.
  long double log2_bound = 1;
  for (int i = 2; i <= n; ++i)
    log2_bound += std::log2(static_cast<long double>(i));
  for (int q = 1; q <= n; ++q) {
    long double largest = 0;
    for (int v = 1; v <= n; ++v) {
      if (!std::isfinite(a[v][q])) return false;
      largest = std::max(largest, std::fabs(a[v][q]));
    }
    log2_bound += std::log2(largest + 1);
  }
  return log2_bound < LDBL_MAX_EXP - 2;
}

CharPolyCoefs MakeCharPolyFast(int n, const CharPolyMatrix& a, int threads,
                               CharPolyProgress* progress, InnerProducts inner,
                               Accumulation accumulation) {
  Plan plan = MakePlan(n, a, threads);
  const Clock clock;
  // Up to order 8 the whole expansion takes about a millisecond, less than
  // starting the threads would.
  threads =
      n <= 8
          ? 1
          : static_cast<int>(std::min<std::uint32_t>(
                static_cast<std::uint32_t>(std::max(threads, 1)), plan.chunks));
  // From order 10 the expansions go on the grid, on any number of cores:
  // there every thread forms terms, where otherwise the adding would take
  // threads or turns of its own, the determinant's chain of n! additions no
  // longer bounds the time, and the terms formed from the table need not be
  // put at their places. The grid needs sums that no product can make
  // infinite or NaN, which have no binade.
  const bool on_grid =
      plan.skip_zeros && (accumulation == Accumulation::kOnTheGrid || n >= 10);
  // The table serves the grid alone: its terms come in the order they are
  // formed.
  if (inner == InnerProducts::kShared && on_grid) {
    plan.leaves = MakeLeafTable(plan, threads);
  }
  const Expansion expansion =
      on_grid        ? ExpandInTurn(plan, threads, true, progress, clock)
      : threads == 1 ? ExpandOnOneThread(plan, progress, clock)
      : threads <= 3 ? ExpandInTurn(plan, threads, false, progress, clock)
                     : ExpandWithAdders(plan, threads, progress, clock);
  if (progress != nullptr) progress->Finish();
  return Coefficients(plan, expansion);
}

}  // namespace lodex
