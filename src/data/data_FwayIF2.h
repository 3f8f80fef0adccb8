#pragma once
// Four-way immortalized F2 (population code 6): crosses of two four-way recombinant
// inbred lines, whose two gametes follow the selfing RIL matrix independently.

#include "data/data_MT_IS.h"

class data_FwayIF2 : public data_MT_IS {
public:
    data_FwayIF2(int src_form, std::vector<int> gen) : data(src_form, 6, std::move(gen)) {}
    void Trans_mat_founder(dmat& out, double r, int c, int m) const override;

protected:
    data_FwayIF2() = default;  // for data_FwayRIX, which constructs data itself
};
