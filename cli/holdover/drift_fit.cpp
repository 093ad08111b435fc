#include "drift_fit.h"

#include <array>
#include <cmath>

namespace velk::cli {
namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// The basis at u = t / span: 1, u, u^2 / 2. Scaled so that the normal
// equations stay well conditioned for runs of days.
Vector basis(double u) { return {1, u, u * u / 2}; }

std::optional<Matrix> inverse(const Matrix &m) {
    Matrix c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[j][i] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    const double det = m[0][0] * c[0][0] + m[0][1] * c[1][0] + m[0][2] * c[2][0];
    if (!(std::fabs(det) > 0)) return std::nullopt;
    for (Vector &row : c)
        for (double &v : row) v /= det;
    return c;
}

}  // namespace

std::optional<DriftFit> fitDrift(const std::vector<DriftPoint> &points, double resolution) {
    if (points.size() < 4) return std::nullopt;
    double span = 0;
    for (const DriftPoint &p : points) span = std::fmax(span, std::fabs(p.seconds));
    if (!(span > 0)) return std::nullopt;

    Matrix normal{};
    Vector moments{};
    for (const DriftPoint &p : points) {
        const Vector f = basis(p.seconds / span);
        for (int i = 0; i < 3; ++i) {
            moments[i] += f[i] * p.error;
            for (int j = 0; j < 3; ++j) normal[i][j] += f[i] * f[j];
        }
    }
    const std::optional<Matrix> inv = inverse(normal);
    if (!inv) return std::nullopt;
    Vector b{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b[i] += (*inv)[i][j] * moments[j];

    // Each figure is a weighted sum of the readings, w_i = inv f(u_i): a
    // step error of at most half the resolution moves it by at most
    // resolution / 2 sum |w_i|, and independent noise of sigma s by
    // s sqrt(sum w_i^2).
    Vector absWeights{}, squaredWeights{};
    double squares = 0, largest = 0;
    for (const DriftPoint &p : points) {
        const Vector f = basis(p.seconds / span);
        for (int i = 0; i < 3; ++i) {
            const double w = (*inv)[i][0] * f[0] + (*inv)[i][1] * f[1] + (*inv)[i][2] * f[2];
            absWeights[i] += std::fabs(w);
            squaredWeights[i] += w * w;
        }
        const double r = p.error - (b[0] * f[0] + b[1] * f[1] + b[2] * f[2]);
        squares += r * r;
        largest = std::fmax(largest, std::fabs(r));
    }
    const double scatter = std::sqrt(squares / static_cast<double>(points.size() - 3));
    Vector u{};
    for (int i = 0; i < 3; ++i)
        u[i] = resolution / 2 * absWeights[i] + kFitSigmas * scatter * std::sqrt(squaredWeights[i]);

    DriftFit fit;
    fit.x0 = b[0];
    fit.y0 = b[1] / span;
    fit.aging = b[2] / (span * span);
    fit.x0Uncertainty = u[0];
    fit.y0Uncertainty = u[1] / span;
    fit.agingUncertainty = u[2] / (span * span);
    fit.residualRms = std::sqrt(squares / static_cast<double>(points.size()));
    fit.residualMax = largest;
    return fit;
}

}  // namespace velk::cli
