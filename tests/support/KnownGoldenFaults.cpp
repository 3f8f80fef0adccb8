// The disagreements of golden reports with their references that known faults explain,
// one entry per golden file and number. Each entry goes when its fault is mended and
// the golden files are written again: an entry whose number agrees fails its test.
#include "support/GoldenCheck.h"

namespace support {

namespace {

// The Gibbs sampler's standard error of an effect is the square root of the mean
// conditional variance: too small where the effect's column is correlated with the
// others' (the backcross's 0/1 coefficients by about 30 %, F2 dominance by a few per
// cent, the GPU builds' 1/0 dominance coding by up to half).
const char* kGibbsSeFault = "(a) Gibbs standard error: root of the mean conditional variance";
// The heterosis-QTL engine on unreplicated data prints the variance shares of the
// QTL-free model (V(e)/V(P) 0.5000, "Total Heritability: 0.5000") where the QTL model's
// belong.
const char* kHeterosisSharesFault = "(b) heterosis-QTL engine: V(e)/V(P) and the total of the QTL-free model";

}  // namespace

const std::vector<KnownFault>& KnownGoldenFaults() {
    static const std::vector<KnownFault> faults = {
        {"snp_tiny_indiv.cpu", "height/_1D_effect/2-11/SE(A)", kGibbsSeFault},
        {"snp_tiny_indiv_dat.cpu", "height/_1D_effect/1-26/SE(A)", kGibbsSeFault},
        {"snp_models/golden/f2.cpu", "y/_1D_effect/1-8/SE(D)", kGibbsSeFault},
        {"snp_models/golden/f2.cpu", "y/_1D_effect/X-4/SE(A)", kGibbsSeFault},
        {"snp_models/golden/f2.gpu", "y/_1D_effect/1-8/SE(D)", kGibbsSeFault},
        {"snp_models/golden/f2.gpu", "y/_1D_effect/X-4/SE(A)", kGibbsSeFault},
        {"snp_models/golden/f2_env.cpu", "y/_1D_effect/2-15/SE(D)", kGibbsSeFault},
        {"snp_models/golden/f2_env.gpu", "y/_1D_effect/2-15/SE(D)", kGibbsSeFault},
        {"snp_models/golden/f2_env_indiv.cpu", "y/_1D_effect/2-15/SE(D)", kGibbsSeFault},
        {"snp_models/golden/f2_env_indiv.gpu", "y/_1D_effect/2-15/SE(D)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.cpu", "y/_1D_effect/1-3/SE(A)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.cpu", "y/_1D_effect/1-3/SE(D)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.cpu", "y/_1D_effect/2-6/SE(A)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.cpu", "y/_1D_effect/2-6/SE(D)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.cpu", "y/_2D_effect/1-9x2-6/SE(DD)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.gpu", "y/_1D_effect/1-3/SE(A)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.gpu", "y/_1D_effect/1-3/SE(D)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.gpu", "y/_1D_effect/1-9/SE(D)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.gpu", "y/_1D_effect/2-6/SE(A)", kGibbsSeFault},
        {"snp_epistasis/dd_pair.gpu", "y/_2D_effect/1-9x2-6/SE(DD)", kGibbsSeFault},
        {"snp_epistasis_env/planted_pt100.cpu", "y/_1D_effect/1-4/SE(A)", kGibbsSeFault},
        {"snp_epistasis_env/planted_pt100.gpu", "y/_1D_effect/1-4/SE(A)", kGibbsSeFault},
        {"interval/bc_hk_pt200.cpu", "y/_1D_effect/1-3/SE(A)", kGibbsSeFault},
        {"interval/bc_hk_pt200.cpu", "y/_1D_effect/2-3/SE(A)", kGibbsSeFault},
        {"interval/bc_hk_pt200.gpu", "y/_1D_effect/1-3/SE(A)", kGibbsSeFault},
        {"interval/bc_hk_pt200.gpu", "y/_1D_effect/2-3/SE(A)", kGibbsSeFault},
        {"interval/f2_hk_pt200.cpu", "y/_1D_effect/1-3/SE(A)", kGibbsSeFault},
        {"interval/f2_hk_pt200.cpu", "y/_1D_effect/1-3/SE(D)", kGibbsSeFault},
        {"interval/f2_hk_pt200.cpu", "y/_1D_effect/2-3/SE(D)", kGibbsSeFault},
        {"interval/f2_hk_pt200.gpu", "y/_1D_effect/1-3/SE(A)", kGibbsSeFault},
        {"interval/f2_hk_pt200.gpu", "y/_1D_effect/1-3/SE(D)", kGibbsSeFault},
        {"interval/f2_hk_pt200.gpu", "y/_1D_effect/2-3/SE(D)", kGibbsSeFault},
        {"interval/f2_hk_het_pt200.cpu", "y/_variance_components/V(e)", kHeterosisSharesFault},
        {"interval/f2_hk_het_pt200.cpu", "y/_variance_components/Total", kHeterosisSharesFault},
        {"interval/f2_hk_het_pt200.gpu", "y/_variance_components/V(e)", kHeterosisSharesFault},
        {"interval/f2_hk_het_pt200.gpu", "y/_variance_components/Total", kHeterosisSharesFault},
    };
    return faults;
}

}  // namespace support
