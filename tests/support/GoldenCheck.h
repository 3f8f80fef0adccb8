#pragma once
// The golden reports of the end-to-end tests and the reference checks behind them. A
// golden file only records what the program printed; its numbers are right when
// something independent agrees. So every golden comparison runs a reference check first:
// a function that reads the numbers that matter out of the report (ReportNumbers.h) and
// compares them with reference values computed by R from the fixture (the *_ref.tsv
// files beside the fixtures, written by their check_*.R scripts; lib/reference.R
// describes the layout), and with what the report's own definitions give by hand
// (heritabilities, totals, heterosis). The check always runs; with KELS_UPDATE_GOLDEN=1
// the golden file is rewritten only when it passes.
//
// A number that disagrees because of a fault known and being mended is listed in
// KnownGoldenFaults() (KnownGoldenFaults.cpp): its disagreement is printed, not failed,
// until the fault is mended; an entry whose number agrees again fails, so the list
// shrinks with the mending.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace support {

// How far a number of the report may lie from its reference, besides half a unit of the
// last digit the report printed.
struct Tolerance {
    double abs = 0.0;
    double rel = 0.0;  // times the reference value
    double se = 0.0;   // times the reference of the same effect's standard error (SE(<column>))
};

// The tolerances the checks share, and why.
// The Gibbs sampler (the default test of effects, 20000 kept samples): its mean of an
// effect lies within about 1 % of the effect's standard error of the exact value
// (Monte-Carlo error), its standard error within about 1 % of the exact one.
inline constexpr Tolerance kGibbsEffect{.se = 0.01};
inline constexpr Tolerance kGibbsSe{.rel = 0.01};
// A number computed as the reference computes it (F tests, variance components,
// jackknife): the print alone, and rounding far below it.
inline constexpr Tolerance kExact{.abs = 1e-9, .rel = 1e-6};
// F of the GPU builds' scans with permutations, in single precision: within 1e-5 (1 + F).
inline constexpr Tolerance kSinglePrecision{.abs = 1e-5, .rel = 1e-5};

// Which numbers a rule compares.
enum class Match {
    kBoth,       // every reference number is in the report, and every report number has one
    kReference,  // every reference number is in the report (the report may show more)
    kReport,     // every report number has one (the reference may hold more: peak lists)
};

// The numbers whose names match pattern ('*' matches any text, '/' included) and how
// they are compared. A golden's rules are tried in order; the first that matches a
// name decides. A required rule that matches no reference number is itself a failure.
struct Rule {
    std::string pattern;
    Tolerance tol = {};
    Match match = Match::kBoth;
    bool required = true;
};

// The rules of an effect table (_1D_effect, _2D_effect, _3D_effects): its rows are
// those of the reference, told by the columns ids ("SNPID", "interval": texts the
// reference gives); each effect the reference gives lies within effect of it, its
// standard error within se; the P-values the reference gives are compared exactly.
std::vector<Rule> EffectRules(const std::string& table, const std::vector<std::string>& ids, Tolerance effect,
                              Tolerance se);

// The heritabilities as the report defines them: the share of an effect x of kind k
// (a, d, aa, ae, ...) is variance[k] x^2 / V(P), variance[k] the variance of the
// effect's genotype coefficient in the population; an effect by environment AE<j> adds
// the weight env_weight[j - 1], and the heritability of the kind over the environments
// (h^2(ae)) is env_sum times the sum of its environments' shares. Beside the cells,
// the total heritability is 1 - V(e)/V(P) and the sum of every locus's shares.
struct Shares {
    std::map<std::string, double> variance;
    std::vector<double> env_weight = {};
    double env_sum = 1.0;
};

// The rules the end-to-end tests share.
//
// An SNP engine predicts its QTL (pairs, triplets) effects as random effects of the
// mixed model: their references are the predictions of a dense fit of the same model
// and their standard errors those of the mixed-model equations (lib/reference.R,
// mixed_reference: for one environment within a few per mille of lm's coefficients and
// standard errors); the population mean is the model's generalized least-squares mean
// (within mean of it), V(e) its residual variance; every share is effect^2 / V(P).
// tables: the effect tables and the columns that tell their rows.
std::vector<Rule> SnpEstimateRules(Tolerance effect, Tolerance se, Tolerance mean,
                                   const std::vector<std::pair<std::string, std::vector<std::string>>>& tables = {
                                       {"_1D_effect", {"SNPID"}}});
// The marker-interval engines' fits tested by the jackknife (-gs 0): the mean, V(e) and
// V(P) of the dense fit and every effect with its standard error and P-value exactly, the
// effect tables up to the given order (1 "_1D_effect", 2 "_2D_effect", 3 "_3D_effect"),
// their rows told by each locus's interval and position.
std::vector<Rule> IntervalJackknifeRules(int order);
// The scans' F (lm/anova; the GPU builds' in single precision) at the peaks and, with
// plots, in the F-value plots of every SNP, pair or triplet, and the permutation
// critical values within the range of R's permutations; orders: the scans, 1 (SNPs),
// 2 (pairs), 3 (triplets).
std::vector<Rule> SnpScanRules(const std::vector<int>& orders, bool plots);
// Every share effect^2 / V(P); h^2(ae) and its kin the mean over the environments.
Shares SnpShares(int environments = 1);
// The Gibbs sampler's mean of the population mean in a model with environments: the
// mean and the environments' effects are confounded (the data fix their sums), so the
// sampler moves slowly along them and its Monte-Carlo error is about ten times that of
// an effect.
inline constexpr Tolerance kGibbsMeanWithEnvironments{.se = 0.1};

// Returns the failures as text, one line per number ("<name>: ..."), "" when all agree.
using ReferenceCheck = std::function<std::string(const std::string& report)>;

// The check against the reference file (rows of the build family family and of all)
// by the rules, with the heritability identities when shares are given, and the
// heterosis identities of the blocks that have them (HMP(q) = d/2, HBP(q) = d/2 - a,
// per environment with de and ae, the "_heterosis" totals their sums).
ReferenceCheck CheckAgainst(const std::string& reference, const std::string& family, std::vector<Rule> rules,
                            std::optional<Shares> shares = std::nullopt);

// Runs check on report (failing with the numbers that disagree), then compares report
// with the golden file; with KELS_UPDATE_GOLDEN set it rewrites the golden file
// instead, when the check passed, and leaves it alone otherwise.
void ExpectGolden(const std::string& report, const std::string& golden, const ReferenceCheck& check);

// A disagreement of a golden's number with its reference that a known fault explains.
struct KnownFault {
    std::string golden;  // its path under tests/fixtures without ".pre" ("interval/f2_hk_het_pt200.cpu")
    std::string number;  // a name of ReportNumbers.h; '*' as in Rule
    std::string fault;   // what is wrong and who mends it
};
const std::vector<KnownFault>& KnownGoldenFaults();

// '*' matches any text.
bool NameMatches(const std::string& pattern, const std::string& name);

}  // namespace support
