#pragma once
// Least-squares F test of one trait: the trait values y, a background design X made
// of column groups that the caller pushes and pops, and the extra-sum-of-squares F
// test of added columns W, R(X,W) - R(X), against the error of the full model.
// Hend3_ST is the root of the F-test family; every engine and selector tests its
// candidate positions, intervals, pairs and triplets with one of these objects.
//
// Use: make the object (every member zero), init(y), CalcuYtY(), PushBackX() the
// trait's design groups (fixed effects first), then SetX() (or InitPermu() on a
// permutation object) and any number of tests. The object keeps pointers to the
// pushed columns: they must stay alive and unchanged while they are pushed.

#include <cmath>
#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "numeric/MatFunc.h"
#include "numeric/Projector.h"

namespace gpu {
class SelectionSet;
}

// Degrees of freedom of one test of a batch: df1 = rank gained by the test columns,
// df2 = n - rank of the full model.
struct TestDF {
    double df1 = 0.0;
    double df2 = 0.0;
};

class Hend3_ST {
public:
    Hend3_ST() = default;
    virtual ~Hend3_ST();
    Hend3_ST(const Hend3_ST&) = delete;
    Hend3_ST& operator=(const Hend3_ST&) = delete;

    // Copies the trait values; throws "Y is a empty vector! Hend3_ST::init" for an empty y.
    void init(const std::vector<double>& y);
    // Appends a group of background columns (by pointer, no copy); an empty group
    // changes nothing. SetX must run before the next test.
    void PushBackX(const dmat& group);
    // The object would keep pointers into a temporary that dies with the call.
    void PushBackX(dmat&& group) = delete;
    // Removes the last k groups; k <= 0 changes nothing, more groups than pushed throws.
    void PopBackX(int k);
    // Copies the columns under test; an empty W changes nothing.
    void SetTestMat(const dmat& W);

    // Model selection among candidate column groups; returns the indices of the
    // chosen candidates. method: 0 forward, 1 backward, 2 stepwise; a build family
    // without selection methods (BuildFamily::selection_methods) always selects stepwise.
    std::vector<int> ModelSlct(const std::vector<dmat>& candidates, double entry_level,
                               double exit_level, int method = 2);
    std::vector<int> ForwardSlct(const std::vector<dmat>& candidates, double entry_level);
    std::vector<int> BackwardSlct(const std::vector<dmat>& candidates, double exit_level);
    std::vector<int> StepwiseSlct(const std::vector<dmat>& candidates, double entry_level,
                                  double exit_level);
    // One step each: moves at most one candidate between the lists and tells whether it did.
    bool ForwardStep(const std::vector<dmat>& candidates, std::vector<int>& selected,
                     std::vector<int>& remaining, double level);
    bool BackwardStep(const std::vector<dmat>& candidates, std::vector<int>& selected,
                      std::vector<int>& other, double level);
    // ForwardStep with the remaining candidates' P-values computed on the current CUDA
    // device, in single precision, from the candidates' columns that set holds there
    // (Hend3_ST/ForwardGPU.cpp). The full GPU build takes it for every step of a forward
    // selection that starts with more than 100 candidates on a single trait.
    bool ForwardStepGPU(const std::vector<dmat>& candidates, std::vector<int>& selected,
                        std::vector<int>& remaining, double level, gpu::SelectionSet& set);
    // Makes the device with the most free memory (the lowest number among equals) the
    // calling thread's current device and returns its number; it stays current.
    static int SelectDevice();
    // Whether the object tests one trait; the trait-group forms test several jointly
    // and always select on the CPU.
    virtual bool SingleTrait() const { return true; }

    // The F-test interface shared by the single-trait, permutation and trait-group forms.
    virtual void init(const dmat& Y);
    virtual void CalcuYtY();
    virtual double CalcuE(dmat& R, dmat& E);
    virtual void InitPermu(const imat& sequences);
    virtual void SetX();
    virtual void FTestPermu(const dmat& W, std::vector<double>& F, std::vector<double>& P);
    virtual void FValPermu(const dmat& W, std::vector<double>& F);
    // Writes F through the pointer; returns the upper-tail P-value when want_p, else 0.0.
    virtual double FTest(const dmat& W, double* F, bool want_p);
    // The same test on the observations outside drop (ascending distinct row indices,
    // those with a missing genotype): y fitted on the background and W over the kept
    // rows alone, as a least-squares fit of those rows gives it. The background's sums
    // over all rows are corrected by the dropped rows, so the test costs what one
    // without drops does; W's values at the dropped rows are not read.
    double FTest(const dmat& W, const std::vector<int>& drop, double* F, bool want_p);
    // Batch tests: the F values of the observed and every permuted trait for many
    // tests at once. Each test's F uses that test's own degrees of freedom, which dfs
    // (when given) receives per test; DF_A/DF_E keep the pair of the last test.
    virtual void FValBatch(int count, const std::vector<dmat>& tests,
                           dmat& results,
                           std::vector<TestDF>* dfs = nullptr);
    virtual void FValBatchRange(int a, int b, const std::vector<dmat>& tests,
                                dmat& results,
                                std::vector<TestDF>* dfs = nullptr);
    // Tests a .. b - 1 of a run, each on the observations outside its drop list, with the
    // columns as given (not projected off the background); the permutation objects
    // implement it, here it throws.
    virtual void FValBatchKept(int a, int b, const std::vector<dmat>& tests, const std::vector<ivec>& drops,
                               dmat& results, std::vector<TestDF>* dfs = nullptr);
    // Whether FValBatch already takes the background's rank off the error degrees of
    // freedom (the joint tests of a trait group, whose F is not proportional to them);
    // otherwise the caller corrects each F for it.
    virtual bool OwnBackgroundDf() const { return false; }
    // The device F-test operations of the GPU builds follow FValBatchRange here.
    // out = v - X(X'X)^- X'v for the X of the last SetX; both hold at least n values.
    // (X'X)^- is formed at the first call after SetX and kept for the next ones.
    virtual void Residual(std::span<const double> v, std::span<double> out);
    virtual void TransformY();
    virtual std::ostream& Print(std::ostream& os);
    // Reduction in sums of squares and rank of [X W] (W = the columns set by SetTestMat).
    virtual void Reduction(double* R, double* rank);

    int n() const { return _n; }
    int FactSize() const { return _FactSize; }
    int TestSize() const { return _TestSize; }
    const std::vector<double>& Y() const { return _Y; }
    const std::vector<double>& X() const { return _X; }
    const std::vector<int>& level_num() const { return _level_num; }
    std::size_t PushedColumns() const { return _X_cols.size(); }
    double YtY() const { return _YtY; }
    double rank_X() const { return _rank_X; }
    double R_X() const { return _R_X; }
    double SSA() const { return _SSA; }
    double SSE() const { return _SSE; }
    double DF_A() const { return _DF_A; }
    double DF_E() const { return _DF_E; }

protected:
    // The F of one reduction R with the given rank of the full model. Degrees of
    // freedom of zero or below (or beyond 1e28) and mean squares of zero (or beyond
    // 1e28) give F = 0; ss_a and ss_e are the mean squares when df_ok, else the sums.
    struct FParts {
        double F, df1, df2, ss_a, ss_e;
        bool df_ok;
    };
    static bool DfOk(double df1, double df2) {
        constexpr double eps = 2.220446049250313e-16;
        return df1 > eps && df1 <= 1e28 && df2 > eps && df2 <= 1e28;
    }
    static FParts FRule(double R, double rank, double R_X, double rank_X, double YtY, int n) {
        constexpr double eps = 2.220446049250313e-16;
        constexpr double huge = 1e28;
        FParts f{0.0, std::fabs(rank - rank_X), n - rank, std::fabs(R - R_X), std::fabs(YtY - R), false};
        f.df_ok = DfOk(f.df1, f.df2);
        if (!f.df_ok) return f;
        f.ss_a /= f.df1;
        f.ss_e /= f.df2;
        const bool ms_ok = f.ss_a >= eps && f.ss_a <= huge && f.ss_e >= eps && f.ss_e <= huge;
        f.F = ms_ok ? f.ss_a / f.ss_e : 0.0;
        return f;
    }
    // Checks that drop is ascending, distinct and inside 0 .. n-1.
    void CheckDrop(const std::vector<int>& drop, const char* where) const;
    // Checks that every column holds at least n values.
    void CheckColumns(const dmat& cols, const char* where) const;
    // Copies the pushed columns into _X (n x k, column after column).
    void BuildX();
    // Sets every value of _X to 0 (the permutation objects test residual traits).
    void ClearX();
    // Refuses a background without columns, as the residuals on it have none.
    static void RequireBackground(const Projector& background);
    void PrintListing(std::ostream& os, const char* levels_head, const char* data_head) const;

    int _n = 0;
    int _FactSize = 0;
    int _TestSize = 0;
    std::vector<double> _Y;
    std::vector<double> _X;
    std::vector<double> _TestMat;
    std::vector<const double*> _X_cols;
    std::vector<int> _level_num;
    double _YtY = 0.0;
    double _rank_X = 0.0;
    double _R_X = 0.0;
    double _SSA = 0.0;
    double _DF_A = 0.0;
    double _SSE = 0.0;
    double _DF_E = 0.0;

private:
    // Reduction of the background with cross products XtX, XtY (p x p, p) and the
    // test columns of SetTestMat, whose rows in drop are left out.
    void ReductionOf(const std::vector<double>& XtX, const std::vector<double>& XtY,
                     const std::vector<int>& drop, double* R, double* rank);
    // The F test from the reductions, with the trait's sum of squares YtY over n rows.
    double TestFrom(double R_X, double rank_X, double YtY, int n, double* F, bool want_p);
    // Pushes the candidates of list (all but position skip) and returns how many
    // groups were pushed: an empty candidate pushes none.
    int PushCandidates(const std::vector<dmat>& candidates, const std::vector<int>& list,
                       std::size_t skip);
    // The last part of a forward step: the remaining candidate with the smallest P-value
    // (the first among equals) enters when that P-value is below level.
    static bool EnterBest(const std::vector<double>& P, std::vector<int>& selected,
                          std::vector<int>& remaining, double level);

    // X'X (p x p, row after row) and X'y of the last SetX, so that a test only forms
    // the blocks that involve W; the sums are those a full reduction would form.
    std::vector<double> _XtX;
    std::vector<double> _XtY;
    // Scratch of the reductions, kept to spare an allocation per test.
    dmat _A;
    std::vector<double> _r;
    // The projector onto _X that Residual uses, made when first needed.
    std::optional<Projector> _projector;
};
