#pragma once
// The host's part of testing columns with a background design X taken out of them on
// the device: the device sees only the raw packed codes W, so the host supplies what X
// explains of W'W and of W'z_r (see gpu::Background):
//   C = W'X (X'X)^- X'W,  B = W'X (X'X)^-,
// and once per trait, for every trait row z_r, X'z_r and z_r'z_r less X's fit to z_r.
// With them the device's W'W - C and W'z_r - B X'z_r are those of W - X(X'X)^- X'W, and
// its error is that of the fit of X and W together.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/g_F_test.h"

namespace gpu {

class BackgroundTerms {
public:
    // X: the background columns (each n values long); (X'X)^- at tolerance 1e-8.
    explicit BackgroundTerms(std::vector<std::vector<double>> X);

    int p() const { return static_cast<int>(_X.size()); }
    double rank() const { return _rank; }

    // What X explains of the trait rows z_r, r = 0 .. N, place i of z_r = e[idx[r * n + i]].
    BackgroundRows Rows(const double* e, const kels::IndexTable& idx, std::size_t n, int N) const;

    // C and B of the test with columns W, as test t of a window of T tests (element j of
    // the test at j * T + t). WtX is scratch.
    void Terms(const std::vector<std::vector<double>>& W, std::size_t t, std::size_t T, float* C, float* B,
               std::vector<double>& WtX) const;

private:
    std::vector<std::vector<double>> _X;
    std::vector<double> _G;  // (X'X)^-, p x p
    double _rank = 0.0;
};

}  // namespace gpu
