#pragma once
// The host's part of testing columns with a background design X taken out of them on
// the device: the device sees only the raw packed codes W, so the host supplies what X
// explains of W'W and of W'e_r (see gpu::Background):
//   C = W'X (X'X)^- X'W,  B = W'X (X'X)^-,  and once per trait X'e_r for every trait row.
// With them the device's W'W - C and W'e_r - B X'e_r are those of W - X(X'X)^- X'W.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gpu {

class BackgroundTerms {
public:
    // X: the background columns (each n values long); (X'X)^- at tolerance 1e-8.
    explicit BackgroundTerms(std::vector<std::vector<double>> X);

    int p() const { return static_cast<int>(_X.size()); }
    double rank() const { return _rank; }

    // X'e_r for r = 0 .. N, e_r place i = e[idx[r * n + i]]: p rows of N + 1 floats.
    std::vector<float> XtE(const double* e, const std::int32_t* idx, std::size_t n, int N) const;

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
