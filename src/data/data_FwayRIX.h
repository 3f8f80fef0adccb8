#pragma once
// Four-way RIX populations (population code 9): F1 crosses of pairs of four-way
// recombinant inbred strains. As in data_RIX every observation line becomes an
// individual whose class is derived from its two strains, and permutations keep the
// lines of one father strain together; the class matrix is that of data_FwayIF2.

#include "data/data_FwayIF2.h"

class data_FwayRIX : public data_FwayIF2 {
public:
    data_FwayRIX(int src_form, std::vector<int> gen) : data(src_form, 9, std::move(gen)) {}
    ShuffleDraws PermuDraws(int trait, int count) const override;
    void RemoveMissObs() override;

    const std::vector<std::string>& Strain1() const { return _strain1; }
    const std::vector<std::string>& Strain2() const { return _strain2; }

private:
    std::vector<std::string> _strain2;  // second strain (the father) of each line
    std::vector<std::string> _strain1;  // first strain of each line
};
