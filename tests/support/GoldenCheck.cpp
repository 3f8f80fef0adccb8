/*
 * Compares the numbers of a printed report with a tab-separated reference file and with identities
 * among the report's own cells, then holds the text against its golden file or rewrites that file.
 * CheckAgainst returns a closure; each call parses the report, reads the reference rows and runs
 * CheckRules, CheckShares and CheckHeterosis in turn. They share one Checker, which looks up cells
 * and appends "name: what" lines to a common string. ExpectGolden splits that string back into
 * lines and takes the name before the first ": " to look for a known fault, so the line format
 * ties the two halves together.
 */
#include "support/GoldenCheck.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "support/ReportNumbers.h"
#include "support/TextFile.h"

namespace support {

namespace {

// Used for the failure texts alone; the comparisons run on the unrounded doubles. Six significant
// digits, so a tolerance of 0.0015 + 0.00005 is shown as 0.00155.
std::string Number(double v) {
    std::ostringstream s;
    s.precision(6);
    s << v;
    return s.str();
}

struct Reference {
    std::string value;  // a number, "---" or a text
    bool number = false;
    // Both ends hold the same number when the row gives a single value, so Compare needs one test
    // for values and ranges. They stay 0 for a text.
    double low = 0.0, high = 0.0;
    bool range = false;
};

// The rows of a reference file for the build family (and for all families).
std::map<std::string, Reference> ReadReference(const std::string& path, const std::string& family,
                                               std::string& failures) {
    std::map<std::string, Reference> rows;
    std::ifstream in(path);
    if (!in) {
        // The caller goes on with no rows, so the required rules report their missing references
        // as well.
        failures += path + ": the reference file cannot be read\n";
        return rows;
    }
    // The first line that is neither empty nor a '#' comment is dropped as the column names,
    // whatever it holds. A file must therefore have that line, or its first row is lost.
    bool header = true;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream row(line);
        // getline yields no cell after a trailing tab, so "all<tab>name<tab>" gives two cells and
        // is reported below as a row without its value.
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 3) {
            failures += path + ": a row without its value: " + line + "\n";
            continue;
        }
        // The test for a short row comes before this one, so a malformed row of another family is
        // reported too.
        if (cells[0] != "all" && cells[0] != family) continue;
        Reference r;
        r.value = cells[2];
        r.number = ParseCell(r.value).number;
        if (r.number) {
            r.low = std::atof(r.value.c_str());
            // A fourth cell that is not empty turns the value into a range: cells 2 and 3 accept 2
            // to 3, widened by the tolerance.
            r.range = cells.size() > 3 && !cells[3].empty();
            r.high = r.range ? std::atof(cells[3].c_str()) : r.low;
        }
        // emplace keeps the first row of a name. A name given once under "all" and once under the
        // build family also counts as twice, so a family row cannot override a general one.
        if (!rows.emplace(cells[1], r).second) failures += path + ": " + cells[1] + " twice\n";
    }
    return rows;
}

// The name of a number's standard error: ".../A" -> ".../SE(A)".
std::string SeName(const std::string& name) {
    // Without a '/' rfind gives npos, and npos + 1 wraps to 0: the prefix is empty and the whole
    // name goes into SE(...).
    const auto slash = name.rfind('/');
    return name.substr(0, slash + 1) + "SE(" + name.substr(slash + 1) + ")";
}

// Holds references to the cells and to the failure text, so both must outlive it. Failures are
// collected rather than thrown, which lets one run show each disagreement it meets.
class Checker {
public:
    Checker(const ReportCells& cells, std::string& failures) : _cells(cells), _failures(failures) {}

    void Fail(const std::string& name, const std::string& what) { _failures += name + ": " + what + "\n"; }

    // A report number against its reference with the tolerance tol (besides the print).
    void Compare(const std::string& name, const ReportCell& got, const Reference& want, double tol) {
        // A reference that is no number must equal the printed text exactly; the tolerance plays
        // no part. This is how interval names and "---" are compared.
        if (!want.number) {
            if (got.text != want.value)
                Fail(name, "report " + got.text + ", reference " + want.value +
                               (want.value == "---" ? " (not significant)" : ""));
            return;
        }
        // A number is expected but the report shows a text such as "---": a failure however small
        // the reference is.
        if (!got.number) {
            Fail(name, "report " + got.text + ", reference " + Number(want.low));
            return;
        }
        // The printed number may be off by half a unit of its last digit, so that is added to the
        // tolerance. A reference of 0.15 with 1 % allowed and four printed decimals gives t =
        // 0.0015 + 0.00005 = 0.00155; a printed 0.1394 lies outside.
        const double t = tol + got.half_unit;
        if (got.value >= want.low - t && got.value <= want.high + t) return;
        if (want.range)
            Fail(name, "report " + got.text + ", reference range " + Number(want.low) + " to " + Number(want.high) +
                           " (+-" + Number(t) + ")");
        else
            Fail(name, "report " + got.text + ", reference " + Number(want.low) + " +- " + Number(t));
    }

    // Equality of a report number with a value computed by hand from other report
    // numbers, within the printing error err of those and the number's own.
    void Identity(const std::string& name, const ReportCell& got, double want, double err, const std::string& how) {
        if (!got.number) {
            Fail(name, "report " + got.text + ", by hand " + Number(want) + " (" + how + ")");
            return;
        }
        // The 1e-12 absorbs the rounding of the double arithmetic, which the printing errors do
        // not cover.
        const double t = err + got.half_unit + 1e-12;
        if (std::abs(got.value - want) > t)
            Fail(name, "report " + got.text + ", by hand " + Number(want) + " +- " + Number(t) + " (" + how + ")");
    }

    // The pointer leads into the cells given to the constructor; nullptr means that the report has
    // no such name. Callers use it both to fetch a number and to probe which columns exist.
    const ReportCell* Find(const std::string& name) const {
        const auto at = _cells.find(name);
        return at == _cells.end() ? nullptr : &at->second;
    }

private:
    const ReportCells& _cells;
    std::string& _failures;
};

// ---- the rules

void CheckRules(const ReportCells& cells, const std::map<std::string, Reference>& reference,
                const std::vector<Rule>& rules, Checker& check) {
    // The first matching rule wins, so a specific pattern has to stand before a general one that
    // also covers its names.
    auto rule_of = [&](const std::string& name) -> const Rule* {
        for (const Rule& r : rules)
            if (NameMatches(r.pattern, name)) return &r;
        return nullptr;
    };
    auto tolerance = [&](const Rule& r, const std::string& name, const Reference& want) {
        // For a range the relative part is taken from the end that is larger in magnitude; a text
        // reference gets the absolute part alone.
        double t = r.tol.abs + (want.number ? r.tol.rel * std::max(std::abs(want.low), std::abs(want.high)) : 0.0);
        if (r.tol.se > 0.0) {
            // The standard error comes from the reference, not from the report. If the reference
            // has none for this effect, or a text, the se part adds nothing. With SE(A) = 0.1400
            // and se = 0.01 the effect A gets 0.0014.
            const auto se = reference.find(SeName(name));
            if (se != reference.end() && se->second.number) t += r.tol.se * se->second.high;
        }
        return t;
    };
    // Keyed by the address of the rule, which holds because the vector is not changed during the
    // check.
    std::map<const Rule*, int> used;
    for (const auto& [name, want] : reference) {
        const Rule* r = rule_of(name);
        // A reference row that no rule matches is not compared.
        if (!r) continue;
        const ReportCell* got = check.Find(name);
        if (!got) {
            if (r->match != Match::kReport) check.Fail(name, "not in the report (reference " + want.value + ")");
            // A rule counts as used once a reference name falls to it, even if the report lacks
            // that number: "required" is about the reference file, not about the report.
            ++used[r];
            continue;
        }
        check.Compare(name, *got, want, tolerance(*r, name, want));
        ++used[r];
    }
    // The other direction: numbers of the report that the reference does not know. Rules with
    // kReference allow them.
    for (const auto& [name, got] : cells) {
        const Rule* r = rule_of(name);
        if (r && r->match != Match::kReference && !reference.count(name))
            check.Fail(name, "report " + got.text + " has no reference");
    }
    for (const Rule& r : rules)
        if (r.required && !used[&r]) check.Fail(r.pattern, "the rule matches no reference number");
}

// ---- heritabilities as the report defines them

struct Share {
    std::string kind;  // lower case: a, d, aa, ae, ...
    int env = 0;       // 0: no environment, or the kind's total over the environments
};

// "h^2(ae2)" -> {ae, 2}; "h^2(a)" -> {a, 0}.
std::optional<Share> ShareOf(const std::string& column) {
    // Lower-case letters followed by optional digits. A column such as "h^2(A+D)" does not match
    // and is therefore not taken for a share of one effect.
    static const std::regex form(R"(h\^2\(([a-z]+?)([0-9]*)\))");
    std::smatch m;
    if (!std::regex_match(column, m, form)) return std::nullopt;
    return Share{m[1], m[2].length() ? std::stoi(m[2]) : 0};
}

std::string Upper(std::string s) {
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Recomputes each printed share from its effect, V(P) and the coefficient variance, and then each
// trait's total from its shares. With variance 0.25, effect 1.3884 and V(P) 2.5635 the share is
// 0.25 x 1.92765 / 2.5635 = 0.18799, which agrees with a printed 0.1880.
void CheckShares(const ReportCells& cells, const Shares& shares, Checker& check) {
    static const std::map<std::string, std::string> effect_table = {{"_1D_heritability", "_1D_effect"},
                                                                    {"_QTL_heritability", "_1D_effect"},
                                                                    {"_2D_heritability", "_2D_effect"},
                                                                    {"_3D_heritability", "_3D_effects"}};
    // A share printed as "---" although its effect is significant: the marker-interval
    // tables of the GPU builds leave out shares of 0.001 and less.
    constexpr double kSmallShare = 0.001;
    // by trait: the sum of every locus's shares (the kinds' totals over the
    // environments, not each environment's) and its printing error
    std::map<std::string, std::pair<double, double>> sums;
    for (const auto& [name, cell] : cells) {
        // Names are read as trait/table/row/column: the first two slashes and the last one cut
        // them. A name with fewer than three slashes has no row and is skipped.
        const auto first = name.find('/');
        const std::string trait = name.substr(0, first);
        const auto second = name.find('/', first + 1), last = name.rfind('/');
        if (second == std::string::npos || second == last) continue;
        const auto to = effect_table.find(name.substr(first + 1, second - first - 1));
        if (to == effect_table.end()) continue;
        const auto share = ShareOf(name.substr(last + 1));
        if (!share) continue;
        const ReportCell* vp = check.Find(trait + "/_variance_components/V(P)");
        if (!vp || !vp->number) {
            check.Fail(name, "no phenotypic variance to check it by");
            continue;
        }
        const auto var = shares.variance.find(share->kind);
        if (var == shares.variance.end()) {
            check.Fail(name, "no coefficient variance given for h^2(" + share->kind + ")");
            continue;
        }
        // The SNP engines' triplet table is "_3D_effects", the marker-interval engines' "_3D_effect".
        const std::string row = name.substr(second + 1, last - second - 1) + "/" + Upper(share->kind);
        std::string effects = trait + "/" + to->second + "/" + row;
        // The other spelling is taken only if the first is absent and the second is present;
        // otherwise the first stays and appears in the failure text below.
        if (to->second == "_3D_effects" && !check.Find(effects) && check.Find(trait + "/_3D_effect/" + row))
            effects = trait + "/_3D_effect/" + row;
        // one effect, or the kind's effect in every environment
        std::vector<int> envs;
        // A share without an environment number whose effect has no plain column is a total over
        // environments: h^2(ae) finds no "AE" and collects AE1, AE2 and so on. The loop ends at
        // the first missing number, so the columns must count up from 1 without a gap.
        const bool over_envs = share->env == 0 && !check.Find(effects);
        if (!over_envs) envs.push_back(share->env);
        else
            for (int k = 1; check.Find(effects + std::to_string(k)); ++k) envs.push_back(k);
        if (envs.empty()) {
            check.Fail(name, "no effect " + effects + " to check it by");
            continue;
        }
        double want = 0.0, err = 0.0;
        bool any = false;
        for (int k : envs) {
            const ReportCell& e = *check.Find(effects + (k ? std::to_string(k) : ""));
            if (!e.number) continue;  // not significant: no share
            any = true;
            double w = var->second;
            // Environments beyond the end of env_weight weigh 1, so an empty list means equal
            // weights.
            if (k > 0) w *= static_cast<std::size_t>(k) <= shares.env_weight.size() ? shares.env_weight[k - 1] : 1.0;
            want += w * e.value * e.value;
            // First-order error of w x^2: its slope 2 w |x| times the printing error of x. For w =
            // 0.25, x = 1.3884 and 5e-5 this is about 3.5e-5.
            err += w * 2.0 * std::abs(e.value) * e.half_unit;
        }
        const double scale = over_envs ? shares.env_sum : 1.0;
        want *= scale / vp->value;
        // want is already the finished share here, so the second term is the share times the
        // relative printing error of V(P). Scaling want after this line would give a wrong error.
        err = err * scale / vp->value + want * vp->half_unit / vp->value;
        const std::string how = "h^2 = " + Number(var->second) + " x effect^2 / V(P)";
        // The entry arises even if this share adds nothing to it, so the trait's total is checked
        // as soon as one of its shares gets this far.
        auto& [sum, sum_err] = sums[trait];
        if (cell.text == "---") {
            if (any && want > kSmallShare + err)
                check.Fail(name, "report ---, by hand " + Number(want) + " (" + how + ")");
            // An omitted share enters the total with its value by hand, and if an effect was
            // printed the omission threshold is added to the error. Shares of single environments
            // stay out, because the kind's total already contains them.
            if (share->env == 0) {
                sum += want;
                sum_err += err + (any ? kSmallShare : 0.0);
            }
            continue;
        }
        check.Identity(name, cell, want, err, how);
        if (share->env == 0) {
            // The printed share is summed, not the one by hand. A wrong share therefore also shows
            // up as a wrong total.
            sum += cell.value;
            sum_err += cell.half_unit;
        }
    }
    for (const auto& [trait, sum] : sums) {
        const std::string at = trait + "/_variance_components/";
        const ReportCell *total = check.Find(at + "Total"), *ratio = check.Find(at + "V(e)/V(P)");
        if (!total) {
            check.Fail(at + "Total", "not in the report");
            continue;
        }
        check.Identity(at + "Total", *total, sum.first, sum.second, "the sum of the loci's heritabilities");
        // A second, independent way to the same total: V(e)/V(P) = 0.5156 gives 0.4844. It is left
        // out if the ratio is not printed as a number, whereas a missing Total is a failure.
        if (ratio && ratio->number)
            check.Identity(at + "Total", *total, 1.0 - ratio->value, ratio->half_unit, "1 - V(e)/V(P)");
    }
}

// HMP(q) = d/2 and HBP(q) = d/2 - a of every QTL, by environment de/2 and de/2 - ae;
// the "_heterosis" totals the sums over the QTL (of the general and the environment's
// terms). A term whose effect is not printed (not significant) is left out of the check.
// A pair of loci on two chromosomes has Hr(qq) = dd/4 - aa (r = 1/2) when both effects
// are printed. The totals of a trait with pairs also hold QTL and pairs without a row
// (a pair's loci are fitted as QTL), which the report does not print: they are not
// checked here.
void CheckHeterosis(const ReportCells& cells, Checker& check) {
    std::set<std::string> with_pairs;
    static const std::regex pair_form(R"(([^/]+)/_epistasis_heterosis/([0-9]+)-[0-9]+x([0-9]+)-[0-9]+/Hr\(qq\))");
    for (const auto& [name, cell] : cells) {
        const auto slash = name.find('/');
        // 12 is the length of "/_2D_effect/". The whole set is filled in this first loop because
        // the totals at the end need to know which traits have pairs.
        if (name.compare(slash, 12, "/_2D_effect/") == 0) with_pairs.insert(name.substr(0, slash));
        std::smatch m;
        // The captures are the chromosomes of the two loci: "1-10x2-6" gives 1 and 2 and is
        // checked, while a pair within one chromosome is passed over.
        if (!std::regex_match(name, m, pair_form) || m[2] == m[3]) continue;
        // Swaps the table in the name and then cuts the column:
        // "y/_epistasis_heterosis/1-10x2-6/Hr(qq)" leads to "y/_2D_effect/1-10x2-6/", to which AA
        // and DD are appended.
        const std::string effects = m[1].str() + "/_2D_effect/" + name.substr(name.find('/', slash + 1) + 1);
        const std::string at = effects.substr(0, effects.rfind('/') + 1);
        const ReportCell* aa = check.Find(at + "AA");
        const ReportCell* dd = check.Find(at + "DD");
        if (aa && aa->number && dd && dd->number)
            check.Identity(name, cell, dd->value / 4 - aa->value, dd->half_unit / 4 + aa->half_unit,
                           "dd/4 - aa of a pair on two chromosomes");
    }
    struct Total {
        double value = 0.0, err = 0.0;
        // Turns false as soon as one term is not a number, since the sum of the others would not
        // be the printed total.
        bool complete = true;
    };
    std::map<std::string, Total> totals;  // "<trait>/<mid-parent|better parent>/<general|e<k>>"
    static const std::regex form(R"(([^/]+)/_QTL_heterosis/([^/]+)/(HMP|HBP)\(q(e([0-9]+))?\))");
    for (const auto& [name, cell] : cells) {
        std::smatch m;
        if (!std::regex_match(name, m, form)) continue;
        // Group 5 is the environment's number and is empty for "HMP(q)" and "HBP(q)", which
        // selects the columns D and A instead of DE<k> and AE<k>.
        const std::string trait = m[1], row = m[2], env = m[5];
        const bool better = m[3] == "HBP";
        // the QTL's term: d/2 (- a), by environment de/2 (- ae)
        const std::string effects = trait + "/_1D_effect/" + row + "/";
        const ReportCell* d = check.Find(effects + (env.empty() ? "D" : "DE" + env));
        const ReportCell* a = check.Find(effects + (env.empty() ? "A" : "AE" + env));
        // HMP needs d alone, HBP needs both effects. For d = 0.4321 and a = -1.1943, HBP is
        // 0.21605 + 1.1943 = 1.41035, within the printing errors of a printed 1.4103.
        if (d && d->number && (!better || (a && a->number)))
            check.Identity(name, cell, d->value / 2 - (better ? a->value : 0.0),
                           d->half_unit / 2 + (better ? a->half_unit : 0.0), better ? "d/2 - a" : "d/2");
        // the totals: the general one of the general terms, environment k's of both
        const std::string kind = trait + (better ? "/better parent/" : "/mid-parent/");
        std::vector<std::string> into;
        if (env.empty()) {
            // A general term goes into the general total and into that of each environment for
            // which this QTL has a column, counted from 1 up to the first gap. A term of
            // environment k goes into e<k> alone.
            into.push_back(kind + "general");
            const std::string by_env = trait + "/_QTL_heterosis/" + row + "/" + m[3].str() + "(qe";
            for (int k = 1; cells.count(by_env + std::to_string(k) + ")"); ++k)
                into.push_back(kind + "e" + std::to_string(k));
        } else {
            into.push_back(kind + "e" + env);
        }
        for (const auto& t : into) {
            Total& total = totals[t];
            total.complete = total.complete && cell.number;
            // Sums the printed terms, including those whose own check was skipped for want of an
            // effect. For example 0.2160 + 0.6942 = 0.9102 for mid-parent.
            total.value += cell.value;
            total.err += cell.half_unit;
        }
    }
    for (const auto& [key, total] : totals) {
        const auto slash = key.find('/');
        // Puts the block's name after the trait: "y/mid-parent/general" becomes
        // "y/_heterosis/mid-parent/general".
        const std::string name = key.substr(0, slash) + "/_heterosis" + key.substr(slash);
        const ReportCell* got = check.Find(name);
        if (!got || !total.complete || !got->number || with_pairs.count(key.substr(0, slash))) continue;
        check.Identity(name, *got, total.value, total.err, "the sum over the QTL of \"_QTL_heterosis\"");
    }
}

}  // namespace

std::vector<Rule> EffectRules(const std::string& table, const std::vector<std::string>& ids, Tolerance effect,
                              Tolerance se) {
    // The order matters because the first match decides: the last pattern also covers the id, SE
    // and P columns and would give them the effect's tolerance if it came earlier.
    std::vector<Rule> rules;
    // kBoth on the id columns is what detects a row of the report that the reference lacks; the
    // rules below accept additional report numbers.
    for (const auto& id : ids) rules.push_back({"*/" + table + "/*/" + id, kExact, Match::kBoth});
    rules.push_back({"*/" + table + "/*/SE(*)", se, Match::kReference});
    // Not required, so a reference without P-values passes.
    rules.push_back({"*/" + table + "/*/P(*)", kExact, Match::kReference, false});
    rules.push_back({"*/" + table + "/*", effect, Match::kReference});
    return rules;
}

std::vector<Rule> SnpEstimateRules(Tolerance effect, Tolerance se, Tolerance mean,
                                   const std::vector<std::pair<std::string, std::vector<std::string>>>& tables) {
    // The variance component rules name their cells exactly and do not overlap the tables'
    // patterns, so only the order within each table's rules matters.
    std::vector<Rule> rules{{"*/_variance_components/mean", mean}, {"*/_variance_components/V(e)", kExact}};
    for (const auto& [table, ids] : tables)
        for (const Rule& r : EffectRules(table, ids, effect, se)) rules.push_back(r);
    return rules;
}

std::vector<Rule> IntervalJackknifeRules(int order) {
    std::vector<Rule> rules{{"*/_variance_components/mean", kExact},
                            {"*/_variance_components/V(e)", kExact},
                            {"*/_variance_components/V(P)", kExact}};
    static const char* tables[] = {"_1D_effect", "_2D_effect", "_3D_effect"};
    static const char* loci[] = {"_i", "_j", "_k"};
    // The orders add up: order 2 gives the rules of the first two tables. Values above 3 act like
    // 3, and below 1 just the three variance components remain.
    for (int k = 1; k <= order && k <= 3; ++k) {
        // one locus: "interval", "position"; more: "interval_i", "position_i", ...
        std::vector<std::string> ids;
        // For k = 2 this gives interval_i, position_i, interval_j, position_j.
        for (int l = 0; l < k; ++l)
            for (const char* id : {"interval", "position"}) ids.push_back(id + std::string(k > 1 ? loci[l] : ""));
        for (const Rule& r : EffectRules(tables[k - 1], ids, kExact, kExact)) rules.push_back(r);
    }
    return rules;
}

std::vector<Rule> SnpScanRules(const std::vector<int>& orders, bool plots) {
    // Indexed by the order itself, with an unused entry at 0. The orders passed in must be 1, 2 or
    // 3, as nothing checks them here.
    static const char* peaks[] = {"", "_all_peaks_1D", "_all_peaks_2D", "_all_peaks_3D"};
    static const char* plot[] = {"", "_plot_QTL", "_plot_epistasis", "_plot_triplets"};
    std::vector<Rule> rules;
    for (int k : orders) {
        rules.push_back({std::string("*/") + peaks[k] + "/_critical_value", kExact});
        // kReport because the reference may list more peaks than the report prints; each F that is
        // printed still needs its reference.
        rules.push_back({std::string("*/") + peaks[k] + "/*/F", kSinglePrecision, Match::kReport});
        if (!plots) continue;
        rules.push_back({std::string("*/") + plot[k] + "/_critical_value", kExact});
        // Follows the critical value's rule, which it would otherwise capture and compare with the
        // wider tolerance.
        rules.push_back({std::string("*/") + plot[k] + "/*", kSinglePrecision});
    }
    return rules;
}

Shares SnpShares(int environments) {
    Shares shares;
    for (const char* kind : {"a", "d", "aa", "ad", "da", "dd", "aaa"}) {
        shares.variance[kind] = 1.0;
        // The key "ae" serves both h^2(ae) and h^2(ae2), since ShareOf splits off the number.
        shares.variance[std::string(kind) + "e"] = 1.0;
    }
    // Turns the sum over the environments into their mean: with 2 environments the squared effects
    // are added and halved. The count must not be 0.
    shares.env_sum = 1.0 / environments;
    return shares;
}

ReferenceCheck CheckAgainst(const std::string& reference, const std::string& family, std::vector<Rule> rules,
                            std::optional<Shares> shares) {
    // Captures copies, so the arguments may be temporaries. The reference file itself is read at
    // each call and must still exist then.
    return [=](const std::string& report) {
        std::string failures;
        const ReportCells cells = ReportNumbers(report);
        const auto want = ReadReference(reference, family, failures);
        Checker check(cells, failures);
        CheckRules(cells, want, rules, check);
        if (shares) CheckShares(cells, *shares, check);
        CheckHeterosis(cells, check);
        return failures;
    };
}

void ExpectGolden(const std::string& report, const std::string& golden, const ReferenceCheck& check) {
    // the golden's name: its path under tests/fixtures without ".pre"
    std::string golden_name = golden;
    // 10 is the length of "/fixtures/", and the last occurrence counts:
    // ".../fixtures/interval/x.cpu.pre" ends up as "interval/x.cpu", the form used in
    // KnownFault::golden.
    if (const auto at = golden_name.rfind("/fixtures/"); at != std::string::npos) golden_name.erase(0, at + 10);
    if (golden_name.size() > 4 && golden_name.compare(golden_name.size() - 4, 4, ".pre") == 0)
        golden_name.resize(golden_name.size() - 4);
    // the disagreements a known fault explains are printed; an entry without one fails
    std::string failures, known;
    // Holds addresses of entries, so KnownGoldenFaults() has to return the same vector at each
    // call for the lookup further down to work.
    std::set<const KnownFault*> shown;
    std::istringstream lines(check(report));
    for (std::string line; std::getline(lines, line);) {
        const KnownFault* fault = nullptr;
        // There is no break, so of several matching entries the last one takes the line, and only
        // that one counts as shown.
        for (const KnownFault& f : KnownGoldenFaults())
            if (f.golden == golden_name && NameMatches(f.number, line.substr(0, line.find(": "))) ) fault = &f;
        if (!fault) {
            failures += line + "\n";
            continue;
        }
        shown.insert(fault);
        known += line + " [known fault: " + fault->fault + "]\n";
    }
    if (!known.empty()) std::cout << golden_name << ": disagreements of known faults:\n" << known;
    // EXPECT rather than ASSERT: the stale entries and the golden file are still dealt with after
    // a disagreement.
    EXPECT_EQ(failures, "") << golden_name << ": numbers of the report that disagree with their reference";
    for (const KnownFault& f : KnownGoldenFaults())
        if (f.golden == golden_name && !shown.count(&f))
            ADD_FAILURE() << golden_name << ": " << f.number
                          << " agrees with its reference now: remove its entry from KnownGoldenFaults() (" << f.fault
                          << ")";
    // The variable's presence decides, not its value. Disagreements of known faults are not in
    // failures and so do not prevent rewriting.
    if (std::getenv("KELS_UPDATE_GOLDEN")) {
        // Binary mode writes the report's line ends unchanged.
        if (failures.empty()) std::ofstream(golden, std::ios::binary) << report;
        else
            ADD_FAILURE() << golden << " is not rewritten: its report fails the reference check";
        return;
    }
    // Compares the whole text, so a change of layout fails here even if each number agrees with
    // its reference.
    EXPECT_EQ(report, file_text(golden));
}

bool NameMatches(const std::string& pattern, const std::string& name) {
    // iterative glob with '*' only
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so a '*' in the pattern is a wildcard even where
        // the name has a '*' too. It first matches nothing; star and mark remember where to
        // resume.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left at the end match the empty text; other remaining pattern characters mean that the
    // name was too short.
    return p == pattern.size();
}

}  // namespace support
