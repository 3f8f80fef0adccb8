#pragma once
// Joint least-squares F test of a group of t traits measured on the same n
// observations. Sums of squares become t x t matrices of sums of squares and
// cross-products: E = Y'Y - R(X,W) is the error matrix of the full model and
// E + H = Y'Y - R(X) that of the background alone. The test of added columns W is
// Wilks' lambda, det(E) / det(E + H), turned into an F statistic by Rao's
// approximation; with one trait it is the F test of Hend3_ST.
//
// Use as Hend3_ST, with init given the group's trait rows: init(Y), CalcuYtY(),
// PushBackX() of the design groups, SetX(), then any number of FTest calls.

#include "ftest/Hend3_ST.h"

class Hend3_ST_MV : public Hend3_ST {
public:
    Hend3_ST_MV() = default;
    ~Hend3_ST_MV() override;

    // Y: the group's t trait rows of n values each, copied trait after trait into _Y.
    // A group without traits or observations throws "Y is a empty vector! Hend3_ST::init".
    void init(const dmat& Y) override;
    // Y'Y of the trait columns (not corrected for the mean: the mean is a design column).
    void CalcuYtY() override;
    // R = the reduction of the background alone, E = Y'Y - R (both t x t); returns rank(X).
    double CalcuE(dmat& R, dmat& E) override;
    void SetX() override;
    // Wilks' lambda of W added to X, as Rao's F; _DF_A and _DF_E receive its degrees of
    // freedom truncated to integers, which the P-value uses.
    double FTest(const dmat& W, double* F, bool want_p) override;
    // v and out hold t vectors of n values, trait after trait, or one vector of n values
    // (a column to project off the background); each out vector is its v vector minus its
    // least-squares fit on the X of the last SetX.
    void Residual(std::span<const double> v, std::span<double> out) override;
    bool SingleTrait() const override { return false; }

    // R = Y'[X W]([X W]'[X W])^-[X W]'Y (t x t) for W the columns set by SetTestMat, and
    // the rank of [X W]; with no column at all R is zero and the rank is left alone.
    virtual void ReductionMV(dmat& R, double* rank);

    int TraitNum() const { return _trait_num; }
    const dmat& YtY_mat() const { return _YtY_mat; }
    const dmat& R_X_mat() const { return _R_X_mat; }
    // Wilks' lambda of the last FTest (1 when the test had nothing to test).
    double Lambda() const { return _lambda; }

protected:
    // Degrees of freedom of Rao's F for t traits, nu error and q_h hypothesis degrees
    // of freedom: s, then df1 = t q_h and df2 = s w - (t q_h - 2)/2 with
    // w = nu + q_h - (t + q_h + 1)/2, as computed and truncated toward zero.
    struct RaoDf {
        double s = 1.0, df1 = 0.0, df2 = 0.0, df1_int = 0.0, df2_int = 0.0;
        bool ok = false;  // both truncated degrees of freedom are usable
    };
    static RaoDf RaoDegrees(int t, double nu, double q_h);
    // Rao's F of lambda at the degrees of freedom; F = 0 where it is not a usable
    // number (zero, negative from rounding, or beyond 1e28 in magnitude).
    static double RaoF(double lambda, const RaoDf& df);
    // |det M| of a t x t matrix from its LU decomposition, which overwrites M; indx is
    // the pivot scratch.
    static double AbsDet(dmat& M, ivec& indx);
    // Whether some trait has no error left in E: its row is zero, or its error sum of
    // squares is lost in the rounding of the trait's own sum of squares. The LU
    // decomposition would stop the run on a zero row; such a test has F = 0 and P = 1.
    bool FittedExactly(const dmat& E) const;
    void RequireGroup(const char* where) const;

    int _trait_num = 0;
    dmat _YtY_mat;        // t x t
    dmat _R_X_mat;        // t x t, the background's reduction as of the last SetX
    dvec _trait_ss;       // per trait its uncorrected sum of squares, the scale of FittedExactly
    double _lambda = 1.0;

private:
    // X'X (p x p) and Y'X (t rows of p) of the last SetX, so a test forms only the
    // blocks that involve W.
    dmat _XtX;
    dmat _YtX;
};
