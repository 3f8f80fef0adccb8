// The engine's run sequence, the traits' designs and the per-trait object factories.
#include <algorithm>

#include "data/data.h"
#include "ftest/Hend3_ST.h"
#include "interval/MCIM.h"
#include "mixed/mixed_model.h"
#include "scan/RunSequence.h"
#include "scan/Thresholds.h"
#include "select/mk_slct.h"

MCIM::MCIM(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : _data(&pData), _settings(settings), _slct(std::move(slct)) {}

MCIM::~MCIM() = default;

void MCIM::Run() {
    scan::RunSequence(*this, scan::RunRequest::Of(_settings, _data->Input_flags().est_ind_geno));
}

void MCIM::InitTraits(int permutations) {
    _trait_num = _data->Trait_num();
    _rep_num = _data->Rep_num();
    _env_num = _data->Env_num();
    // A negative count is no count: critical values by the false-discovery-rate rule,
    // and no permutation object is ever made.
    _PermuTimes = std::max(permutations, 0);
    // A count too few for the level is refused before any work, with the smallest
    // count that gives the critical value its two order statistics.
    scan::RequirePermuCount(_PermuTimes, _settings.SL_QTL);
    scan::DesignOptions options;
    options.rep_blocks = ReplicationBlocks();
    options.locus_columns = LocusColumns();
    options.jackknife = _settings.gibbs_size == 0;
    _design = TraitDesigns(options);
    _obs_num.clear();
    for (const scan::TraitDesign& d : _design) _obs_num.push_back(d.n());
    // The walk and the scan's tables, and the selector's (when the engine has one),
    // before the selector's scan.
    RequireScan();
    if (_slct) _slct->require(_PermuTimes, _obs_num);
}

std::vector<scan::TraitDesign> MCIM::TraitDesigns(const scan::DesignOptions& options) {
    return scan::TraitDesign::AllOf(*_data, options);
}

std::unique_ptr<Hend3_ST> MCIM::NewFTest(int t, int permutations) const {
    return _design.at(static_cast<std::size_t>(t)).NewFTest(permutations);
}

std::unique_ptr<mixed_model> MCIM::NewMixedModel(int t) const {
    return _design.at(static_cast<std::size_t>(t)).NewMixedModel();
}

std::string MCIM::TraitName(int t) const { return _data->Trait_name(t); }

void MCIM::GenoValues(int t, dvec& y) const { _data->Pheno_vec_geno(t, y); }

bool MCIM::ReplicationBlocks() const { return _data->Rep_blocks(); }

// The widest test of a locus is the selector's test of an interval: the columns of both
// flanking markers for every term.
int MCIM::LocusColumns() const { return 2 * static_cast<int>(FixedQtlTerms().size()); }

int MCIM::EpiPairNum(int) const { return 0; }

int MCIM::TripletNum(int) const { return 0; }
