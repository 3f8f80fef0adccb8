/*
 * Follows the ten two-locus genotypes from the F1 through a list of generation codes and condenses
 * the outcome into a 3x3 matrix of the far locus given the near one. Trans_mat takes that matrix
 * from Full_mat, which caches it per fraction, and restricts it by the marker symbol. AddCoeff
 * runs the same codes at a single locus to get the prior, which Homo_freq then reads, so AddCoeff
 * has to come first. The cache key is the fraction alone, so _gen must not change once Full_mat
 * has been called.
 */
#include "data/data_BxFy.h"

#include <array>
#include <mutex>

#include "base/Error.h"

namespace {

// Two-locus genotypes: pairs of the gametes AB (0), Ab (1), aB (2), ab (3), the near
// locus (A/a) first; P1 is AB/AB and P2 ab/ab.
constexpr int kGenotypes = 10;
using Vec10 = std::array<double, kGenotypes>;
using Mat10 = std::array<Vec10, kGenotypes>;

constexpr std::array<std::array<int, 2>, kGenotypes> kGametesOf = {{
    {0, 0}, {0, 1}, {1, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}}};

// The table is symmetric because gamete order does not matter: (1, 2) and (2, 1) both give
// genotype 5.
int genotype_of(int x, int y) {
    static constexpr int index[4][4] = {{0, 1, 3, 4}, {1, 2, 5, 6}, {3, 5, 7, 8}, {4, 6, 8, 9}};
    return index[x][y];
}

// Gamete frequencies of a genotype.
std::array<double, 4> gametes(int g, double r) {
    std::array<double, 4> f{};
    const int x = kGametesOf[g][0], y = kGametesOf[g][1];
    // Only the two double heterozygotes depend on r. They carry the same alleles in opposite
    // phase, so they stay separate through the generations.
    if (g == 4) {  // AB/ab, coupling
        f = {(1 - r) / 2, r / 2, r / 2, (1 - r) / 2};
    } else if (g == 5) {  // Ab/aB, repulsion
        f = {r / 2, (1 - r) / 2, (1 - r) / 2, r / 2};
    } else if (x == y) {
        f[x] = 1;
    } else {
        f[x] = 0.5;
        f[y] = 0.5;
    }
    return f;
}

// One generation, row = parent genotype, column = offspring genotype.
Mat10 generation(int code, double r) {
    Mat10 m{};
    for (int g = 0; g < kGenotypes; ++g) {
        const auto f = gametes(g, r);
        for (int x = 0; x < 4; ++x) {
            if (f[x] == 0) continue;
            switch (code) {
                case 0:
                    // Ordered pairs add up: at r = 0.5 a selfed F1 gives AB/ab 2 * 1/16 = 1/8.
                    for (int y = 0; y < 4; ++y) m[g][genotype_of(x, y)] += f[x] * f[y];
                    break;
                case 1: m[g][genotype_of(x, 0)] += f[x]; break;
                case 2: m[g][genotype_of(x, 3)] += f[x]; break;
                case -1: m[g][genotype_of(x, x)] += f[x]; break;
                default: throw kels::Error("Invalid cross information! data_BxFy::Trans_mat");
            }
        }
    }
    return m;
}

}  // namespace

TwoLocus::Mat3 data_BxFy::chain(const std::vector<int>& gen, double r) {
    Vec10 p{};
    p[4] = 1;  // the F1, AB/ab
    for (int code : gen) {
        const Mat10 m = generation(code, r);
        Vec10 next{};
        for (int j = 0; j < kGenotypes; ++j)
            for (int k = 0; k < kGenotypes; ++k) next[j] += p[k] * m[k][j];
        p = next;
    }
    TwoLocus::Mat3 full{};
    // Marginals of the near locus: QQ, Qq, qq.
    const double mQQ = p[0] + p[1] + p[2], mQq = p[3] + p[4] + p[5] + p[6], mqq = p[7] + p[8] + p[9];
    // A genotype the crosses cannot produce, such as qq after one backcross to P1, keeps a zero
    // row instead of dividing by zero.
    if (mQQ > 0) full[0] = {p[0] / mQQ, p[1] / mQQ, p[2] / mQQ};
    if (mQq > 0) full[1] = {p[3] / mQq, (p[4] + p[5]) / mQq, p[6] / mQq};
    if (mqq > 0) full[2] = {p[7] / mqq, p[8] / mqq, p[9] / mqq};
    return full;
}

TwoLocus::Mat3 data_BxFy::Full_mat(double r) const {
    {
        std::shared_lock lock(_cache_lock);
        const auto it = _cache.find(r);
        if (it != _cache.end()) return it->second;
    }
    // Computed without the lock, so two threads may both work out the same r; emplace then keeps
    // the first of two equal results.
    const TwoLocus::Mat3 full = chain(_gen, r);
    std::unique_lock lock(_cache_lock);
    if (_cache.size() >= 65536) _cache.clear();  // a bound for scans with very many positions
    _cache.emplace(r, full);
    return full;
}

void data_BxFy::Trans_mat(dmat& out, double r, char sym) const {
    TwoLocus::restrict_to(out, Full_mat(r), TwoLocus::allowed(TwoLocus::kMeaning, _mk_sym, sym));
}

void data_BxFy::AddCoeff() {
    double QQ = 0, Qq = 1, qq = 0;
    for (int code : _gen) {
        switch (code) {
            case 0:
                QQ += Qq / 4;
                qq += Qq / 4;
                Qq /= 2;
                break;
            case 1:
                QQ += Qq / 2;
                // Uses qq before it is cleared below. For B1F the frequencies go 0, 1, 0 to 0.5,
                // 0.5, 0 and then 0.625, 0.25, 0.125.
                Qq = Qq / 2 + qq;
                qq = 0;
                break;
            case 2:
                qq += Qq / 2;
                Qq = Qq / 2 + QQ;
                QQ = 0;
                break;
            case -1:
                QQ += Qq / 2;
                qq += Qq / 2;
                Qq = 0;
                break;
            default: throw kels::Error("Invalid cross information! data_BxFy::AddCoeff");
        }
    }
    _prior = {QQ, Qq, qq};
}

double data_BxFy::Homo_freq() const {
    // Until AddCoeff has filled the prior, the frequency is reported as 0.
    if (_prior.size() != 3) return 0.0;
    return _prior[0] + _prior[2];
}

std::vector<int> data_BxFy::parse_generations(const std::string& word) {
    std::vector<int> gen;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char ch = word[i];
        if (ch == 'F') {
            gen.push_back(0);
        } else if (ch == 'D') {
            gen.push_back(-1);
        } else if (ch == 'B' && i + 1 < word.size() && (word[i + 1] == '1' || word[i + 1] == '2')) {
            gen.push_back(word[i + 1] - '0');
            // Skips the digit, which was read together with its B.
            ++i;
        } else {
            throw kels::Error("Invalid population type in data file!");
        }
    }
    return gen;
}
