// Engine frame: construction, the run sequence, trait set-up, SNP columns and the
// F-test and mixed-model builders that every scan and estimation uses.
#include "snp/MCIM_S.h"

#include <omp.h>

#include <algorithm>

#include "base/Error.h"
#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "numeric/DelElements.h"
#include "numeric/MemoryNeed.h"
#include "numeric/ParallelFor.h"
#include "scan/RunSequence.h"

// Sets up the per-trait state that the scans and the estimation share, and turns genotypes into
// design columns. InitTraits has to run first: it fills _design and _obs_num, which the column
// builders, the memory estimate and the permutation trimming read. Columns come either straight
// from the data set (SnpColumns) or from packed codes (TestColumns); both leave the environment
// products to TraitDesign::TermColumns, so the two routes agree. The virtual Terms() decides how
// many columns a SNP has, which lets derived engines reuse this code unchanged.
MCIM_S::MCIM_S(const data* d, const RunSettings& settings) : _data(d), _settings(settings) {}

MCIM_S::~MCIM_S() = default;

void MCIM_S::Run() {
    scan::RunSequence(*this, scan::RunRequest::Of(_settings, _data->Input_flags().est_ind_geno));
}

void MCIM_S::InitTraits(int permutations) {
    _trait_num = _data->Trait_num();
    _rep_num = _data->Rep_num();
    _env_num = _data->Env_num();
    _PermuTimes = permutations;
    _design = scan::TraitDesign::AllOf(
        *_data, {.rep_blocks = _data->Rep_blocks(),
                 .cofactors = true,
                 .locus_columns = static_cast<int>(Terms().Terms().size()),
                 .jackknife = _settings.gibbs_size == 0});
    // Each trait has its own count, since lines without a value drop out of its design.
    _obs_num.assign(_trait_num, 0);
    for (int t = 0; t < _trait_num; ++t) _obs_num[t] = _design[t].n();
    // Taken from the first trait as lines without a value plus observed ones: 10 missing and 190
    // observed give 200; without traits it is 0.
    _ind_num = _trait_num > 0 ? static_cast<int>(_design[0].missing.size()) + _obs_num[0] : 0;
    // Comes last because the estimates read the permutation count and the observation counts set
    // above.
    RequireMemory();
}

void MCIM_S::RequireMemory() const {
    if (_PermuTimes > 0) RequirePermuMemory1D();
}

void MCIM_S::AdditiveCoeff(dvec& out, int t, int snp) {
    const int c = _data->Chr_of_mk(snp + 1);
    const int m = _data->Mk_in_chr(snp + 1);
    _data->SNP_a_coeff(out, t, c, m);
}

ivec MCIM_S::SnpCoeff(int t, int snp, dmat& out) {
    SnpColumns(t, snp, out);
    return SnpMissing(t, snp);
}

// The data query takes a list of SNPs, so the single index is wrapped in one; unlike the map
// queries it is passed 0-based.
ivec MCIM_S::SnpMissing(int t, int snp) {
    ivec miss;
    _data->SNP_miss_ind(miss, t, ivec{snp});
    return miss;
}

void MCIM_S::TermCoeff(QtlTerm term, dvec& out, int t, int snp) {
    if (term == QtlTerm::additive)
        AdditiveCoeff(out, t, snp);
    else
        DomCoeff(out, t, snp);
}

void MCIM_S::SnpColumns(int t, int snp, dmat& out) {
    const auto terms = Terms().Terms();
    // Sized before the loop so that the columns never move: the spans in codes point into them
    // until TermColumns has run.
    dmat cols(terms.size());
    std::vector<std::span<const double>> codes;
    for (std::size_t j = 0; j < terms.size(); ++j) {
        TermCoeff(terms[j], cols[j], t, snp);
        // The span is taken only after TermCoeff has filled the column, as a later resize could
        // leave it dangling.
        codes.emplace_back(cols[j]);
    }
    _design[t].TermColumns(codes, Terms().environment, out);
}

const dmat& MCIM_S::ByEnvironment(int t) const {
    // Static, so that the returned reference stays valid when there are no environment terms.
    static const dmat none;
    return Terms().environment ? _design[t].X_env() : none;
}

ivec MCIM_S::EnvironmentGroups(int t) const {
    const dmat& env = ByEnvironment(t);
    if (env.empty()) return {};
    ivec groups(env[0].size(), 0);
    // The columns act as indicators: an observation with values 0, 0, 1 gets group 2. A row of
    // zeros keeps group 0, and with several non-zero entries the last column wins.
    for (std::size_t k = 0; k < env.size(); ++k)
        for (std::size_t i = 0; i < env[k].size(); ++i)
            if (env[k][i] != 0.0) groups[i] = static_cast<int>(k);
    return groups;
}

scan::GenotypeCodes MCIM_S::PackCodes(int t) { return PackCodes(t, _snp_list); }

scan::GenotypeCodes MCIM_S::CodesOf(int t, const ivec& snps) {
    const auto terms = Terms().Terms();
    const auto n = static_cast<std::size_t>(_obs_num[t]);
    const std::vector<int>& lines = _data->SNP_lines(t);
    // Extra lines are allowed and ignored, but fewer than n would make the iterator range below
    // run past the end.
    if (lines.size() < n) throw kels::Error("The genotype codes are shorter than the trait! MCIM_S::PackCodes");
    // The order is chromosome first, then term, so with two terms the tables of chromosome 3 sit
    // at positions 6 and 7.
    std::vector<scan::ByteValues> values;
    for (int c = 0; c < _data->Chr_num(); ++c)
        for (QtlTerm term : terms) values.push_back(_data->SNP_code_table(c, term == QtlTerm::additive));
    return scan::GenotypeCodes(_data->Genotypes(), std::vector<int>(lines.begin(), lines.begin() + n), snps,
                               std::move(values), terms.size());
}

scan::GenotypeCodes MCIM_S::ColumnCodes(int t, const ivec& snps) {
    const auto terms = Terms().Terms();
    const std::size_t S = snps.size(), T = terms.size();
    const auto n = static_cast<std::size_t>(_obs_num[t]);
    MemoryNeed::require({.what = "The genotype codes of " + std::to_string(n) + " observations at " +
                                 std::to_string(S) + " SNPs",
                         .shared = scan::GenotypeCodes::Bytes(n, S, T),
                         .lower = "scan fewer SNPs in one run"});
    scan::GenotypeCodes codes(n, S, T);
    // Each task writes only the slots of its own k, so no locking is needed; col is a scratch
    // buffer reused between SNPs. TermCoeff and SnpMissing run concurrently here, so overrides
    // must not write shared state.
    ParallelFor(
        static_cast<int>(S), [] { return dvec(); },
        [&](dvec& col, int k) {
            const int snp = snps[k];
            for (std::size_t j = 0; j < T; ++j) {
                TermCoeff(terms[j], col, t, snp);
                if (col.size() < n)
                    throw kels::Error("The genotype codes are shorter than the trait! MCIM_S::PackCodes");
                codes.Set(k, j, col);
            }
            codes.Missing(k) = SnpMissing(t, snp);
        });
    return codes;
}

// Missing genotypes are not handled here: the caller has to drop the rows listed in
// codes.Missing(k) itself.
void MCIM_S::TestColumns(int t, const scan::GenotypeCodes& codes, int k, dmat& out) const {
    const std::size_t T = codes.terms();
    if (!Terms().environment) {
        // The term columns are the codes themselves: written straight into out.
        out.resize(T);
        for (std::size_t j = 0; j < T; ++j) codes.Codes(k, j).CopyTo(out[j]);
        return;
    }
    dmat cols(T);
    std::vector<std::span<const double>> spans;
    for (std::size_t j = 0; j < T; ++j) {
        codes.Codes(k, j).CopyTo(cols[j]);
        spans.emplace_back(cols[j]);
    }
    _design[t].TermColumns(spans, true, out);
}

// The pointers lead to this engine's own members, so writing through them changes the results and
// they must not outlive the engine. Any term other than additive gets the dominance tables.
MCIM_S::TermTables MCIM_S::Tables(QtlTerm term) {
    if (term == QtlTerm::additive)
        return {"A", "a", &_a, &_a_se, &_a_p, &_h2_a, &_h2_a_sum, &_ae, &_ae_se, &_ae_p, &_h2_ae, &_h2_ae_sum};
    return {"D", "d", &_d, &_d_se, &_d_p, &_h2_d, &_h2_d_sum, &_de, &_de_se, &_de_p, &_h2_de, &_h2_de_sum};
}

// Both leave out untouched; an engine whose Terms() include dominance has to override DomCoeff, or
// TermCoeff yields no values.
void MCIM_S::DomCoeffAll(dvec&, int, int) {}
void MCIM_S::DomCoeff(dvec&, int, int) {}

int MCIM_S::EpiPairNum(int) { return 0; }
int MCIM_S::TripletNum(int) { return 0; }


std::unique_ptr<Hend3_ST> MCIM_S::NewFTest(int t, int permutations) { return _design[t].NewFTest(permutations); }

// The count is clamped because a negative one would become a huge unsigned number.
void MCIM_S::TrimPermuSeq(imat& sequences, int t, const ivec& drop) const {
    TrimPermutations(sequences, static_cast<std::size_t>(std::max(_PermuTimes, 0)), _obs_num[t], drop);
}

// Works in doubles so that products of large counts cannot overflow an integer. The trait with the
// most observations sets n, which makes the estimate an upper bound over traits scanned one after
// another.
MemoryNeed::Need MCIM_S::EpiScanNeed(const std::string& what, double tests, double held, double passing,
                                     double traits, double q, const std::string& lower) const {
    double n = 0.0;
    for (int obs : _obs_num) n = std::max(n, static_cast<double>(obs));
    // For 1,000,000 tests, 2 traits, 4 held and 8 passing bytes, the first part is 1,000,000 * (2
    // * 4 + 8) = 16 MB.
    MemoryNeed::Need need{.what = what,
                          .shared = tests * (traits * held + passing) + Hend3_Permu::Window() * q * n * 8.0,
                          .lower = lower};
    if (_PermuTimes <= 0) return need;
    const double N = _PermuTimes, rows = N + 1.0;
    need.what += " with " + std::to_string(_PermuTimes) + " permutations of " +
                 std::to_string(static_cast<long long>(n)) + " observations";
    // One trait at a time: its sequences, the permutation object, the permuted residuals
    // (row after row and line after line) and a window of batch tests' F values; per
    // trait its maxima. Per thread a tile of tests, a run of products and its maxima.
    const double permutations = traits * N * 8.0 + Hend3_Permu::SequenceBytes(N, n) +
                                Hend3_Permu::TableBytes(N, n, 8.0, true) + 2.0 * rows * n * 8.0 +
                                Hend3_Permu::Window() * rows * 8.0;
    // Must precede the addition below: it compares the permutation part with the scan's own part
    // to advise on the larger one.
    if (permutations > need.shared) need.lower = "lower _Permutation_times";
    need.shared += permutations;
    need.per_thread = Hend3_Permu::ThreadBytes(N, n, q, true) + N * 8.0 + rows * q * 16.0 + q * n * 8.0;
    need.threads = omp_get_max_threads();
    return need;
}

void MCIM_S::ScanTraits(const EpiScanTables& tables, const std::function<bool(int)>& has,
                        const std::function<void(int, const imat&)>& scan) {
    // The table members are references, so these assignments reset the caller's own tables, and
    // results of an earlier scan do not survive.
    tables.F.assign(_trait_num, {});
    tables.P.assign(_trait_num, {});
    tables.df1.assign(_trait_num, 0.0);
    tables.df2.assign(_trait_num, 0.0);
    // Cleared first so that a run without permutations leaves no old maxima behind.
    tables.permu_max.clear();
    if (_PermuTimes > 0) tables.permu_max.assign(_trait_num, dvec(_PermuTimes, 0.0));
    for (int t = 0; t < _trait_num; ++t) {
        // A skipped trait keeps empty F and P lists, zero degrees of freedom and, when permuting,
        // maxima of 0.
        if (!has(t)) continue;
        // Local to the iteration, so only one trait's sequences are held at a time; without
        // permutations the scan receives an empty matrix.
        imat sequences;
        if (_PermuTimes > 0) _data->GenertPermuSeq(t, sequences, _PermuTimes);
        scan(t, sequences);
    }
}
