#pragma once
// Joint F tests of a trait group against the group as observed and N permuted copies
// of it. A permutation reorders whole observations, so the correlation between the
// traits travels with each observation. InitPermu replaces every trait by its residual
// on the background design and from then on treats the background as empty: every F
// value is Rao's F of Wilks' lambda for the test columns alone fitted to the (reordered)
// residual traits. Row 0 of every result is the observed group, row r the group
// reordered by the r-th permutation sequence.

#include <cstdint>
#include <vector>

#include "ftest/ClassSums.h"
#include "ftest/Hend3_ST_MV.h"

class Hend3_Permu_MV : public Hend3_ST_MV {
public:
    // permu_times: N, the number of permutations (never changed afterwards).
    explicit Hend3_Permu_MV(int permu_times);
    ~Hend3_Permu_MV() override;

    // sequences: at least N permutations of 0 .. n-1. Called once, after the last
    // PushBackX, in place of SetX.
    void InitPermu(const imat& sequences) override;
    // F (and P) of the observed and every permuted group, N + 1 values each; _DF_A and
    // _DF_E receive the truncated degrees of freedom, which the P-values use.
    void FTestPermu(const dmat& W, std::vector<double>& F, std::vector<double>& P) override;
    void FValPermu(const dmat& W, std::vector<double>& F) override;

    // R: N + 1 blocks of t x t doubles (row after row), block r = E_r'W(W'W)^-W'E_r for
    // the residual group E_r reordered by row r of the index table, W the columns set by
    // SetTestMat; rank: the rank of W'W.
    void ReductionPermuMV(double* R, double* rank);

    int PermuTimes() const { return _PermuTimes; }
    // (N + 1) x n observation indices, row after row; empty before InitPermu.
    const ftest_detail::PermuIndex& PermuIdx() const { return _PermuIdx; }

protected:
    int _PermuTimes = 0;
    ftest_detail::PermuIndex _PermuIdx;

private:
    void RequirePermu(const char* where) const;

    dvec _Yobs;  // the residual group observation after observation (n x t), for the gathers
    dvec _R;     // reductions of the last test
};
