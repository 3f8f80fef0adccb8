// From the scan's profile to QTL: critical values, peaks, stepwise selection among
// the peaks, support ranges, the merging of overlapping QTL and the QTL columns.
#include <string>
#include <vector>

#include "data/data.h"
#include "numeric/StatFunc.h"
#include "numeric/DelElements.h"
#include "scan/Peaks.h"
#include "scan/Thresholds.h"
#include "snp/MCIM_S.h"

// Without permutations the stored P of position k is returned. With them, P is computed from that
// position's F and its own two degrees of freedom, so SupportRange works on P values in both
// modes.
double MCIM_S::PosP(int t, int k) const {
    if (_PermuTimes <= 0) return _P_1D[t][k];
    return StatFunc::fprob(_df1_1D[t][k], _df2_1D[t][k], _F_1D[t][k]);
}

// An unmapped trait takes Critical::None(), so both vectors still hold one entry per trait. This
// has to run before PeakSearch1D is asked to use the critical values.
void MCIM_S::CriticalValue1D() {
    _crit_P_1D.assign(_trait_num, 0.0);
    _crit_F_1D.assign(_trait_num, 0.0);
    for (int t = 0; t < _trait_num; ++t) {
        const scan::Critical c =
            _design[t].Mapped()
                ? scan::TraitCritical(_PermuTimes, _permu_max_1D, _P_1D, t, _settings.SL_marker, _df1[t], _df2[t])
                : scan::Critical::None();
        _crit_P_1D[t] = c.P;
        _crit_F_1D[t] = c.F;
    }
}

scan::Blocks MCIM_S::SnpBlocks(int t) const {
    const auto K = _pos_1D[t].size();
    scan::Blocks b{std::vector<char>(K), std::vector<char>(K)};
    for (std::size_t k = 0; k < K; ++k) {
        // _pos_1D holds SNP indices counted from 0, while the data set is asked with numbers from
        // 1: SNP 0 is asked for as 1. The flags themselves are indexed by scan position k, not by
        // SNP.
        b.first[k] = _data->Is_chr_first(_pos_1D[t][k] + 1);
        b.last[k] = _data->Is_chr_last(_pos_1D[t][k] + 1);
    }
    return b;
}

std::vector<scan::Blocks> MCIM_S::SnpBlocks() const {
    std::vector<scan::Blocks> blocks;
    for (int t = 0; t < _trait_num; ++t) blocks.push_back(SnpBlocks(t));
    return blocks;
}

// The two outputs run in parallel: entry i of positions indexes the trait's profile, and entry i
// of snps is the SNP at that position.
void MCIM_S::PeakSearch1D(const std::vector<scan::Blocks>& blocks, imat& positions, imat& snps, bool use_critical) {
    positions.assign(_trait_num, {});
    snps.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        const dvec none;
        const scan::Profile profile{_F_1D[t], _PermuTimes > 0 ? none : _P_1D[t], blocks[t], scan::kSnpWindow};
        // The threshold must be on the scale of the profile: F when permutations were run, where
        // the profile gets an empty P vector, and P otherwise.
        const double crit = _PermuTimes > 0 ? _crit_F_1D[t] : _crit_P_1D[t];
        for (int k : scan::Peaks(profile, use_critical, crit)) {
            positions[t].push_back(k);
            snps[t].push_back(_pos_1D[t][k]);
        }
    }
}

// With for_scan the peak positions are pruned along with the SNPs and the ranges are left alone,
// so that call belongs before SupportRange, which builds one range per remaining peak.
void MCIM_S::QtlModelSlct(bool for_scan) {
    for (int t = 0; t < _trait_num; ++t) {
        const int j = static_cast<int>(_qtl_snp[t].size());
        if (j < 2) continue;
        std::vector<dmat> cands(j);
        ivec drop;
        for (int c = 0; c < j; ++c) drop = UnionDrop(drop, SnpCoeff(t, _qtl_snp[t][c], cands[c]));

        // Tested without the observations missing a genotype at any candidate.
        const ivec chosen = _design[t].SelectAmong(std::move(cands), drop, _settings.SL_marker);
        std::vector<char> keep(j, 0);
        for (int c : chosen)
            if (c >= 0 && c < j) keep[c] = 1;
        // Going backwards keeps the indices still to be visited valid after an erase. With j = 4
        // and chosen {2, 0}, entry 3 goes first, then entry 1.
        for (int c = j - 1; c >= 0; --c) {
            if (keep[c]) continue;
            _qtl_snp[t].erase(_qtl_snp[t].begin() + c);
            if (for_scan) {
                _peak_pos[t].erase(_peak_pos[t].begin() + c);
            } else {
                _qtl_range[t][0].erase(_qtl_range[t][0].begin() + c);
                _qtl_range[t][1].erase(_qtl_range[t][1].begin() + c);
            }
        }
    }
}

// Spans come back as scan positions and are stored as SNP indices, starts in [0] and ends in [1],
// in the order of _peak_pos.
void MCIM_S::SupportRange(const std::vector<scan::Blocks>& blocks) {
    _qtl_range.assign(_trait_num, imat(2));
    for (int t = 0; t < _trait_num; ++t) {
        for (int l : _peak_pos[t]) {
            const scan::Span s = scan::SupportRange(blocks[t], l, [&](int m) { return PosP(t, m); });
            _qtl_range[t][0].push_back(_pos_1D[t][s.start]);
            _qtl_range[t][1].push_back(_pos_1D[t][s.end]);
        }
    }
}

// These four lists share the index q and must shrink together. The columns in _X_qtl are not
// touched, so QtlCoeff has to run after the last removal.
void MCIM_S::RemoveQtl(int t, int q) {
    _peak_pos[t].erase(_peak_pos[t].begin() + q);
    _qtl_snp[t].erase(_qtl_snp[t].begin() + q);
    _qtl_range[t][0].erase(_qtl_range[t][0].begin() + q);
    _qtl_range[t][1].erase(_qtl_range[t][1].begin() + q);
}

void MCIM_S::MergeQtl() {
    for (int t = 0; t < _trait_num; ++t) {
        const ivec& S = _qtl_range[t][0];
        const ivec& E = _qtl_range[t][1];
        auto chr = [&](int q) { return _data->Chr_of_mk(_qtl_snp[t][q] + 1); };
        const int n = static_cast<int>(_qtl_snp[t].size());
        // Ranges are compared only within a chromosome, and the F at each QTL's peak decides which
        // of two ranks higher.
        const ivec kept = scan::MergeOverlaps(
            n, [&](int a, int b) { return chr(a) == chr(b) && scan::RangesOverlap(S[a], E[a], S[b], E[b]); },
            [&](int a, int b) { return _F_1D[t][_peak_pos[t][a]] > _F_1D[t][_peak_pos[t][b]]; });
        // Relies on kept being in ascending order. With n = 4 and kept {0, 2}, 3 is removed, 2
        // matches, 1 is removed and 0 matches.
        for (int q = n - 1, k = static_cast<int>(kept.size()) - 1; q >= 0; --q) {
            if (k >= 0 && kept[k] == q)
                --k;
            else
                RemoveQtl(t, q);
        }
    }
}

// _left_out is later used both to build the trait's mixed model and to cut the factor columns,
// which keeps their rows matched.
void MCIM_S::QtlCoeff() {
    _X_qtl.assign(_trait_num, {});
    _left_out.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        _X_qtl[t].resize(_qtl_snp[t].size());
        // The observations missing a genotype at any QTL: the union of the QTL's lists.
        for (std::size_t q = 0; q < _qtl_snp[t].size(); ++q)
            _left_out[t] = UnionDrop(_left_out[t], SnpCoeff(t, _qtl_snp[t][q], _X_qtl[t][q]));
    }
}
