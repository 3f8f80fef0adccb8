#pragma once
// Multi-way populations described by a founder-class transition matrix and class
// priors: the base of the four- and eight-way DH, RIL, IF2 and RIX classes. Each leaf
// supplies Trans_mat_founder; this class merges the classes a marker's founder groups
// cannot tell apart and restricts the matrix to an individual's observed class.

#include "data/data_MT.h"

class data_MT_IS : public data_MT {
public:
    // The K x K founder-class matrix at fraction r; when m is not -1 its rows are
    // merged by the founder groups of marker m of chromosome c.
    virtual void Trans_mat_founder(dmat& out, double r, int c, int m) const = 0;

    void Trans_mat_cls(dmat& out, int c, int ind, double r, int from, int to) const override;
    void Trans_mat_walk(dmat& out, int c, double r, int from, int to) const override;
    dvec Prior_cls(int c, int m) const override;

    // Rows merged by the groups of marker m, then normalised.
    void collapse_cls(dmat& M, int c, int m) const;
    // Class priors, merged by the groups of marker m (not for -1).
    void class_priors(int c, int m, dvec& out) const;

protected:
    data_MT_IS() = default;

    // The class moves of merging the founder groups of marker m: each (from, to) adds
    // entry from into entry to and clears it, in order.
    std::vector<std::pair<int, int>> group_moves(int c, int m) const;
    // An inbred leaf's homozygous block: same founder, partner founder (0-1, 2-3, 4-5,
    // 6-7), any other founder.
    void homozygous_block(dmat& out, double same, double partner, double other, int c, int m) const;
    // K rows of K zeros.
    void zero_classes(dmat& out) const;
};
