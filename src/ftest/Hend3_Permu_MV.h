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
#include "numeric/Projector.h"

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
    // The scans' batches: tests[i] holds columns already projected off the background
    // (FValBatch) or as given (FValBatchKept, which projects them; its drop lists must be
    // empty). Row r of results[i] is Rao's F of the columns fitted to the residual group
    // reordered by permutation r, its error degrees of freedom taking the background's
    // rank off as well: row 0 is the F of the plain joint test of the columns added to
    // the background. FValBatchKept fits every reordered row on the background too (its
    // error and hypothesis matrices are those of a least-squares fit of the row on the
    // background and the columns), FValBatch does not. dfs receives each test's truncated pair. FValBatchKept tests at
    // most Hend3_Permu::Window() tests from a.
    void FValBatch(int count, const std::vector<dmat>& tests, dmat& results,
                   std::vector<TestDF>* dfs = nullptr) override;
    void FValBatchKept(int a, int b, const std::vector<dmat>& tests, const std::vector<ivec>& drops,
                       dmat& results, std::vector<TestDF>* dfs = nullptr) override;
    bool OwnBackgroundDf() const override { return true; }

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
    // F of every row of the test of W (N + 1 values) with background_rank more taken off
    // the error degrees of freedom; df, when given, receives the truncated pair.
    // R_bg, when given: per row the reduction of the reordered residual group on the
    // background, which then leaves each row its own error.
    void RowsF(const dmat& W, double background_rank, const double* R_bg, double* F, TestDF* df);
    void Batch(int count, const std::vector<dmat>& tests, const double* R_bg, dmat& results,
               std::vector<TestDF>* dfs);

    Projector _bg;     // the background as pushed, kept by InitPermu for the scans' batches
    dvec _R_bg;        // per row its reduction on the background, made by the first FValBatchKept

    dvec _Yobs;  // the residual group observation after observation (n x t), for the gathers
    dvec _R;     // reductions of the last test
};
