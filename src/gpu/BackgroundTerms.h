#pragma once
// The host's part of testing columns with a background design X taken out of them on
// the device: the device sees only the raw packed codes W, so the host supplies what X
// explains of W'W and of W'z_r (see gpu::Background):
//   C = W'X (X'X)^- X'W,  B = W'X (X'X)^-,
// and once per trait, for every trait row z_r, X'z_r and z_r'z_r less X's fit to z_r.
// With them the device's W'W - C and W'z_r - B X'z_r are those of W - X(X'X)^- X'W, and
// its error is that of the fit of X and W together. A test that leaves rows out also
// gets the blocks of those rows (gpu::DroppedRows), and the trait rows their residuals
// on X.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/g_F_test.h"

namespace gpu {

// The blocks of the rows a window's tests leave out (see DroppedRows), on the host.
struct DropBlocks {
    int M = 0;
    std::vector<int> rows;
    std::vector<float> Sinv, E, rank;
    // T tests of q columns with M slots each, every slot unused.
    void Reset(std::size_t T, int q, int slots);
    DroppedRows View() const { return {M, rows.data(), Sinv.data(), E.data(), rank.data()}; }
};

class BackgroundTerms {
public:
    // X: the background columns (each n values long); (X'X)^- at tolerance 1e-8.
    explicit BackgroundTerms(std::vector<std::vector<double>> X);

    int p() const { return static_cast<int>(_X.size()); }
    double rank() const { return _rank; }

    // What X explains of the trait rows z_r, r = 0 .. N, place i of z_r = e[idx[r * n + i]];
    // with residuals, also each row's residual on X (for tests that leave rows out).
    BackgroundRows Rows(const double* e, const kels::IndexTable& idx, std::size_t n, int N,
                        bool residuals = false) const;

    // C and B of the test with columns W, as test t of a window of T tests (element j of
    // the test at j * T + t). scratch is scratch.
    void Terms(const std::vector<std::vector<double>>& W, std::size_t t, std::size_t T, float* C, float* B,
               std::vector<double>& scratch) const;
    // The same for a test that leaves out the rows drop (ascending, at most blocks.M of
    // them; W is 0 there), with its blocks in blocks.
    void Terms(const std::vector<std::vector<double>>& W, const std::vector<int>& drop, std::size_t t, std::size_t T,
               float* C, float* B, DropBlocks& blocks, std::vector<double>& scratch) const;

private:
    void Write(const std::vector<std::vector<double>>& W, const std::vector<int>* drop, std::size_t t, std::size_t T,
               float* C, float* B, DropBlocks* blocks, std::vector<double>& scratch) const;

    std::vector<std::vector<double>> _X;
    std::vector<double> _G;  // (X'X)^-, p x p
    double _rank = 0.0;
};

}  // namespace gpu
