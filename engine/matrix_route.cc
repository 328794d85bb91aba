#include "engine/matrix_route.h"

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "common/workers.h"
#include "engine/motion.h"
#include "engine/motion_check.h"
#include "engine/root_class.h"
#include "engine/zero_roots.h"

namespace lodex {
namespace {

using C = std::complex<long double>;
using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using CMatrix = Eigen::Matrix<C, Eigen::Dynamic, Eigen::Dynamic>;
using CVector = Eigen::Matrix<C, Eigen::Dynamic, 1>;

struct Group {
  C mean;
  int size = 0;
  long double spread = 0;  // the largest distance of a member from the mean
  std::vector<C> members;
  // A group whose mean lies within this of the real axis is real.
  long double real_tol = 0;
  // The group is one Jordan chain of its whole size, whatever the rank of
  // A - mean*E tells.
  bool one_chain = false;
};

// Single linkage: roots within `tol` of each other, directly or through a
// chain of neighbours, form one group. Groups come in the order of their
// first member.
// With `zeros_apart`, an exact zero links with exact zeros only.
std::vector<Group> GroupRoots(const std::vector<C>& roots, long double tol,
                              bool zeros_apart) {
  const int n = static_cast<int>(roots.size());
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&parent](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (zeros_apart && (roots[i] == C(0)) != (roots[j] == C(0))) continue;
      if (std::abs(roots[i] - roots[j]) <= tol) parent[find(j)] = find(i);
    }
  }
  std::vector<Group> groups;
  std::vector<int> index(n, -1);
  for (int i = 0; i < n; ++i) {
    const int root = find(i);
    if (index[root] < 0) {
      index[root] = static_cast<int>(groups.size());
      groups.push_back({});
    }
    Group& g = groups[index[root]];
    g.mean += roots[i];
    g.members.push_back(roots[i]);
    g.real_tol = tol;
    ++g.size;
  }
  for (Group& g : groups) g.mean /= static_cast<long double>(g.size);
  for (int i = 0; i < n; ++i) {
    Group& g = groups[index[find(i)]];
    g.spread = std::max(g.spread, std::abs(roots[i] - g.mean));
  }
  return groups;
}

// The vectors of one group: `simple` holds the independent eigenvectors that
// are stored as simple roots, `chain` the Jordan chain (eigenvector first,
// then each solving (A - mu*E) v = the one before), empty when the group has
// as many eigenvectors as members.
template <class Scalar>
struct GroupVectors {
  using M = Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>;
  using V = Eigen::Matrix<Scalar, Eigen::Dynamic, 1>;
  std::vector<V> simple;
  std::vector<V> chain;
};

template <class Scalar>
GroupVectors<Scalar> VectorsOf(
    const Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>& b, int m,
    long double rank_tol) {
  using Vecs = GroupVectors<Scalar>;
  using M = typename Vecs::M;
  using V = typename Vecs::V;
  const int n = static_cast<int>(b.rows());
  Eigen::JacobiSVD<M> svd(b, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const auto& sv = svd.singularValues();
  const long double tol = std::max(rank_tol, kRankFloor * sv(0));
  int g = 0;
  for (int i = n - 1; i >= n - m && sv(i) <= tol; --i) ++g;
  g = std::max(g, 1);
  Vecs out;
  const M null = svd.matrixV().rightCols(g);
  if (g == m) {
    for (int i = 0; i < g; ++i) out.simple.push_back(null.col(i));
    return out;
  }
  // The chain starts at the eigenvector that lies in the range of B, so that
  // (A - mu*E) v2 = v1 can be solved; the other eigenvectors stand alone.
  V start = null.col(0);
  if (g > 1) {
    const M k = svd.matrixU().rightCols(g).adjoint() * null;
    Eigen::JacobiSVD<M> ksvd(k, Eigen::ComputeFullV);
    start = null * ksvd.matrixV().col(g - 1);
    for (int i = 0; i < g - 1; ++i) {
      out.simple.push_back(null * ksvd.matrixV().col(i));
    }
  }
  // B's pseudo-inverse without its g smallest singular values.
  const int r = n - g;
  M inverse = svd.matrixV().leftCols(r) *
              sv.head(r).cwiseInverse().asDiagonal() *
              svd.matrixU().leftCols(r).adjoint();
  out.chain.push_back(start);
  for (int l = 1; l < m - g + 1; ++l) {
    out.chain.push_back(inverse * out.chain.back());
  }
  return out;
}

// The vectors of a group of m > 1 roots from an orthonormal basis q (n x m)
// of its invariant subspace. The independent eigenvectors are counted on
// R = q^H (A - mu*E) q as VectorsOf counts them on A - mu*E. The chain is
// built downwards: its last vector is the direction that R^(L-1) stretches
// most, and each one before is (A - mu*E) times the next, so that every
// chain equation but the eigenvector's holds to rounding, and the
// eigenvector's residual is (A - mu*E)^L times the last vector: of the
// second order in the spread of the roots around their mean, and no more
// than the task's rounding for a Jordan block that rounding has split.
template <class Scalar>
GroupVectors<Scalar> SubspaceVectors(
    const Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>& b,
    const Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>& q,
    long double rank_tol, bool one_chain) {
  using Vecs = GroupVectors<Scalar>;
  using M = typename Vecs::M;
  using V = typename Vecs::V;
  const int m = static_cast<int>(q.cols());
  const M r = q.adjoint() * b * q;
  Eigen::JacobiSVD<M> svd(r, Eigen::ComputeFullV);
  const auto& sv = svd.singularValues();
  const long double scale = b.cwiseAbs().rowwise().sum().maxCoeff();
  const long double tol = std::max(rank_tol, kRankFloor * scale);
  int g = 0;
  for (int i = m - 1; i >= 0 && sv(i) <= tol; --i) ++g;
  g = one_chain ? 1 : std::max(g, 1);
  Vecs out;
  if (g == m) {
    for (int i = 0; i < m; ++i) out.simple.push_back(q.col(i));
    return out;
  }
  const int length = m - g + 1;
  M power = M::Identity(m, m);
  for (int l = 1; l < length; ++l) power = r * power;
  Eigen::JacobiSVD<M> top(power, Eigen::ComputeFullV);
  std::vector<V> chain(length);
  chain[length - 1] = q * top.matrixV().col(0);
  for (int l = length - 1; l > 0; --l) chain[l - 1] = b * chain[l];
  out.chain = chain;
  if (g > 1) {
    // The other eigenvectors: R's null space without the chain's own.
    V own = q.adjoint() * chain[0];
    own.normalize();
    const M null = svd.matrixV().rightCols(g);
    const M rest = null - own * (own.adjoint() * null);
    Eigen::JacobiSVD<M> rsvd(rest, Eigen::ComputeThinU);
    for (int i = 0; i < g - 1; ++i) {
      out.simple.push_back(q * rsvd.matrixU().col(i));
    }
  }
  return out;
}

// The Schur form of the balanced matrix, A = U T U^H, from which the
// invariant subspace of each group is taken.
struct SchurForm {
  CMatrix t, u;
};

// Swaps the neighbouring roots k and k+1 on T's diagonal by a rotation of
// rows and columns k, k+1, and U along.
void SwapRoots(SchurForm& f, int k) {
  const C a = f.t(k, k);
  const C b = f.t(k + 1, k + 1);
  Eigen::Matrix<C, 2, 1> v(f.t(k, k + 1), b - a);
  const long double size = v.norm();
  if (!(size > 0)) return;
  v /= size;
  Eigen::Matrix<C, 2, 2> g;
  g << v(0), -std::conj(v(1)), v(1), std::conj(v(0));
  f.t.middleRows(k, 2) = (g.adjoint() * f.t.middleRows(k, 2)).eval();
  f.t.middleCols(k, 2) = (f.t.middleCols(k, 2) * g).eval();
  f.u.middleCols(k, 2) = (f.u.middleCols(k, 2) * g).eval();
  f.t(k + 1, k) = 0;
}

// An orthonormal basis of the invariant subspace of the m roots of T
// nearest mu: the first m Schur vectors after those roots are moved to the
// top of T.
CMatrix InvariantSubspace(SchurForm f, C mu, int m) {
  const int n = static_cast<int>(f.t.rows());
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return std::abs(f.t(x, x) - mu) < std::abs(f.t(y, y) - mu);
  });
  std::vector<char> chosen(n, 0);
  for (int i = 0; i < m; ++i) chosen[order[i]] = 1;
  for (int i = 0, top = 0; i < n && top < m; ++i) {
    if (!chosen[i]) continue;
    for (int k = i; k > top; --k) {
      SwapRoots(f, k - 1);
      std::swap(chosen[k - 1], chosen[k]);
    }
    ++top;
  }
  return f.u.leftCols(m);
}

// A real orthonormal basis of the space that q and its conjugate span,
// for a group of a real root: its m largest directions.
Matrix RealBasis(const CMatrix& q) {
  const int n = static_cast<int>(q.rows());
  const int m = static_cast<int>(q.cols());
  Matrix both(n, 2 * m);
  both << q.real(), q.imag();
  Eigen::JacobiSVD<Matrix> svd(both, Eigen::ComputeThinU);
  return svd.matrixU().leftCols(m);
}

// The factor that makes the largest component of v exactly 1.
template <class V>
auto Normaliser(const V& v) {
  Eigen::Index at = 0;
  v.cwiseAbs().maxCoeff(&at);
  return v(at);
}

using Scaling = std::array<long double, kMaxOrder + 1>;

struct Column {
  C lambda;
  int k = 1;
  CVector vector;
  bool real = false;
  int partner = -1;  // the conjugate column of a complex root
};

template <class Scalar>
CVector ToComplex(const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>& v) {
  return v.template cast<C>();
}

// The columns of one real group or of one complex group with its
// conjugate, appended to `cols`.
void AddRealGroup(const Matrix& a, const SchurForm& schur, long double mu,
                  int m, long double rank_tol, bool one_chain,
                  std::vector<Column>& cols) {
  const int n = static_cast<int>(a.rows());
  const Matrix b = a - mu * Matrix::Identity(n, n);
  auto vecs = m == 1 ? VectorsOf<long double>(b, m, rank_tol)
                     : SubspaceVectors<long double>(
                           b, RealBasis(InvariantSubspace(schur, C(mu, 0), m)),
                           rank_tol, one_chain);
  for (auto& v : vecs.simple) {
    v /= Normaliser(v);
    cols.push_back({C(mu, 0), 1, ToComplex<long double>(v), true, -1});
  }
  if (vecs.chain.empty()) return;
  // A chain run into the zero vector is kept as it is, for Decompose to
  // tell.
  long double f = Normaliser(vecs.chain.front());
  if (f == 0) f = 1;
  const int k = static_cast<int>(vecs.chain.size());
  for (auto& v : vecs.chain) {
    cols.push_back({C(mu, 0), k, ToComplex<long double>(v / f), true, -1});
  }
}

void AddComplexPair(const Matrix& a, const SchurForm& schur, C mu, int m,
                    long double rank_tol, bool one_chain,
                    std::vector<Column>& cols) {
  const int n = static_cast<int>(a.rows());
  const CMatrix b = a.cast<C>() - mu * CMatrix::Identity(n, n);
  auto vecs = m == 1 ? VectorsOf<C>(b, m, rank_tol)
                     : SubspaceVectors<C>(b, InvariantSubspace(schur, mu, m),
                                          rank_tol, one_chain);
  std::vector<Column> upper;
  for (auto& v : vecs.simple) upper.push_back({mu, 1, v / Normaliser(v)});
  if (!vecs.chain.empty()) {
    C f = Normaliser(vecs.chain.front());
    if (f == C(0)) f = 1;
    const int k = static_cast<int>(vecs.chain.size());
    for (auto& v : vecs.chain) upper.push_back({mu, k, v / f});
  }
  const int first = static_cast<int>(cols.size());
  const int count = static_cast<int>(upper.size());
  for (int i = 0; i < count; ++i) {
    upper[i].partner = first + count + i;
    cols.push_back(upper[i]);
  }
  for (int i = 0; i < count; ++i) {
    Column lower = upper[i];
    lower.lambda = std::conj(upper[i].lambda);
    lower.vector = upper[i].vector.conjugate();
    lower.partner = first + i;
    cols.push_back(lower);
  }
}

// A group of roots as one block of the decomposition: a real root, or a
// complex one with positive imaginary part that stands for its conjugate
// group too.
struct Block {
  C mu;
  int size;
  bool real;
  long double spread;
  bool one_chain;
};

// Grouping: the groups as blocks in decreasing order of real part. False
// when a complex group has no mirror of its size.
bool BlocksOf(const std::vector<Group>& groups, std::vector<Block>& blocks) {
  std::vector<bool> used(groups.size(), false);
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    if (std::fabs(g.mean.imag()) <= g.real_tol) {
      blocks.push_back({C(g.mean.real(), 0), g.size, true,
                        std::max(g.spread, std::fabs(g.mean.imag())),
                        g.one_chain});
      continue;
    }
    if (g.mean.imag() < 0) continue;
    // Its mirror must be there: the same size and the conjugate mean.
    int mirror = -1;
    long double best = 0;
    for (size_t j = 0; j < groups.size(); ++j) {
      if (used[j] || groups[j].size != g.size || groups[j].mean.imag() >= 0) {
        continue;
      }
      const long double d = std::abs(std::conj(groups[j].mean) - g.mean);
      if (mirror < 0 || d < best) {
        mirror = static_cast<int>(j);
        best = d;
      }
    }
    if (mirror < 0) return false;
    used[mirror] = true;
    const C mu = (g.mean + std::conj(groups[mirror].mean)) / 2.0L;
    blocks.push_back({mu, g.size, false, g.spread, g.one_chain});
  }
  std::stable_sort(
      blocks.begin(), blocks.end(),
      [](const Block& x, const Block& y) { return x.mu.real() > y.mu.real(); });
  return true;
}

// Vectors: the columns of S block by block, eigenvectors and chains.
std::vector<Column> ColumnsOf(const Matrix& a, const SchurForm& schur,
                              const std::vector<Block>& blocks) {
  std::vector<Column> cols;
  for (const Block& b : blocks) {
    const long double rank_tol = kRankFactor * b.spread;
    if (b.real) {
      AddRealGroup(a, schur, b.mu.real(), b.size, rank_tol, b.one_chain, cols);
    } else {
      AddComplexPair(a, schur, b.mu, b.size, rank_tol, b.one_chain, cols);
    }
  }
  return cols;
}

// The columns as the state's roots, multiplicities and S, back from the
// balanced matrix to A's own coordinates: component r times D_r. A simple
// root's vector is normalised again to a largest component of 1; a chain
// keeps the one factor of its members.
void StoreColumns(EngineState& state, const std::vector<Column>& cols,
                  const Scaling& d) {
  const int n = state.SystemOrder;
  for (int i = 1; i <= n; ++i) {
    const Column& col = cols[i - 1];
    CVector v = col.vector;
    for (int r = 0; r < n; ++r) v(r) *= d[r + 1];
    if (col.k == 1) v /= Normaliser(v);
    state.Lambda[i] = Complex{col.lambda.real(), col.lambda.imag()};
    state.Multiplicity[i] = col.k;
    for (int r = 1; r <= n; ++r) {
      state.EigenVectors[r][i] =
          Complex{v(r - 1).real(), col.real ? 0 : v(r - 1).imag()};
    }
  }
  state.Multiplicity[n + 1] = 1;
}

// The test of GroupsHold on the balanced matrix a with its Schur form.
bool ChainsHold(const Matrix& a, const SchurForm& schur,
                const EngineState& state) {
  const int n = state.SystemOrder;
  const long double norm = a.cwiseAbs().rowwise().sum().maxCoeff();
  for (int i = 1; i <= n; ++i) {
    const Complex& root = state.Lambda[i];
    if (root.im < 0) continue;  // its mirror stands for it
    int members = 0;
    int chain = 1;
    bool first = true;
    for (int j = 1; j <= n; ++j) {
      if (state.Lambda[j].re != root.re || state.Lambda[j].im != root.im) {
        continue;
      }
      first = first && j >= i;
      ++members;
      chain = std::max(chain, state.Multiplicity[j]);
    }
    if (members < 2 || !first) continue;
    const C mu(root.re, root.im);
    // Exact zeros stand where the matrix bears them out, by a space of
    // their own; the Schur form's nearest roots to 0 may hold a small root
    // beside them instead.
    const std::optional<CMatrix> zeros =
        mu == C(0) ? ZeroRootSpace(a, members) : std::nullopt;
    const CMatrix q = zeros ? *zeros : InvariantSubspace(schur, mu, members);
    const CMatrix b = a.cast<C>() - mu * CMatrix::Identity(n, n);
    const CMatrix r = q.adjoint() * b * q;
    long double spread = 0;
    const Eigen::ComplexEigenSolver<CMatrix> eig(r, false);
    for (int k = 0; k < members; ++k) {
      spread = std::max(spread, std::abs(eig.eigenvalues()(k)));
    }
    spread = std::max(spread, std::pow(LDBL_EPSILON, 1.0L / chain) * norm);
    CMatrix power = CMatrix::Identity(members, members);
    for (int l = 0; l < chain; ++l) power = r * power;
    const long double size = power.norm();
    if (!(size <= kChainRatio * std::pow(spread, chain))) return false;
  }
  return true;
}

// Check: the motion of the decomposition and constants in `state`, merged;
// false when it cannot be formed.
bool FormMotion(EngineState& state) {
  SetStatus(state, status::kRootsDone);
  SettleRoots(state);
  MakeMotionCoef(state);
  return MergeAndCheckMotion(state);
}

// One grouping: the decomposition, the constants and the merged motion in
// `state`. False when the grouping gives no motion.
bool Decompose(EngineState& state, const Matrix& a, const SchurForm& schur,
               const Scaling& d, const std::vector<Group>& groups) {
  std::vector<Block> blocks;
  if (!BlocksOf(groups, blocks)) return false;
  const std::vector<Column> cols = ColumnsOf(a, schur, blocks);
  if (static_cast<int>(cols.size()) != state.SystemOrder) return false;
  // A chain longer than the block it stands for runs into the zero vector.
  for (const Column& col : cols) {
    if (col.vector.isZero(0)) {
      SetStatus(state, status::kSingularS);
      return false;
    }
  }
  StoreColumns(state, cols, d);
  for (int i = 1; i <= state.SystemOrder; ++i) {
    for (int r = 1; r <= state.SystemOrder; ++r) {
      if (!IsFinite(state.EigenVectors[r][i])) return false;
    }
  }
  if (!ChainsHold(a, schur, state)) {
    SetStatus(state, status::kFalseGroup);
    return false;
  }
  return SolveConstantsWithPairs(state) && FormMotion(state);
}

// The groupings that give a single Jordan chain of the whole size of one
// group of `groups`, every other group of several roots split into its
// members: the motion has room for one chain only, and a long block's rank
// is not told reliably by the singular values of A - mu*E. Only a group
// whose spread is no more than the task's rounding gives a defective root
// of its multiplicity is taken for one block.
std::vector<std::vector<Group>> OneChainGroupings(
    const std::vector<Group>& groups, long double norm) {
  std::vector<std::vector<Group>> out;
  for (size_t chained = 0; chained < groups.size(); ++chained) {
    const Group& group = groups[chained];
    if (group.size < 2) continue;
    const long double rounding =
        kSpreadFactor * std::pow(kTaskRounding, 1.0L / group.size) * norm;
    if (!(group.spread <= rounding)) continue;
    std::vector<Group> grouping;
    for (size_t i = 0; i < groups.size(); ++i) {
      const Group& g = groups[i];
      if (i == chained) {
        grouping.push_back(g);
        grouping.back().one_chain = true;
        continue;
      }
      for (const C& root : g.members) {
        grouping.push_back({root, 1, 0, {root}, 0, false});
      }
    }
    out.push_back(std::move(grouping));
  }
  return out;
}

// A deviation of the rounding's own size.
constexpr long double kRoundingDeviation = 1e-12L;

bool SameGrouping(const std::vector<Group>& x, const std::vector<Group>& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].size != y[i].size || x[i].mean != y[i].mean) return false;
  }
  return true;
}

// The tolerances to group by: the fixed fractions of rho, and every
// distance at which single linkage joins two groups, up to the spread
// that rounding gives a defective root of the largest block: the task
// file's 15 digits move the roots of a block of m by about
// (1e-15)^(1/m) |A|, 6e-2 |A| for a block of 12.
std::vector<long double> Tolerances(const std::vector<C>& roots,
                                    long double rho, long double norm) {
  const int n = static_cast<int>(roots.size());
  std::vector<long double> tols;
  for (long double t : kGroupingTolerances) tols.push_back(t * rho);
  const long double cap =
      std::max(kGroupingTolerances[std::size(kGroupingTolerances) - 1] * rho,
               kSpreadFactor * std::pow(kTaskRounding, 1.0L / n) * norm);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const long double d = std::abs(roots[i] - roots[j]);
      if (d <= cap) tols.push_back(d);
    }
  }
  std::sort(tols.begin(), tols.end());
  tols.erase(std::unique(tols.begin(), tols.end()), tols.end());
  return tols;
}

// Runs work(0..count-1) on up to `threads` threads, the calling one among
// them, ahead of the weighing of the trials, which may then need only some
// of them. On one thread nothing runs ahead: each trial runs when the
// weighing comes to it, and none runs in vain.
void RunTrialsAhead(int threads, std::size_t count,
                    const std::function<void(std::size_t)>& work) {
  const auto workers = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(threads, 1)), count);
  if (workers <= 1) return;
  std::atomic<std::size_t> next{0};
  RunOnWorkers(static_cast<int>(workers), [&] {
    for (std::size_t i; (i = next++) < count;) work(i);
  });
}

}  // namespace

bool GroupsHold(const EngineState& state) {
  const int n = state.SystemOrder;
  if (n < 2 || state.task.order != n) return true;
  bool grouped = false;
  for (int i = 1; i < n && !grouped; ++i) {
    for (int j = i + 1; j <= n && !grouped; ++j) {
      grouped = state.Lambda[i].re == state.Lambda[j].re &&
                state.Lambda[i].im == state.Lambda[j].im;
    }
  }
  if (!grouped) return true;
  CharPolyMatrix balanced = state.task.matrix;
  BalanceMatrix(n, balanced);
  Matrix a(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a(i, j) = balanced[i + 1][j + 1];
  }
  if (!a.allFinite()) return true;
  const Eigen::ComplexSchur<CMatrix> complex_schur(a.cast<C>());
  if (complex_schur.info() != Eigen::Success) return true;
  return ChainsHold(a, {complex_schur.matrixT(), complex_schur.matrixU()},
                    state);
}

bool SolveConstantsWithPairs(EngineState& state) {
  const int n = state.SystemOrder;
  auto& lambda = state.Lambda;
  auto& vectors = state.EigenVectors;
  CMatrix s(n, n);
  CVector x0(n);
  for (int i = 0; i < n; ++i) {
    x0(i) = state.task.initial_values[i + 1];
    for (int j = 0; j < n; ++j) {
      s(i, j) = {vectors[i + 1][j + 1].re, vectors[i + 1][j + 1].im};
    }
  }
  // A real root with a real vector, and the partner of a simple complex
  // root: the conjugate root, whose vector is then the conjugate one.
  std::vector<int> partner(n, -1);
  std::vector<bool> real(n, false);
  for (int j = 0; j < n; ++j) {
    real[j] = lambda[j + 1].im == 0 && s.col(j).imag().isZero(0);
    if (real[j] || partner[j] >= 0 || state.Multiplicity[j + 1] != 1) continue;
    const C lj(lambda[j + 1].re, lambda[j + 1].im);
    for (int l = j + 1; l < n; ++l) {
      const C ll(lambda[l + 1].re, lambda[l + 1].im);
      if (partner[l] < 0 && state.Multiplicity[l + 1] == 1 &&
          std::abs(ll - std::conj(lj)) <= kPairTolerance * std::abs(lj)) {
        partner[j] = l;
        partner[l] = j;
        lambda[l + 1] = Complex{lj.real(), -lj.imag()};
        s.col(l) = s.col(j).conjugate();
        break;
      }
    }
  }
  const auto lu = s.fullPivLu();
  if (!lu.isInvertible()) {
    SetStatus(state, status::kSingularS);
    return false;
  }
  CVector c = lu.solve(x0);
  // Real roots have real constants and a conjugate pair conjugate ones, so
  // that the motion's imaginary parts cancel exactly.
  for (int i = 0; i < n; ++i) {
    if (real[i]) {
      c(i) = c(i).real();
    } else if (partner[i] > i) {
      const C mean = (c(i) + std::conj(c(partner[i]))) / 2.0L;
      c(i) = mean;
      c(partner[i]) = std::conj(mean);
    }
  }
  for (int i = 1; i <= n; ++i) {
    state.Constants[i] = Complex{c(i - 1).real(), c(i - 1).imag()};
    if (!IsFinite(state.Constants[i])) {
      SetStatus(state, status::kConstantsOverflow);
      return false;
    }
    for (int r = 1; r <= n; ++r) {
      vectors[r][i] = Complex{s(r - 1, i - 1).real(), s(r - 1, i - 1).imag()};
    }
  }
  return true;
}

namespace {

// The Schur form of A with its m zero roots exact and first: the space
// they span (ZeroRootSpace) leads, and the rest is the Schur form of A
// beyond it, whose roots then come without the zeros' rounding spread.
std::optional<SchurForm> ZeroLeadingSchur(const Matrix& a, int m) {
  const int n = static_cast<int>(a.rows());
  const std::optional<CMatrix> zeros = ZeroRootSpace(a, m);
  if (!zeros) return std::nullopt;
  const Eigen::HouseholderQR<CMatrix> qr(*zeros);
  const CMatrix q = qr.householderQ();
  CMatrix b = q.adjoint() * a.cast<C>() * q;
  const Eigen::ComplexSchur<CMatrix> rest(b.bottomRightCorner(n - m, n - m));
  if (rest.info() != Eigen::Success) return std::nullopt;
  SchurForm f{CMatrix::Zero(n, n), q};
  f.u.rightCols(n - m) = (q.rightCols(n - m) * rest.matrixU()).eval();
  // The zeros' block is strictly upper triangular up to rounding: a chain
  // maps each vector onto the ones before it.
  f.t.topLeftCorner(m, m) =
      b.topLeftCorner(m, m).triangularView<Eigen::StrictlyUpper>();
  f.t.topRightCorner(m, n - m) = b.topRightCorner(m, n - m) * rest.matrixU();
  f.t.bottomRightCorner(n - m, n - m) = rest.matrixT();
  return f;
}

// A grouping to weigh, and whether it is a single chain of one group.
struct Trial {
  std::vector<Group> groups;
  bool one_chain = false;
};

// A Jordan block taken for close simple roots may pass the check too, on a
// nearly singular S whose large constants cancel only over the run's
// interval; its own chain passes with a far smaller deviation. So every
// grouping is tried, and the one whose formulas print right with 4
// decimals and deviate least stands. The groupings in the order they are
// weighed: each distinct grouping of the roots, then its single chains.
std::vector<Trial> TrialsOf(const std::vector<C>& roots, long double norm,
                            bool zeros_apart) {
  long double rho = 0;
  for (const C& root : roots) rho = std::max(rho, std::abs(root));
  if (!(rho > 0)) rho = norm;
  if (!(rho > 0)) rho = 1;
  std::vector<Trial> trials;
  std::vector<Group> previous;
  for (long double tol : Tolerances(roots, rho, norm)) {
    std::vector<Group> groups = GroupRoots(roots, tol, zeros_apart);
    if (!previous.empty() && SameGrouping(groups, previous)) continue;
    previous = groups;
    trials.push_back({groups, false});
    for (auto& grouping : OneChainGroupings(groups, norm)) {
      trials.push_back({std::move(grouping), true});
    }
  }
  return trials;
}

// The best grouping of `roots` (the diagonal of `schur`'s T or the
// eigen-solver's), as SolveFromMatrix weighs them; null where none passes.
std::unique_ptr<EngineState> BestGrouping(
    const EngineState& state, const Matrix& a, const SchurForm& schur,
    const Scaling& d, const std::vector<C>& roots, bool zeros_apart,
    int threads, MatrixRouteOutcome& told) {
  const long double norm = a.cwiseAbs().rowwise().sum().maxCoeff();
  const std::vector<Trial> trials = TrialsOf(roots, norm, zeros_apart);
  // A trial's decomposition and its check depend on its grouping alone.
  struct Tried {
    std::unique_ptr<EngineState> state;
    bool decomposed = false;
    MotionCheck check{};
  };
  const auto run = [&](const Trial& t) {
    Tried tried{std::make_unique<EngineState>(state)};
    ClearStatus(*tried.state);
    tried.decomposed = Decompose(*tried.state, a, schur, d, t.groups);
    if (tried.decomposed) tried.check = CheckMotionAndReport(*tried.state);
    return tried;
  };
  std::vector<std::optional<Tried>> done(trials.size());
  RunTrialsAhead(threads, trials.size(),
                 [&](std::size_t i) { done[i] = run(trials[i]); });

  std::unique_ptr<EngineState> best;
  // Why no motion was formed: the last reason a grouping as it stands
  // gave, else the last a single chain gave.
  std::string chain_status;
  bool chains_wanted = true;
  for (std::size_t i = 0; i < trials.size(); ++i) {
    const Trial& trial = trials[i];
    if (trial.one_chain && !chains_wanted) continue;
    if (!done[i]) done[i] = run(trial);
    Tried& tried = *done[i];
    if (!tried.decomposed) {
      std::string& status = trial.one_chain ? chain_status : told.status;
      if (!tried.state->StatusText.empty()) status = tried.state->StatusText;
    } else {
      const MotionCheck& check = tried.check;
      if (told.least_deviation < 0 || check.stored < told.least_deviation) {
        told.least_deviation = check.stored;
      }
      AcceptIfRight(*tried.state, check);
      if (tried.state->motion_deviation < 0 &&
          check.stored <= kMotionCheckLimit) {
        told.check_status = tried.state->StatusText;
      }
      if (tried.state->motion_deviation >= 0 &&
          (!best || Preferred(*tried.state, *best))) {
        best = std::move(tried.state);
      }
    }
    // A single chain can hardly better a motion that prints right with 4
    // decimals and deviates by rounding only.
    if (!trial.one_chain) {
      chains_wanted = !(best && !best->wide_formulas &&
                        best->motion_deviation <= kRoundingDeviation);
    }
  }
  if (told.status.empty()) told.status = chain_status;
  return best;
}

}  // namespace

bool SolveFromMatrix(EngineState& state, FoundRoots& found,
                     MatrixRouteOutcome* outcome, int threads) {
  MatrixRouteOutcome ignored;
  MatrixRouteOutcome& told = outcome ? *outcome : ignored;
  told = {};
  const int n = state.SystemOrder;
  // The roots and vectors of the balanced D^-1 A D: where A's entries
  // spread over many decades (the scheme's stiff tasks), A's own are off.
  CharPolyMatrix balanced = state.task.matrix;
  const Scaling d = BalanceMatrix(n, balanced);
  Matrix a(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a(i, j) = balanced[i + 1][j + 1];
  }
  if (!a.allFinite()) return false;
  Eigen::EigenSolver<Matrix> solver(a, false);
  if (solver.info() != Eigen::Success) return false;
  std::vector<C> roots(n);
  for (int i = 0; i < n; ++i) {
    roots[i] = solver.eigenvalues()(i);
    found[i + 1] = Complex{roots[i].real(), roots[i].imag()};
  }
  told.roots_found = true;

  // Zeros of several that the polynomial and the matrix bear out are taken
  // exact, with the other roots from beyond their space; where that gives
  // no motion, the eigen-solver's roots as they are.
  // (The matrix's part of that is ZeroLeadingSchur's zero space.)
  std::unique_ptr<EngineState> best;
  const int zeros = PolynomialZeroCount(n, balanced, state.CharPoly);
  if (const std::optional<SchurForm> z =
          zeros >= 2 ? ZeroLeadingSchur(a, zeros) : std::nullopt) {
    std::vector<C> settled(n);
    for (int i = 0; i < n; ++i) settled[i] = z->t(i, i);
    best = BestGrouping(state, a, *z, d, settled, true, threads, told);
    if (best) {
      for (int i = 0; i < n; ++i) {
        found[i + 1] = Complex{settled[i].real(), settled[i].imag()};
      }
    }
  }
  if (!best) {
    const Eigen::ComplexSchur<CMatrix> complex_schur(a.cast<C>());
    if (complex_schur.info() != Eigen::Success) return false;
    const SchurForm schur{complex_schur.matrixT(), complex_schur.matrixU()};
    best = BestGrouping(state, a, schur, d, roots, false, threads, told);
  }
  if (!best) return false;
  state = *best;
  return true;
}

}  // namespace lodex
