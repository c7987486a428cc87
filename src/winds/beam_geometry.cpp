/*
 * Turns radial velocities into wind components and back, both through the same three direction
 * terms of a beam. The solver first asks whether the azimuths cross, then sums the normal
 * equations of a least-squares fit over the oblique beams and solves them by elimination. With a
 * vertical value it fits two unknowns, without one three. Each way the beams can fail to fix the
 * wind ends in an empty result.
 */
#include "winds/beam_geometry.h"

#include <array>
#include <cmath>
#include <numbers>

namespace kelvane {

namespace {

constexpr double degree = std::numbers::pi / 180.0;
// Below this, two azimuths count as parallel and a system as singular: far
// below any beam layout in use, far above the rounding of the sums.
constexpr double parallel_sine = 1e-6;

struct beam_terms {
    double east, north, up;
};

// The unit vector along the beam: azimuth 90 and elevation 60 give east 0.5, north 0 and up about
// 0.866.
beam_terms terms_of(const beam_radial& b) {
    const double phi = b.azimuth_deg * degree;
    const double theta = b.elevation_deg * degree;
    return {std::sin(phi) * std::cos(theta), std::cos(phi) * std::cos(theta), std::sin(theta)};
}

// The sine of the difference vanishes for equal and for opposite azimuths, so 0 and 180 do not
// cross while 0 and 90 do. One crossing pair is enough; fewer than two beams give false.
bool has_crossing_azimuths(std::span<const beam_radial> oblique) {
    for (std::size_t a = 0; a < oblique.size(); ++a)
        for (std::size_t b = a + 1; b < oblique.size(); ++b)
            if (std::abs(std::sin((oblique[a].azimuth_deg - oblique[b].azimuth_deg) * degree)) > parallel_sine)
                return true;
    return false;
}

// Solves the symmetric system m x = r by Gaussian elimination with partial
// pivoting; nothing when a pivot is negligible against the matrix's scale.
template <std::size_t n>
std::optional<std::array<double, n>> solve_normal(std::array<std::array<double, n>, n> m, std::array<double, n> r) {
    // Taken before elimination changes the matrix, so the pivot test is relative to the size of
    // the input.
    double scale = 0.0;
    for (const auto& row : m)
        for (const double x : row) scale = std::max(scale, std::abs(x));
    // An all-zero matrix has no solution.
    if (scale == 0.0) return std::nullopt;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t k = c + 1; k < n; ++k)
            if (std::abs(m[k][c]) > std::abs(m[pivot][c])) pivot = k;
        // The entries are sums of products of two direction terms, hence the squared tolerance.
        // Returning here also keeps the divisions by the pivot below away from zero.
        if (std::abs(m[pivot][c]) <= parallel_sine * parallel_sine * scale) return std::nullopt;
        std::swap(m[c], m[pivot]);
        std::swap(r[c], r[pivot]);
        for (std::size_t k = c + 1; k < n; ++k) {
            const double f = m[k][c] / m[c][c];
            for (std::size_t j = c; j < n; ++j) m[k][j] -= f * m[c][j];
            r[k] -= f * r[c];
        }
    }
    std::array<double, n> x{};
    // Back substitution from the last unknown up; the test comes before the decrement, so the
    // unsigned index stops after 0.
    for (std::size_t c = n; c-- > 0;) {
        double sum = r[c];
        for (std::size_t j = c + 1; j < n; ++j) sum -= m[c][j] * x[j];
        x[c] = sum / m[c][c];
    }
    return x;
}

}  // namespace

bool is_vertical(double elevation_deg) { return elevation_deg >= vertical_elevation_deg; }

double radial_of(const wind_components& wind, double azimuth_deg, double elevation_deg) {
    const beam_terms t = terms_of({azimuth_deg, elevation_deg, 0.0});
    return wind.u * t.east + wind.v * t.north + wind.w * t.up;
}

std::optional<wind_components> solve_wind(std::span<const beam_radial> oblique, std::optional<double> vertical) {
    if (!has_crossing_azimuths(oblique)) return std::nullopt;
    if (vertical) {
        // u and v from what is left of each radial velocity once w's part is taken off.
        std::array<std::array<double, 2>, 2> m{};
        std::array<double, 2> r{};
        for (const beam_radial& b : oblique) {
            const beam_terms t = terms_of(b);
            // With a radial velocity of 3.0, w of 1.0 and elevation 30, the up term is 0.5 and 2.5
            // is left for u and v.
            const double rest = b.radial - *vertical * t.up;
            m[0][0] += t.east * t.east;
            m[0][1] += t.east * t.north;
            m[1][1] += t.north * t.north;
            r[0] += t.east * rest;
            r[1] += t.north * rest;
        }
        // The loop sums only the upper triangle; the matrix is symmetric.
        m[1][0] = m[0][1];
        const auto x = solve_normal<2>(m, r);
        if (!x) return std::nullopt;
        return wind_components{(*x)[0], (*x)[1], *vertical};
    }
    // Three unknowns need three beams. Enough beams can still leave the system singular, as when
    // two of three point the same way; solve_normal then gives nothing.
    if (oblique.size() < 3) return std::nullopt;
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> r{};
    for (const beam_radial& b : oblique) {
        const beam_terms t = terms_of(b);
        const std::array<double, 3> row{t.east, t.north, t.up};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) m[i][j] += row[i] * row[j];
            r[i] += row[i] * b.radial;
        }
    }
    const auto x = solve_normal<3>(m, r);
    if (!x) return std::nullopt;
    return wind_components{(*x)[0], (*x)[1], (*x)[2]};
}

}  // namespace kelvane
