#pragma once
// Least-squares projection onto a background design X (p columns of n values): the
// generalized inverse (X'X)^- (singular value decomposition, tolerance 1e-8) is formed
// once, when the projector is made; afterwards it is only read, so one projector
// serves every test and thread of a scan. Residual(v) = v - X (X'X)^- X'v.
//
// The sums run over the observations in ascending order, the order of every cross
// product of the F tests, so a projector gives the bits the tests' own products give.

#include <cstddef>
#include <span>
#include <vector>

class Projector {
public:
    // An empty background: the residual of v is v.
    Projector() = default;
    // X: p columns of n values, column after column (X.size() = p n).
    Projector(std::vector<double> X, std::size_t n);

    std::size_t n() const { return _n; }
    std::size_t p() const { return _p; }
    // The rank of X'X (0 for an empty background).
    double rank() const { return _rank; }
    // The background, column after column; X'X and (X'X)^-, p x p row after row.
    const std::vector<double>& X() const { return _X; }
    const double* Column(std::size_t a) const { return _X.data() + a * _n; }
    const std::vector<double>& XtX() const { return _XtX; }
    const std::vector<double>& Ginv() const { return _G; }

    // Work space of Residual, one per thread.
    struct Scratch {
        std::vector<double> xv, c;
    };
    // out = v - X (X'X)^- X'v over the first n values of v and out (both hold at least
    // n; they may be the same storage).
    void Residual(std::span<const double> v, std::span<double> out, Scratch& s) const;
    void Residual(std::span<const double> v, std::span<double> out) const;

private:
    std::size_t _n = 0, _p = 0;
    std::vector<double> _X, _XtX, _G;
    double _rank = 0.0;
};
