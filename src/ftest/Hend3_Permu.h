#pragma once
// F tests of one trait against the trait as observed and N permuted copies of it.
// InitPermu replaces the trait by its residual on the background design and from
// then on treats the background as empty: every F value, observed and permuted, is
// the F of the test columns alone fitted to the (reordered) residual trait, with
// df1 = rank(W'W) and df2 = n - rank(W'W). Row 0 of every result is the observed
// trait, row r the trait reordered by the r-th permutation sequence.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ftest/ClassSums.h"
#include "ftest/Hend3_ST.h"
#include "numeric/Projector.h"
#include "numeric/ShuffleDraws.h"

#include "gpu/g_F_test.h"

namespace ftest_detail {
// Work space of the permutation tests, one per thread (and one per object for the
// single-test path), reused across tests so that a test allocates nothing.
// Per-test terms of a test on its kept rows K (background X, test columns W): with
// the rows of its drop list left out, Gi = (X_K'X_K)^-, C = W_K'X_K Gi and
// Mi = (W_K'W_K - C X_K'W_K)^-, each row after row, and the ranks of both inverses.
struct KeptTerms {
    std::vector<double> Gi, C, Mi;
    std::vector<double> x_drop;  // the background's values at the dropped rows, column after column
    std::size_t q = 0;           // the test's columns
    double rank_x = 0.0, rank_w = 0.0;
    const std::vector<int>* drop = nullptr;
};

struct PermuScratch {
    std::vector<double> Wt;    // the tested columns, observation after observation
    std::vector<double> A;     // per test its q x q W'W, then its generalized inverse
    std::vector<double> acc;   // W'e_r of two permutation rows
    std::vector<double> rank;  // per test the rank of W'W
    std::vector<const double*> cols;
    // Tests on kept rows: the columns with their dropped rows set to 0, per test its
    // terms, and the corrected background sums b and fitted residual v of one row.
    std::vector<double> kept_cols;
    std::vector<KeptTerms> kept;
    std::vector<double> b, v, wx, z;
    // Products through class sums: each column's classes, and per column position the
    // class sums of the thread's previous test, from which the next test's follow.
    std::vector<ColumnClasses> col_classes, classes;
    // The F values of one test, and of a whole tile where the products come row by row.
    std::vector<double> F, tile_F;
};

// Takes the N + 1 F values of test t of a tile: done(t, F).
class TestDone {
public:
    template <class Done>
    TestDone(Done& done)
        : _done(&done), _call([](void* d, std::size_t t, const double* F) { (*static_cast<Done*>(d))(t, F); }) {}
    void operator()(std::size_t t, const double* F) const { _call(_done, t, F); }

private:
    void* _done;
    void (*_call)(void*, std::size_t, const double*);
};

// The (N + 1) x n index table of the permutation tests: row 0 the identity, row r the
// r-th of the given sequences. Fewer than N sequences throws too_few; a sequence of
// another length than n, or with an index outside 0 .. n-1, throws illegal.
// idx is left as it was when a sequence is refused.
void BuildPermuIdx(const imat& sequences, std::size_t n, std::size_t N, PermuIndex& idx, const char* too_few,
                   const char* illegal);
// The same from the draws of the shuffles, each made straight into its row.
void BuildPermuIdx(const ShuffleDraws& draws, std::size_t n, std::size_t N, PermuIndex& idx, const char* too_few,
                   const char* illegal);
}  // namespace ftest_detail

class Hend3_Permu : public Hend3_ST {
public:
    // permu_times: N, the number of permutations (never changed afterwards).
    explicit Hend3_Permu(int permu_times);
    ~Hend3_Permu() override;

    // sequences: at least N permutations of 0 .. n-1. Called once, after the last
    // PushBackX and before any test.
    void InitPermu(const imat& sequences) override;
    // The same from the draws of the sequences, which may still be drawn on another
    // thread (each index row is made once its draws are taken). When the columns of a
    // first test (n values each) allow class sums, the trait rows for them are made in
    // the same pass.
    void InitPermu(const ShuffleDraws& draws, const std::vector<const double*>& first = {});
    void FTestPermu(const dmat& W, std::vector<double>& F, std::vector<double>& P) override;
    void FValPermu(const dmat& W, std::vector<double>& F) override;
    void FValBatch(int count, const std::vector<dmat>& tests,
                   dmat& results,
                   std::vector<TestDF>* dfs = nullptr) override;
    // Tests a .. min(a + window, b) - 1 of a run of b tests; entry i of tests and of
    // results stands for test a + i. The window is THREAD_NUM (2048 in the CPU-only build).
    void FValBatchRange(int a, int b, const std::vector<dmat>& tests,
                        dmat& results,
                        std::vector<TestDF>* dfs = nullptr) override;
    // Tests a .. min(a + window, b) - 1 of a run of b tests like FValBatchRange, test
    // a + i on the observations outside drops[i] (ascending distinct rows, those with a
    // missing genotype; its columns' values there are not read). Row r of its result is
    // the F of the residual trait reordered by permutation r (row 0: as observed) fitted
    // on the background and the test's columns over the kept rows alone: the extra sum
    // of squares of the columns over the error of that fit, with df1 the rank the
    // columns add and df2 the kept rows less the rank of both. Row 0 is the F that a
    // least-squares fit of the trait on the kept rows gives. The sums over all rows are
    // formed once per row and corrected by each test's few dropped rows, so the batch
    // keeps the speed of FValBatchRange. dfs receives each test's pair.
    void FValBatchKept(int a, int b, const std::vector<dmat>& tests, const std::vector<ivec>& drops,
                       dmat& results, std::vector<TestDF>* dfs = nullptr) override;
    std::ostream& Print(std::ostream& os) override;

    // The F values of rows 0 .. N of one test typed in every observation (its columns
    // cols, n values each) from its products acc (row r's W'z_r at r * q, q = the
    // columns), however the caller formed them: the F of FValBatchKept without dropped
    // rows. F receives N + 1 values; df, when given, the test's pair. Reads the object
    // only, so threads may call it at once, each with its own scratch.
    void FValFromProducts(const std::vector<const double*>& cols, const double* acc, double* F, TestDF* df,
                          ftest_detail::PermuScratch& s) const;
    // The same from the test's sums with the background instead of its columns: wx =
    // W'X (q x p, column after column of W; X the background as pushed, p = BackgroundX's
    // columns) and ww = W'W (q x q), so that a caller that carries them from one test to
    // the next need not form them again.
    void FValFromSums(std::size_t q, const double* wx, const double* ww, const double* acc, double* F, TestDF* df,
                      ftest_detail::PermuScratch& s) const;
    // The background as pushed (its columns at X(), n values each), kept by InitPermu.
    const Projector& BackgroundX() const { return _bg; }
    // For callers that run tests on kept rows on their own threads (KeptTile): makes the
    // shared class table when the columns of a first test (n values each) allow it.
    // Called once after InitPermu, before the threads start.
    void PrepareKept(const std::vector<const double*>& cols);
    // Tests per tile of KeptTile for tests of q columns.
    static std::size_t TileTests(std::size_t q);
    // T (at most TileTests(q)) tests of q columns each on their kept rows, as
    // FValBatchKept tests them: test t has its columns at s.cols[t*q .. t*q + q-1] (n
    // values each) and drops[t] (ascending distinct rows); dfs[t] receives its pair (all
    // of them first), done(t, F) its N + 1 F values: test after test as each is known
    // where the class sums give the products, after the whole tile otherwise (so that a
    // thread keeps one test's F values, not a tile's). Reads the object only, so threads
    // may call it at once, each with its own scratch.
    void KeptTile(ftest_detail::PermuScratch& s, std::size_t T, std::size_t q, const ivec* const* drops, TestDF* dfs,
                  ftest_detail::TestDone done) const;
    // The residual trait reordered by every permutation: row r at r * n (row 0 as observed).
    void PermutedResiduals(std::vector<double>& out) const;

    // R[r] = e_r'W(W'W)^-W'e_r for r = 0 .. N over the columns set by SetTestMat,
    // and the rank of W'W.
    void ReductionPermu(double* R, double* rank);

    // The N + 1 trait rows as floats for the device: row r, at r * _n_Pitch (n rounded up
    // to an even number), holds the residual trait reordered by permutation r; the
    // padding place of an odd n holds 0.
    std::vector<float> GetPermuY() const;
    // Device F tests on packed codes against trait rows d_Y (from GetPermuY) on the calling
    // thread's current device. Entry i of U_epi_bit and of F_Val (N + 1 values each)
    // stands for test a + i. FValGPU_bit tests the window a .. min(a + THREAD_NUM, b) - 1
    // in a batch of THREAD_NUM; FValGPU_bit_all tests a .. b - 1 as one batch, taking a
    // background out of the columns when one is given. Each test has its own degrees of
    // freedom (dfs, when given, receives them); DF_A/DF_E keep the last test's pair.
    void FValGPU_bit(const float* d_Y, int a, int b, const unsigned char* U_epi_bit, int Rsize, int CSize,
                     float* F_Val, std::vector<TestDF>* dfs = nullptr);
    // A device batch of tests a .. b - 1 against this object's trait rows d_Y.
    gpu::BitBatch Batch(const float* d_Y, std::size_t a, std::size_t b, const unsigned char* U_epi_bit, int Rsize,
                        int CSize, const char* where) const;
    void FValGPU_bit_all(const float* d_Y, std::size_t a, std::size_t b, const unsigned char* U_epi_bit, int Rsize,
                         int CSize, float* F_Val, std::vector<TestDF>* dfs = nullptr,
                         const gpu::Background* background = nullptr);

    int PermuTimes() const { return _PermuTimes; }
    // (N + 1) x n observation indices, row after row; empty before InitPermu.
    const ftest_detail::PermuIndex& PermuIdx() const { return _PermuIdx; }

    // Tests per window of FValBatchRange.
    static int Window();

    // Memory of the permutation tests, for the checks before a scan allocates them. The
    // tables InitPermu makes for N permutations of n observations on a background of p
    // columns (the index table, each row's background sums and, when the tests' columns
    // take few values (genotype codes), the trait rows of the class sums); what one
    // thread holds while it tests a tile of tests of q columns each; and the N sequences
    // of n observations as lists (made from their draws) for InitPermu(const imat&).
    static double TableBytes(double N, double n, double p, bool class_sums);
    static double ThreadBytes(double N, double n, double q, bool class_sums);
    static double SequenceBytes(double N, double n);

protected:
    int _PermuTimes = 0;
    ftest_detail::PermuIndex _PermuIdx;

private:
    void RequirePermu(const char* where) const;
    // The background kept and the trait replaced by its residual on it.
    void InitBackground();
    // Each index-table row's background sums, and the class table's trait rows when it is
    // sized; make(idx, r0, R) first writes rows r0 .. r0 + R - 1 of the index table (idx its
    // entries) on the thread that sums them, where they are not written yet.
    template <class Make>
    void SumRows(Make&& make);
    // Keeps the degrees of freedom of a device batch of count tests.
    void KeepDF(const std::vector<float>& df1, const std::vector<float>& df2, std::size_t count,
                std::vector<TestDF>* dfs);
    // drops: one list per test for FValBatchKept, nullptr for the tests of the columns
    // alone against the residual trait.
    void RunBatch(const dmat* tests, const ivec* drops, std::size_t count, std::vector<double>* results,
                  std::vector<TestDF>* dfs);
    // The terms of one test on kept rows, from its columns (n values each, 0 at the
    // dropped rows).
    void KeptTermsOf(const std::vector<const double*>& cols, const ivec& drop, std::vector<double>& wx,
                     ftest_detail::KeptTerms& out) const;
    // C and the generalized inverse Mi of the terms of a test from wx = W_K'X_K, with
    // out.Gi, out.q and, in out.Mi, W_K'W_K set.
    void ColumnTerms(const std::vector<double>& wx, ftest_detail::KeptTerms& out) const;
    // The F values of rows 0 .. N of a test on every row from its terms and products.
    void FValOfTerms(const ftest_detail::KeptTerms& k, const double* acc, double* F, TestDF* df,
                     ftest_detail::PermuScratch& s) const;
    // The F of row r of a test on kept rows from acc = W_K'z_r, with the scratch s.
    double KeptF(const ftest_detail::KeptTerms& k, std::size_t r, const double* acc,
                 ftest_detail::PermuScratch& s) const;
    // The F of every row of a test of one column on every observation (k.drop empty) from
    // acc[r] = w'z_r: KeptF's values, in less time.
    void OneColumnF(const ftest_detail::KeptTerms& k, const double* acc, double* F) const;

    // The trait rows as integers for the class sums, made at the first test that uses them.
    const ftest_detail::ClassTable& Classes();

    ftest_detail::PermuScratch _scratch;
    ftest_detail::ClassTable _classes;
    const ftest_detail::ClassTable* _kept_table = nullptr;  // the table KeptTile uses, if any
    std::vector<double> _R;
    // The background as pushed, kept by InitPermu for the tests on kept rows (its
    // columns, X'X, its generalized inverse and rank), and per index-table row r the
    // sums X'z_r of the reordered residual trait and the background's fit to it.
    Projector _bg;
    std::vector<double> _Xz;
    std::vector<double> _fit_bg;  // per row r: (X'z_r)'(X'X)^-(X'z_r)
};
