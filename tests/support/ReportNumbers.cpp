/*
 * Turns a printed report into a map from cell names to parsed cells. ReportNumbers cuts the text
 * into blocks, each running from a line that starts with "_" to the next blank line, and remembers
 * the trait named last. A Reader takes the blocks in turn, picks a parser by the block's first
 * word and stores cells mostly through Put, which has ParseCell turn a printed word into a value
 * and its rounding error. Order matters: a trait line must come before its blocks, and of several
 * cells with equal names the first keeps the plain name.
 */
#include "support/ReportNumbers.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace support {

namespace {

using Words = std::vector<std::string>;

Words Split(const std::string& line) {
    std::istringstream in(line);
    Words w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// The words of a plot line without its closing ";".
Words PlotWords(const std::string& line) {
    Words w = Split(line);
    // Only a ";" standing as a word of its own is dropped; left in, it would count as one more
    // value.
    if (!w.empty() && w.back() == ";") w.pop_back();
    return w;
}

bool StartsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

class Reader {
public:
    // Keeps a reference, so the map must outlive the Reader. Cells of earlier blocks stay in it,
    // which is how Put notices repeated names.
    explicit Reader(ReportCells& cells) : _cells(cells) {}

    // lines[0] must hold a word, as at(0) throws on an empty list; ReportNumbers ensures this by
    // starting blocks at a "_". A title that no branch matches leaves the map unchanged.
    void Block(const std::string& trait, const std::vector<std::string>& lines) {
        const std::string title = Split(lines[0]).at(0);
        const std::string at = trait + "/" + title + "/";
        if (title == "_variance_components") return VarianceComponents(at, lines);
        if (StartsWith(title, "_all_peaks_")) {
            if (lines.size() < 2) return;
            const Words crit = Split(lines[1]);
            if (crit.size() == 2 && crit[0] == "_critical_value") Put(at + "_critical_value", crit[1]);
            // The header is taken from index 2 even if the line before it held no critical value.
            return Table(at, lines, 2);
        }
        if (title == "_plot_QTL") return PlotQtl(at, lines);
        if (title == "_plot_interval") return PlotInterval(at, lines);
        if (title == "_plot_epistasis") return PlotEpistasis(at, lines);
        for (const char* table : {"_1D_effect", "_1D_heritability", "_QTL_heritability", "_2D_effect",
                                  "_2D_heritability", "_3D_effects", "_3D_effect", "_3D_heritability", "_heterosis",
                                  "_QTL_heterosis", "_epistasis_heterosis", "_genotype_value", "_superior_genotype"})
            if (title == table) return Table(at, lines, 1);
    }

    // The block after "_F_plot_for_R": critical values, chromosome marks, marker and
    // scan positions, trait names, one F row per trait.
    void FPlotForR(const std::vector<std::string>& lines) {
        if (lines.size() < 6) return;
        const Words crit = Split(lines[1]), pos = Split(lines[4]), traits = Split(lines[5]);
        for (std::size_t t = 0; t < traits.size() && 6 + t < lines.size(); ++t) {
            const std::string at = traits[t] + "/_F_plot_for_R/";
            if (t < crit.size()) Put(at + "_critical_value", crit[t]);
            const Words F = Split(lines[6 + t]);
            for (std::size_t k = 0; k < F.size() && k < pos.size(); ++k) Put(at + pos[k], F[k]);
        }
    }

    // Never overwrites: if "y/_plot_QTL/3@0" is taken, the next cell of that name becomes
    // "y/_plot_QTL/3@0#2", then "#3". The suffix therefore depends on the order of the calls.
    void Put(const std::string& key, const std::string& text) {
        std::string name = key;
        for (int n = 2; _cells.count(name); ++n) name = key + "#" + std::to_string(n);
        _cells[name] = ParseCell(text);
    }

private:
    void VarianceComponents(const std::string& at, const std::vector<std::string>& lines) {
        const std::string& head = lines[0];
        for (const auto& [label, name] : {std::pair<std::string, std::string>{"population mean:", "mean"},
                                          {"phenotypic variance:", "V(P)"},
                                          {"Total Heritability:", "Total"}}) {
            // The labelled values stand in the title line itself; the first word after a label is
            // its value, and an absent label adds no cell.
            const auto p = head.find(label);
            if (p == std::string::npos) continue;
            const Words w = Split(head.substr(p + label.size()));
            if (!w.empty()) Put(at + name, w[0]);
        }
        // Below the title, lines go in pairs, names over values; a last line without a partner is
        // left out. A name already stored is passed over, not numbered, so V(P) from the title
        // line wins over one in these rows.
        for (std::size_t r = 1; r + 1 < lines.size(); r += 2) {
            const Words names = Split(lines[r]), values = Split(lines[r + 1]);
            for (std::size_t k = 0; k < names.size() && k < values.size(); ++k)
                if (!_cells.count(at + names[k])) Put(at + names[k], values[k]);
        }
        const auto vp = _cells.find(at + "V(P)"), ratio = _cells.find(at + "V(e)/V(P)");
        if (vp != _cells.end() && ratio != _cells.end() && vp->second.number && ratio->second.number) {
            const ReportCell &a = vp->second, &b = ratio->second;
            ReportCell ve;
            ve.number = true;
            ve.value = a.value * b.value;
            // First-order error of a product, leaving out the tiny product of both errors. With
            // V(P) 12.5 (half unit 0.05) and a ratio of 0.40 (0.005), the value is 5 and the error
            // 12.5 * 0.005 + 0.40 * 0.05 = 0.0825.
            ve.half_unit = std::abs(a.value) * b.half_unit + std::abs(b.value) * a.half_unit;
            std::ostringstream text;
            text << ve.value;
            ve.text = text.str();
            // Assigned directly, not through Put, to keep the error computed above; ParseCell
            // would derive another from the text's digits. A V(e) read from the rows is replaced.
            _cells[at + "V(e)"] = ve;
        }
    }

    // A table from lines[first]: its header, then one row per line. Locus columns
    // (QTL, QTL_i, SNP_i, ...) make the row's label; without them the words before the
    // values do. A header without the F column of the pair and triplet peak lists gets it.
    void Table(const std::string& at, const std::vector<std::string>& lines, std::size_t first) {
        if (lines.size() <= first) return;
        Words head = Split(lines[first]);
        std::vector<bool> locus(head.size());
        bool loci = false;
        for (std::size_t k = 0; k < head.size(); ++k) {
            locus[k] = head[k] == "QTL" || StartsWith(head[k], "QTL_") || StartsWith(head[k], "SNP_");
            loci = loci || locus[k];
        }
        // column names: a standard error or P-value column after its effect
        Words names(head.size());
        std::string effect;
        // effect holds the last header that is neither SE nor P-Value, so "A SE P-Value D SE"
        // becomes A, SE(A), P(A), D, SE(D).
        for (std::size_t k = 0; k < head.size(); ++k) {
            if (head[k] == "SE") names[k] = "SE(" + effect + ")";
            else if (head[k] == "P-Value") names[k] = "P(" + effect + ")";
            else names[k] = effect = head[k];
        }
        for (std::size_t r = first + 1; r < lines.size(); ++r) {
            Words row = Split(lines[r]);
            if (row.empty()) continue;
            std::string label;
            std::size_t from = 0;  // the row's first cell of a named column
            // Copied for each row, because the code below may add or remove a column for this row
            // alone; cols and is_locus must stay equally long.
            Words cols = names;
            std::vector<bool> is_locus = locus;
            if (loci) {
                if (row.size() == cols.size() + 1) {
                    cols.push_back("F");
                    is_locus.push_back(false);
                }
                for (std::size_t k = 0; k < row.size() && k < cols.size(); ++k)
                    if (is_locus[k]) label += (label.empty() ? "" : "x") + row[k];
            } else {
                // the label fills the words the header's first cell stands for
                const std::size_t values = cols.size() - 1;
                // A row needs at least one word beyond its values to have a label; this also keeps
                // the unsigned subtraction below from wrapping. With a header of three words,
                // "better parent 1.5 0.2" has 4 - 2 = 2 label words, "better parent".
                if (row.size() <= values) continue;
                const std::size_t words = row.size() - values;
                for (std::size_t k = 0; k < words; ++k) label += (k ? " " : "") + row[k];
                from = words;
                cols.erase(cols.begin());
                is_locus.assign(cols.size(), false);
                row.erase(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(from));
            }
            std::string row_at = at + label + "/";
            // The last column stands for the whole row here, so a second row "1-3" goes under
            // "1-3#2/" as a unit. If the earlier row was too short to fill that column, Put
            // numbers the repeated cells one by one.
            for (int n = 2; _cells.count(row_at + cols.back()); ++n)
                row_at = at + label + "#" + std::to_string(n) + "/";
            for (std::size_t k = 0; k < row.size() && k < cols.size(); ++k)
                if (!is_locus[k]) Put(row_at + cols[k], row[k]);
        }
    }

    // A line "_<name> ..." of a plot block, without its name and ";".
    static Words PlotList(const std::vector<std::string>& lines, const std::string& name) {
        for (const auto& line : lines)
            if (StartsWith(line, name + " ")) {
                Words w = PlotWords(line);
                w.erase(w.begin());
                return w;
            }
        return {};
    }

    // The lines of a plot block after its named lines: the F values.
    static std::vector<Words> PlotRows(const std::vector<std::string>& lines) {
        std::vector<Words> rows;
        for (std::size_t r = 1; r < lines.size(); ++r)
            if (!StartsWith(lines[r], "_")) rows.push_back(PlotWords(lines[r]));
        return rows;
    }

    void Critical(const std::string& key, const std::vector<std::string>& lines) {
        const Words crit = PlotList(lines, "_critical_value");
        if (!crit.empty()) Put(key, crit[0]);
    }

    void PlotQtl(const std::string& at, const std::vector<std::string>& lines) {
        Critical(at + "_critical_value", lines);
        const Words iv = PlotList(lines, "_interval"), dist = PlotList(lines, "_distance");
        const auto rows = PlotRows(lines);
        if (rows.empty()) return;
        // Values, intervals and distances run in parallel, and reading stops at the shortest of
        // them.
        for (std::size_t k = 0; k < rows[0].size() && k < iv.size() && k < dist.size(); ++k)
            Put(at + iv[k] + "@" + dist[k], rows[0][k]);
    }

    void PlotInterval(const std::string& at, const std::vector<std::string>& lines) {
        Critical(at + "_critical_value", lines);
        const Words iv = PlotList(lines, "_interval");
        const auto rows = PlotRows(lines);
        if (rows.empty()) return;
        for (std::size_t k = 0; k < rows[0].size() && k < iv.size(); ++k) Put(at + iv[k], rows[0][k]);
    }

    // Pairs: one row per entry of _interval_y, one column per entry of _interval_x,
    // the cells of x after y; triplets (named _plot_triplets): rows "i j k F".
    void PlotEpistasis(const std::string& at, const std::vector<std::string>& lines) {
        const Words x = PlotList(lines, "_interval_x"), y = PlotList(lines, "_interval_y");
        const auto rows = PlotRows(lines);
        // An "_interval_z" line is what tells triplets from pairs, as both come under the same
        // title. rfind replaces the last "_plot_epistasis/" in the prefix, so a trait name holding
        // the same text stays whole.
        if (!PlotList(lines, "_interval_z").empty()) {
            const std::string triplets = at.substr(0, at.rfind("_plot_epistasis/")) + "_plot_triplets/";
            Critical(triplets + "_critical_value", lines);
            for (const Words& r : rows)
                if (r.size() == 4) Put(triplets + r[0] + "x" + r[1] + "x" + r[2], r[3]);
            return;
        }
        Critical(at + "_critical_value", lines);
        for (std::size_t i = 0; i < rows.size() && i < y.size(); ++i)
            for (std::size_t j = 0; j < rows[i].size() && j < x.size(); ++j)
                if (std::atof(x[j].c_str()) > std::atof(y[i].c_str())) Put(at + y[i] + "x" + x[j], rows[i][j]);
    }

    ReportCells& _cells;
};

}  // namespace

ReportCell ParseCell(const std::string& text) {
    ReportCell c;
    c.text = text;
    // For empty text strtod stops where the text ends, so the test below would take it for a
    // number.
    if (text.empty()) return c;
    char* end = nullptr;
    c.value = std::strtod(text.c_str(), &end);
    // The whole word must be consumed. For "12abc" value is already 12 here, so callers must look
    // at number before they use value.
    if (end != text.c_str() + text.size()) return c;
    c.number = true;
    const auto e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    const auto dot = mantissa.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    // The last digit's place is the exponent less the decimals: "12.30" gives 0.005, "150" gives
    // 0.5, and "1.25e-3" gives 0.5 * 10^(-3 - 2) = 0.000005.
    c.half_unit = 0.5 * std::pow(10.0, exponent - decimals);
    return c;
}

ReportCells ReportNumbers(const std::string& report) {
    ReportCells cells;
    Reader reader(cells);
    std::vector<std::string> lines;
    {
        std::istringstream in(report);
        for (std::string line; std::getline(in, line);) {
            // With a "\r" left on, an empty line would not count as blank and the exact match of
            // "_F_plot_for_R" would fail.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    std::string trait;
    for (std::size_t i = 0; i < lines.size();) {
        // Stays bound to the block's first line while i moves on below, so the tests after the
        // loop still see the title.
        const std::string& line = lines[i];
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        if (blank || line[0] != '_') {
            ++i;
            continue;
        }
        std::vector<std::string> block;
        for (; i < lines.size() && lines[i].find_first_not_of(" \t") != std::string::npos; ++i)
            block.push_back(lines[i]);
        if (StartsWith(line, "_trait ")) {
            // The name is the line's last word. Lines that follow without a blank line between
            // belong to this block and are skipped with it.
            trait = Split(line).back();
            continue;
        }
        // Ends the last trait's part, so later blocks are not filed under it. The F plot is still
        // read, as it names its traits itself.
        if (StartsWith(line, "_Configuration_setting_in_computation")) trait.clear();
        if (line == "_F_plot_for_R") reader.FPlotForR(block);
        else if (!trait.empty()) reader.Block(trait, block);
    }
    return cells;
}

}  // namespace support
