// Forward, backward and stepwise selection among candidate column groups, on the
// P-values of the object's own F test. In the full GPU build a forward selection among
// more than 100 candidates of a single trait takes every step on a device
// (Hend3_ST/ForwardGPU.cpp), when one was counted at start-up.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

#include "base/Error.h"
#include "ftest/Hend3_ST.h"
#include "base/BuildFamily.h"
#include "gpu/CudaDevices.h"
#include "gpu/SelectKernels.h"
#include "gpu/g_model_slct.h"

namespace {

// Caps that bound the work of any selection. A build family without selection methods
// runs its stepwise selection without the cycle and backward-step caps.
constexpr std::size_t kMaxForwardSelected = 100;
constexpr int kMaxStepwiseCycles = 50;
constexpr int kMaxBackwardSteps = 50;
// A forward selection among more candidates than this runs its steps on a device in the
// full GPU flavour.
constexpr std::size_t kMaxHostCandidates = 100;

std::vector<int> AllIndices(std::size_t k) {
    std::vector<int> v(k);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

}  // namespace

int Hend3_ST::PushCandidates(const std::vector<dmat>& candidates, const std::vector<int>& list,
                             std::size_t skip) {
    int pushed = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == skip) continue;
        const dmat& c = candidates[static_cast<std::size_t>(list[i])];
        if (c.empty()) continue;
        PushBackX(c);
        ++pushed;
    }
    return pushed;
}

bool Hend3_ST::ForwardStep(const std::vector<dmat>& candidates, std::vector<int>& selected,
                           std::vector<int>& remaining, double level) {
    if (remaining.empty()) return false;
    const int pushed = PushCandidates(candidates, selected, selected.size());
    SetX();
    std::vector<double> P(remaining.size());
    double F = 0.0;
    for (std::size_t i = 0; i < remaining.size(); ++i)
        P[i] = FTest(candidates[static_cast<std::size_t>(remaining[i])], &F, true);
    PopBackX(pushed);
    return EnterBest(P, selected, remaining, level);
}

bool Hend3_ST::EnterBest(const std::vector<double>& P, std::vector<int>& selected,
                         std::vector<int>& remaining, double level) {
    // min_element keeps the first of equal smallest values: ties go by list order.
    const auto best = std::min_element(P.begin(), P.end());
    if (!(*best < level)) return false;
    const auto pos = remaining.begin() + (best - P.begin());
    selected.push_back(*pos);
    remaining.erase(pos);
    return true;
}

bool Hend3_ST::BackwardStep(const std::vector<dmat>& candidates, std::vector<int>& selected,
                            std::vector<int>& other, double level) {
    if (selected.empty()) return false;
    std::vector<double> P(selected.size());
    double F = 0.0;
    for (std::size_t j = 0; j < selected.size(); ++j) {
        const int pushed = PushCandidates(candidates, selected, j);
        SetX();
        P[j] = FTest(candidates[static_cast<std::size_t>(selected[j])], &F, true);
        PopBackX(pushed);
    }
    // The first of equal largest values leaves.
    std::size_t worst = 0;
    for (std::size_t j = 1; j < P.size(); ++j)
        if (P[j] > P[worst]) worst = j;
    if (!(P[worst] >= level)) return false;
    other.push_back(selected[worst]);
    selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(worst));
    return true;
}

std::vector<int> Hend3_ST::StepwiseSlct(const std::vector<dmat>& candidates, double entry_level,
                                        double exit_level) {
    std::vector<int> selected;
    std::vector<int> remaining = AllIndices(candidates.size());
    imat history;
    if (candidates.empty()) return selected;
    for (int cycle = 1;; ++cycle) {
        if (!ForwardStep(candidates, selected, remaining, entry_level)) break;
        // A model seen before would make the selection go round in circles.
        if (std::find(history.begin(), history.end(), selected) != history.end()) break;
        history.push_back(selected);
        if constexpr (kFamily.selection_methods) {
            for (int step = 0; step < kMaxBackwardSteps; ++step)
                if (!BackwardStep(candidates, selected, remaining, exit_level)) break;
            if (cycle == kMaxStepwiseCycles) break;
        } else {
            while (BackwardStep(candidates, selected, remaining, exit_level)) {
            }
        }
        if (remaining.empty()) break;
    }
    return selected;
}

std::vector<int> Hend3_ST::ForwardSlct(const std::vector<dmat>& candidates, double entry_level) {
    std::vector<int> selected;
    std::vector<int> remaining = AllIndices(candidates.size());
    // The choice of the device step is made once, from the number of candidates.
    std::optional<gpu::SelectionSet> device;
    if (gpu::ForwardOnDevice() && candidates.size() > kMaxHostCandidates && g_CudaDeviceCount >= 1 && SingleTrait()) {
        for (const dmat& c : candidates) CheckColumns(c, "A test column is shorter than the trait! Hend3_ST::SetTestMat");
        SelectDevice();
        device.emplace(candidates, _n, "src\\Hend3_ST");
    }
    while (!remaining.empty()) {
        std::printf("Selected:%d, Remained:%d\n", static_cast<int>(selected.size()),
                    static_cast<int>(remaining.size()));
        const bool moved = device ? ForwardStepGPU(candidates, selected, remaining, entry_level, *device)
                                  : ForwardStep(candidates, selected, remaining, entry_level);
        if (!moved) break;
        if (selected.size() == kMaxForwardSelected) break;
    }
    std::fflush(stdout);
    return selected;
}

std::vector<int> Hend3_ST::BackwardSlct(const std::vector<dmat>& candidates, double exit_level) {
    std::vector<int> selected = AllIndices(candidates.size());
    std::vector<int> removed;
    while (!selected.empty())
        if (!BackwardStep(candidates, selected, removed, exit_level)) break;
    return selected;
}

std::vector<int> Hend3_ST::ModelSlct(const std::vector<dmat>& candidates, double entry_level,
                                     double exit_level, int method) {
    if constexpr (!kFamily.selection_methods) return StepwiseSlct(candidates, entry_level, exit_level);
    switch (method) {
        case 0: return ForwardSlct(candidates, entry_level);
        case 1: return BackwardSlct(candidates, exit_level);
        case 2: return StepwiseSlct(candidates, entry_level, exit_level);
        default: throw kels::Error("Illegal method Option! Hend3_ST::ModelSlct");
    }
}
