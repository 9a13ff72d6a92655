#include "analysis/window_table.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/cell.h"

namespace analysis {

namespace {

using Real = long double;

// Householder QR of a tall design matrix (rows >= columns), kept as its reflections so that
// Q and Q^T can be applied to vectors. Everything is carried in long double.
class HouseholderQr {
 public:
  // `matrix` is stored column by column: element (row k, column j) at matrix[j * rows + k].
  HouseholderQr(std::vector<Real> matrix, std::size_t rows, std::size_t columns)
      : m_a(std::move(matrix)),
        m_rows(rows),
        m_columns(columns),
        m_beta(columns, 0.0L),
        m_diagonal(columns, 0.0L) {
    for (std::size_t j = 0; j < m_columns; ++j) {
      Real* column = &m_a[j * m_rows];
      Real norm2 = 0.0L;
      for (std::size_t k = j; k < m_rows; ++k) norm2 += column[k] * column[k];
      const Real norm = std::sqrt(norm2);
      if (norm == 0.0L) {
        m_rankDeficient = true;
        continue;
      }
      // alpha gets the sign opposite to the pivot, so that v = x - alpha e_j does not cancel.
      const Real alpha = column[j] > 0.0L ? -norm : norm;
      column[j] -= alpha;  // column[j .. rows) now holds v
      Real vNorm2 = 0.0L;
      for (std::size_t k = j; k < m_rows; ++k) vNorm2 += column[k] * column[k];
      m_beta[j] = 2.0L / vNorm2;
      m_diagonal[j] = alpha;
      for (std::size_t c = j + 1; c < m_columns; ++c) reflect(j, &m_a[c * m_rows]);
    }
  }

  bool rankDeficient() const { return m_rankDeficient; }

  // y := Q^T y.
  void applyQt(std::vector<Real>& y) const {
    for (std::size_t j = 0; j < m_columns; ++j) reflect(j, y.data());
  }

  // y := Q y.
  void applyQ(std::vector<Real>& y) const {
    for (std::size_t j = m_columns; j-- > 0;) reflect(j, y.data());
  }

  // The least-squares solution of A a = y.
  std::vector<Real> solve(std::vector<Real> y) const {
    applyQt(y);
    std::vector<Real> a(m_columns, 0.0L);
    for (std::size_t j = m_columns; j-- > 0;) {
      Real sum = y[j];
      for (std::size_t c = j + 1; c < m_columns; ++c) sum -= m_a[c * m_rows + j] * a[c];
      a[j] = sum / m_diagonal[j];
    }
    return a;
  }

 private:
  // Applies reflection j, I - beta v v^T with v stored below the diagonal of column j.
  void reflect(std::size_t j, Real* y) const {
    if (m_beta[j] == 0.0L) return;
    const Real* v = &m_a[j * m_rows];
    Real dot = 0.0L;
    for (std::size_t k = j; k < m_rows; ++k) dot += v[k] * y[k];
    const Real scale = m_beta[j] * dot;
    for (std::size_t k = j; k < m_rows; ++k) y[k] -= scale * v[k];
  }

  std::vector<Real> m_a;  // R above the diagonal (diagonal in m_diagonal), v from the diagonal down
  std::size_t m_rows;
  std::size_t m_columns;
  std::vector<Real> m_beta;
  std::vector<Real> m_diagonal;
  bool m_rankDeficient = false;
};

// The x values 1 ... length mapped onto [-1, 1]: t = (x - centre) / halfWidth.
struct ScaledAxis {
  explicit ScaledAxis(int length)
      : centre((static_cast<Real>(length) + 1.0L) / 2.0L),
        halfWidth(length > 1 ? (static_cast<Real>(length) - 1.0L) / 2.0L : 1.0L) {}
  Real t(int x) const { return (static_cast<Real>(x) - centre) / halfWidth; }
  Real centre;
  Real halfWidth;
};

// Design matrix of powers t^0 ... t^degree at x = 1 ... length, column by column.
std::vector<Real> buildDesignMatrix(const ScaledAxis& axis, int length, int degree) {
  const auto rows = static_cast<std::size_t>(length);
  const auto columns = static_cast<std::size_t>(degree) + 1;
  std::vector<Real> matrix(rows * columns);
  for (std::size_t k = 0; k < rows; ++k) {
    const Real t = axis.t(static_cast<int>(k) + 1);
    Real power = 1.0L;
    for (std::size_t j = 0; j < columns; ++j) {
      matrix[j * rows + k] = power;
      power *= t;
    }
  }
  return matrix;
}

// Rewrites sum a_j t^j, t = (x - centre) / halfWidth, as powers of x, highest first:
// the coefficient of x^m is sum over j >= m of a_j C(j, m) (-centre)^(j - m) / halfWidth^j.
std::vector<double> convertToRawPowers(const std::vector<Real>& a, const ScaledAxis& axis) {
  const std::size_t terms = a.size();
  std::vector<Real> raw(terms, 0.0L);
  for (std::size_t j = 0; j < terms; ++j) {
    const Real scaled = a[j] / std::pow(axis.halfWidth, static_cast<Real>(j));
    Real binomial = 1.0L;    // C(j, m), starting at m = j and walking down
    Real shiftPower = 1.0L;  // (-centre)^(j - m)
    for (std::size_t m = j + 1; m-- > 0;) {
      raw[m] += scaled * binomial * shiftPower;
      if (m == 0) break;
      binomial = binomial * static_cast<Real>(m) / static_cast<Real>(j - m + 1);
      shiftPower *= -axis.centre;
    }
  }
  std::vector<double> coefficients(terms);
  for (std::size_t m = 0; m < terms; ++m) coefficients[terms - 1 - m] = static_cast<double>(raw[m]);
  return coefficients;
}

// The last row of the hat matrix Q Q^T of the degree-`degree` fit over 144 points: the
// weights that turn the closes into the fitted value at the newest point.
std::array<double, kTrendFitLength> computeTrendWeights(int degree) {
  const ScaledAxis axis(kTrendFitLength);
  const auto rows = static_cast<std::size_t>(kTrendFitLength);
  const auto columns = static_cast<std::size_t>(degree) + 1;
  const HouseholderQr qr(buildDesignMatrix(axis, kTrendFitLength, degree), rows, columns);
  // The first `columns` entries of Q^T e_last are Q[last][j]; Q applied to them alone gives
  // w_k = sum_j Q[k][j] Q[last][j].
  std::vector<Real> z(rows, 0.0L);
  z[rows - 1] = 1.0L;
  qr.applyQt(z);
  std::fill(z.begin() + static_cast<std::ptrdiff_t>(columns), z.end(), 0.0L);
  qr.applyQ(z);
  std::array<double, kTrendFitLength> weights{};
  for (std::size_t k = 0; k < rows; ++k) weights[k] = static_cast<double>(z[k]);
  return weights;
}

// Trend values of this many neighbouring bars are summed side by side: each bar's sums still
// add its 144 products oldest first, exactly as one bar alone would, but the bars' additions
// are independent, so they fill the vector lanes and the adder's pipeline instead of waiting
// on one chain of 144 dependent additions. Written with the compiler's vector types (two
// doubles, what every x86-64 processor has), which it left scalar when written as loops.
using DoublePair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr std::size_t kFitPairs = 4;
constexpr std::size_t kFitBlock = 2 * kFitPairs;

DoublePair pairAt(const double* at) {
  DoublePair pair;
  std::memcpy(&pair, at, sizeof pair);
  return pair;
}

// fit5[b] and fit4[b]: the two trend sums over y[b] ... y[b + 143].
void sumTrendBlock(const std::array<double, kTrendFitLength>& w5,
                   const std::array<double, kTrendFitLength>& w4, const double* y,
                   std::array<double, kFitBlock>& fit5, std::array<double, kFitBlock>& fit4) {
  std::array<DoublePair, kFitPairs> sum5{};
  std::array<DoublePair, kFitPairs> sum4{};
#pragma GCC unroll 1
  for (std::size_t k = 0; k < w5.size(); ++k) {
    const DoublePair weight5 = {w5[k], w5[k]};
    const DoublePair weight4 = {w4[k], w4[k]};
    for (std::size_t p = 0; p < kFitPairs; ++p) {
      const DoublePair closes = pairAt(y + k + 2 * p);
      sum5[p] += weight5 * closes;
      sum4[p] += weight4 * closes;
    }
  }
  for (std::size_t p = 0; p < kFitPairs; ++p) {
    for (std::size_t lane = 0; lane < 2; ++lane) {
      fit5[2 * p + lane] = sum5[p][lane];
      fit4[2 * p + lane] = sum4[p][lane];
    }
  }
}

}  // namespace

const std::array<double, kTrendFitLength>& trendWeights(int degree) {
  static const std::array<double, kTrendFitLength> degree5 = computeTrendWeights(5);
  static const std::array<double, kTrendFitLength> degree4 = computeTrendWeights(4);
  switch (degree) {
    case 5:
      return degree5;
    case 4:
      return degree4;
    default:
      throw std::invalid_argument("trendWeights: only degrees 4 and 5 are precomputed");
  }
}

std::vector<double> FITPOLY(const quotes::PriceSeries& series, std::size_t column, int length,
                            long endBar, int degree) {
  const long firstBar = endBar - static_cast<long>(length) + 1;
  if (degree < 0 || length <= degree || firstBar < 0 || column >= series.columns() ||
      endBar >= static_cast<long>(series.rows()))
    return {};

  const ScaledAxis axis(length);
  const HouseholderQr qr(buildDesignMatrix(axis, length, degree), static_cast<std::size_t>(length),
                         static_cast<std::size_t>(degree) + 1);
  if (qr.rankDeficient()) return {};

  std::vector<Real> y(static_cast<std::size_t>(length));
  for (std::size_t k = 0; k < y.size(); ++k)
    y[k] = base::valueOr0(series(column, static_cast<std::size_t>(firstBar) + k));
  return convertToRawPowers(qr.solve(std::move(y)), axis);
}

WindowTable buildWindowTable(const quotes::PriceSeries& series, int kn, int viewShift) {
  if (kn < 0) return WindowTable(kWindowColumns, 0);
  const auto rowCount = static_cast<std::size_t>(kn) + 1;
  WindowTable table(kWindowColumns, rowCount);

  // Signed 64-bit bar numbers: a view may reach far before the first bar.
  const std::int64_t lastBar = static_cast<std::int64_t>(series.rows()) - 1;
  const std::int64_t firstViewBar = lastBar - kn + clampViewShift(viewShift);
  const std::int64_t lastViewBar = firstViewBar + kn;

  // Bars of the view that exist: copy their cells as they are.
  const std::int64_t copyFrom = std::max<std::int64_t>(firstViewBar, 0);
  const std::int64_t copyTo = std::min(lastViewBar, lastBar);
  for (std::int64_t i = copyFrom; i <= copyTo; ++i) {
    const auto bar = static_cast<std::size_t>(i);
    const auto row = static_cast<std::size_t>(i - firstViewBar);
    for (std::size_t c = quotes::kDate; c <= quotes::kClose; ++c) table(c, row) = series(c, bar);
    table(kWindowVolume, row) = series(quotes::kVolume, bar);
  }

  // Bars with a complete fit run: the closes of bars fitFrom - 143 ... copyTo are laid out once
  // in one contiguous buffer, so each fit is two dot products over a span of it. The buffer
  // runs on with zeros to a whole number of blocks; the sums of those rows are not kept.
  const std::int64_t fitFrom = std::max<std::int64_t>(copyFrom, kTrendFitLength - 1);
  if (fitFrom > copyTo) return table;
  const std::int64_t bufferFrom = fitFrom - (kTrendFitLength - 1);
  const auto fits = static_cast<std::size_t>(copyTo - fitFrom + 1);
  const std::size_t blocks = (fits + kFitBlock - 1) / kFitBlock;
  const auto closeCount = static_cast<std::size_t>(copyTo - bufferFrom + 1);
  std::vector<double> closes(closeCount + blocks * kFitBlock - fits);
  for (std::size_t k = 0; k < closeCount; ++k)
    closes[k] = base::valueOr0(series(quotes::kClose, static_cast<std::size_t>(bufferFrom) + k));

  const std::array<double, kTrendFitLength>& w5 = trendWeights(5);
  const std::array<double, kTrendFitLength>& w4 = trendWeights(4);
  const auto firstFitRow = static_cast<std::size_t>(fitFrom - firstViewBar);
  for (std::size_t fit = 0; fit < fits; fit += kFitBlock) {
    std::array<double, kFitBlock> fit5{};
    std::array<double, kFitBlock> fit4{};
    sumTrendBlock(w5, w4, closes.data() + fit, fit5, fit4);
    for (std::size_t b = 0; b < kFitBlock && fit + b < fits; ++b) {
      table(kFit5, firstFitRow + fit + b) = fit5[b];
      table(kFit4, firstFitRow + fit + b) = fit4[b];
    }
  }
  return table;
}

}  // namespace analysis
