#pragma once
// The device step of forward selection: the P-value of every remaining candidate's F
// test against the current model, one device thread per candidate, on the calling
// thread's current device, in single precision.
//
// The candidates' columns go to the device once per selection (SelectionSet); each
// step sends the current model's columns, the remaining list and the trait, and reads
// back one P-value per remaining candidate. Any failed device call or kernel ends the
// process through check_cuda.

#include <cstddef>
#include <vector>

#include "gpu/DeviceBuffer.h"
#include "numeric/MatFunc.h"

namespace gpu {

// The candidates of one forward selection and the trait, on the current device, for
// the whole selection. TestSize is the widest candidate's column count: a narrower
// candidate is padded with columns of zeros, which add neither rank nor reduction.
// source names the set-up's and release's calls in the error report.
class SelectionSet {
public:
    // Every candidate column holds at least Csize values.
    SelectionSet(const std::vector<dmat>& candidates, int Csize, const char* source);
    // The trait the next steps test against (Csize values).
    void SetY(const std::vector<double>& y);

    const float* d_X_Slct() const { return _X_Slct.get(); }
    const float* d_Y() const { return _Y.get(); }
    std::size_t ttl_rmain() const { return _ttl_rmain; }
    int TestSize() const { return _TestSize; }
    int Csize() const { return _Csize; }

private:
    const char* _source;
    std::size_t _ttl_rmain = 0;
    int _TestSize = 0;
    int _Csize = 0;
    std::vector<float> _h_Y;
    DeviceBuffer<float> _X_Slct, _Y;
};

// P-values of the remaining candidates (indices into the selection's candidates), in
// remaining order, with the current model's FactSize columns X_F (Csize values each,
// column after column) and the trait of set.SetY, whose sum of squares is YtY and whose
// reduction on X alone is R_X. The rank of X comes from the device's own decomposition.
void model_slct_gpu(std::vector<double>& pval, const SelectionSet& set, const std::vector<float>& X_F, int FactSize,
                    const std::vector<int>& remain, float YtY, float R_X);

}  // namespace gpu
