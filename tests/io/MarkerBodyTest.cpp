#include "io/MarkerBody.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <utility>

#include "support/CaseName.h"
#include "support/ErrorText.h"
#include "support/TextFile.h"
#include "support/ThreadCount.h"

namespace {

// The table's rows: one text per marker, a symbol per individual.
std::vector<std::string> Rows(const MarkerTable& t) {
    std::vector<std::string> rows;
    for (std::size_t k = 0; k < t.mk_names.size() && !t.symbols.empty(); ++k) rows.emplace_back(t.row(k));
    return rows;
}

}  // namespace

TEST(MarkerBody, IndividualsAsColumns) {
    std::istringstream in("#mk i1 I2 i3;\nm1 A B H;\nmk2 AB . B\n;\n*MarkerEnd*;");
    const auto t = read_marker_body(in, 3, 2, MarkerBodyFile::data_file, {"b.txt"});
    // Every name as written (the population upper-cases the records' first tokens).
    EXPECT_EQ(t.ind_names, (std::vector<std::string>{"i1", "I2", "i3"}));
    EXPECT_EQ(t.mk_names, (std::vector<std::string>{"m1", "mk2"}));
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"ABH", "A.B"}));          // "AB" reads as A
}

TEST(MarkerBody, MarkersAsColumnsInAGenotypeFile) {
    std::istringstream in("Ind m1 m2\r\n\r\ni1 A B\r\ni2 H .\r\n");
    const auto t = read_marker_body(in, 2, 2, MarkerBodyFile::genotype_file, {"b.txt"});
    EXPECT_EQ(t.mk_names, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(t.ind_names, (std::vector<std::string>{"i1", "i2"}));
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"AH", "B."}));
}

struct BodyErrorCase {
    std::string body;
    MarkerBodyFile file;
    std::string message;
    friend void PrintTo(const BodyErrorCase& c, std::ostream* os) { *os << c.message; }
};
class MarkerBodyErrors : public ::testing::TestWithParam<BodyErrorCase> {};
TEST_P(MarkerBodyErrors, ThrowsTheMessage) {
    std::istringstream in(GetParam().body);
    // 2 individuals, 2 markers
    EXPECT_EQ(error_text([&] { read_marker_body(in, 2, 2, GetParam().file, {"b.txt"}); }), GetParam().message);
}
constexpr auto D = MarkerBodyFile::data_file;
constexpr auto G = MarkerBodyFile::genotype_file;
INSTANTIATE_TEST_SUITE_P(
    Messages, MarkerBodyErrors,
    ::testing::Values(
        BodyErrorCase{"#MK i1;*MarkerEnd*;", D, "1 indiviudal name(s) absent in data file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"#MK i1\n", G, "1 indiviudal name(s) absent in genotype file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"#MK i1 i2 i3;", D,
                      "Please check the data file again: 1. Whether too many individual names are specified in data "
                      "file?\n 2. Have you terminated each marker data line with a \";\"? (file \"b.txt\", line 1, token "
                      "\"i3\")"},
        BodyErrorCase{"x m1;", D, "1 marker name(s) absent in data file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"x m1 m2 m3;", D,
                      "Please check the data file again: 1. Whether too many marker names are specified in data "
                      "file?\n 2. Have you terminated each marker data line with a \";\"?  (file \"b.txt\", line 1, token "
                      "\"m3\")"},
        BodyErrorCase{"#MK a b; m1 A B; m2 A B; m3 A B;", D, "Too many marker data lines specified in data file! (file \"b.txt\", line 1, token \"m3\")"},
        BodyErrorCase{"#MK a b; m1 A;", D, "1 marker data point(s) of marker \"m1\" absent in data file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"#MK a b; m1 A B A;", D, "Too many marker data points of marker \"m1\" absent in data file! (file \"b.txt\", line 1, token \"A\")"},
        BodyErrorCase{"x m1 m2; a A B; b A B; c A B;", D,
                      "Too many marker genotype data lines specified in data file! (file \"b.txt\", line 1, token \"c\")"},
        BodyErrorCase{"x m1 m2; a A B; b A;", D, "1 marker data of the 2th ind. absent in data file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"x m1 m2; a A B B;", D, "Too many marker data of ind. a specified in data file! (file \"b.txt\", line 1, token \"B\")"},
        BodyErrorCase{"#MK a b; m1 A B;", D, "Can not find the key word \"*MarkerEnd*\" in data file! (file \"b.txt\")"},
        BodyErrorCase{"#MK a b; m1 A B; *markerend*;", D, "1 line(s) marker data absent in data file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"#MK a b\nm1 A B\n", G, "1 line(s) marker data absent in genotype file! (file \"b.txt\")"},
        BodyErrorCase{"x m1 m2; a A B; *MarkerEnd*", D, "1 line(s) of marker data absent in data file! (file \"b.txt\", line 1)"},
        // An empty genotype file; a genotype file is called by its own name.
        BodyErrorCase{"", G, "3 line(s) of marker data absent in genotype file! (file \"b.txt\")"},
        BodyErrorCase{"#MK a b; m1 A B; m2 A B\n m3 A B; *MarkerEnd*;", D,
                      "Too many marker data points of marker \"m2\" absent in data file! (file \"b.txt\", line 2, token \"m3\")"},  // a lost ';'
        // A name given twice is refused, naming both lines (names compare without regard to case).
        BodyErrorCase{"#MK a b;\nm1 A B;\n\nM1 B B;\n*MarkerEnd*;", D,
                      "Marker \"M1\" is specified more than once in data file! (file \"b.txt\", lines 2 and 4, token "
                      "\"M1\")"},
        BodyErrorCase{"x m1 m1\ni1 A B\n", G,
                      "Marker \"m1\" is specified more than once in genotype file! (file \"b.txt\", line 1, token \"m1\")"},
        BodyErrorCase{"x m1 m2\n\ni1 A B\ni1 A B\n", G,
                      "Individual \"i1\" is specified more than once in genotype file! (file \"b.txt\", lines 3 and 4, "
                      "token \"i1\")"},
        BodyErrorCase{"#Mk a A;", D,
                      "Individual \"A\" is specified more than once in data file! (file \"b.txt\", line 1, token \"A\")"},
        BodyErrorCase{"\n#Mk b\n\n B;", D,
                      "Individual \"B\" is specified more than once in data file! (file \"b.txt\", lines 2 and 4, token "
                      "\"B\")"},
        // The first fault in file order: a repeated name before a short record, a short
        // record before a repeated name.
        BodyErrorCase{"#MK a b;\nm7 A B;\nM7 A B;\nm3 A;\n*MarkerEnd*;", D,
                      "Marker \"M7\" is specified more than once in data file! (file \"b.txt\", lines 2 and 3, token "
                      "\"M7\")"},
        BodyErrorCase{"#MK a b;\nm1 A B;\nm2 A;\nm1 A B;\n*MarkerEnd*;", D,
                      "1 marker data point(s) of marker \"m2\" absent in data file! (file \"b.txt\", line 3)"},
        // A name of 1000 characters is shown cut to 60.
        BodyErrorCase{"#MK a b; " + std::string(1000, 'N') + " A;", D,
                      "1 marker data point(s) of marker \"" + std::string(60, 'N') +
                          "...\" absent in data file! (file \"b.txt\", line 1)"}),
    support::ByMessage());

namespace {

// All that a read gives: the first fault's message, else the names, rows and lines.
std::string Outcome(std::istream& in, int inds, int mks, MarkerBodyFile file, const MarkerBodySource& source) {
    MarkerTable t;
    std::string all = error_text([&] { t = read_marker_body(in, inds, mks, file, source); });
    std::vector<std::string> rows = all.empty() ? Rows(t) : std::vector<std::string>{};
    for (const auto* names : {&t.mk_names, &t.ind_names, &rows})
        for (const auto& s : *names) all += "|" + s;
    for (const auto* lines : {&t.mk_lines, &t.ind_lines})
        for (std::size_t l : *lines) all += "|" + std::to_string(l);
    for (std::size_t u : t.unknown) all += "|" + std::to_string(u);
    return all;
}

// The outcome of the body read at each window size on one and on three threads (these
// waiting for the parts before theirs to be counted, or counting them at once), from a
// stream held in memory and from a file read at its offsets (the body after a header,
// as in a data file) must be that of one read of the whole stream on one thread.
void ExpectEveryReadAlike(const std::string& body, int inds, int mks, MarkerBodyFile file,
                          const std::vector<std::size_t>& windows, const std::array<bool, 256>* symbols = nullptr) {
    const std::string head = "_Genotypes 3\n*MarkerBegin*";
    const TextFile text("marker_body.txt", head + body);
    const auto read = [&](bool from_file, std::size_t window, std::size_t count_wait = 1024) {
        MarkerBodySource source{from_file ? text.path() : "b.txt", 4, window, count_wait};
        source.symbols = symbols;
        std::string outcome;
        if (from_file) {
            std::ifstream in(text.path(), std::ios::binary);
            in.seekg(static_cast<std::streamoff>(head.size()));
            outcome = Outcome(in, inds, mks, file, source);
        } else {
            std::istringstream in(body);
            outcome = Outcome(in, inds, mks, file, source);
        }
        // The file's messages name it; the stream's "b.txt".
        for (std::size_t at; from_file && (at = outcome.find(text.path())) != std::string::npos;)
            outcome.replace(at, text.path().size(), "b.txt");
        return outcome;
    };
    std::string whole;
    {
        support::ThreadCount one(1);
        whole = read(false, std::size_t{1} << 20);
    }
    for (int threads : {1, 3}) {
        support::ThreadCount set(threads);
        for (std::size_t window : windows)
            for (bool from_file : {false, true})
                for (std::size_t count_wait : {std::size_t{1024}, std::size_t{0}})
                    EXPECT_EQ(read(from_file, window, count_wait), whole)
                        << threads << " threads, window " << window << (from_file ? ", from a file" : ", from a stream")
                        << (count_wait == 0 ? ", counting the parts before at once" : "");
    }
}

std::vector<std::size_t> EveryWindowUpTo(std::size_t most) {
    std::vector<std::size_t> windows;
    for (std::size_t w = 1; w <= most; ++w) windows.push_back(w);
    return windows;
}

}  // namespace

// The text is read a window at a time and cut into parts parsed on all threads:
// wherever windows and parts end, the table and the first fault are those of one pass
// through the text.
TEST(MarkerBody, AnyWindowAndThreadCountReadsTheSameBody) {
    const std::pair<std::string, MarkerBodyFile> cases[] = {
        {"#MK i1 i2 i3;\n\nm1 A B\n H;\nmk2 AB . B\n;\r\nm3 B B B;*MarkerEnd*;\nx A;", D},
        {"Ind m1 m2 m3\r\n\r\ni1 A B H\r\ni2 H . A\ni3 B B B", G},      // CRLF, no final line end
        {"#MK i1 i2 i3\nm1 A B H\n\n  \nm2 A B H\nm3 A A A\n\n", G},  // blank lines
        {"#MK i1 i2 i3\nm1 A B H\nm2 A B\nm3 A A A\n", G},               // a count fault
        {"#MK i1 i2 i3;\nm1 A B H;\n m2\nA B H;\nM1 A A A;*MarkerEnd*;", D},  // a name twice
        {"#MK i1 i2 i3;\nm1 A B H;\nm2 A B H;\nm3 A A A;\n*markerEND*\n;m4 A;", D},
        {"#MK i1 i2 i3;\nm1 A B H;\nm2 A B H;\nm3 A A A;\n*MarkerEnds*;", D},  // no end word
        {"#MK i1 i2 i3;\nm1 A B H;\nm2 A B H;\nm3 A A A;m4 A B H;*MarkerEnd*;", D},
        {"\n\n;#MK i1 i2 i3;\n;*MarkerEnd*;", D},
        {"\n\n  \n", G},
    };
    for (const auto& [body, file] : cases) {
        SCOPED_TRACE(body);
        ExpectEveryReadAlike(body, 3, 3, file, EveryWindowUpTo(body.size() + 1));
    }
}

// A body large enough for many parts and windows: both layouts give the same rows
// (markers as columns transposed into the rows), and a fault wherever it stands is
// found first.
TEST(MarkerBody, BothLayoutsGiveTheSameRows) {
    const int inds = 300, mks = 500;
    std::vector<std::string> rows(mks, std::string(inds, 'A'));
    unsigned state = 12345;
    for (auto& r : rows)
        for (char& c : r) {
            state = state * 1103515245u + 12345u;
            c = "ABH."[(state >> 16) % 4];
        }
    // Markers: "m<k> g g g ...", individuals: "i<i> g g ..." (with a longer token or a
    // tab here and there).
    std::vector<std::string> by_marker = {"#MK"}, by_ind = {"Ind"};
    for (int i = 0; i < inds; ++i) by_marker[0] += " i" + std::to_string(i);
    for (int k = 0; k < mks; ++k) by_ind[0] += " m" + std::to_string(k);
    for (int k = 0; k < mks; ++k) {
        by_marker.push_back("m" + std::to_string(k));
        for (int i = 0; i < inds; ++i) by_marker.back() += (i % 97 == 5 ? "\t" : " ") + std::string(1, rows[k][i]) + (i % 89 == 3 ? "x" : "");
    }
    for (int i = 0; i < inds; ++i) {
        by_ind.push_back("i" + std::to_string(i));
        for (int k = 0; k < mks; ++k) by_ind.back() += std::string(" ") + rows[k][i];
    }
    const auto text = [](const std::vector<std::string>& lines) {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    };
    // With "." no symbol of the source, each row's first "." is noted (whether the
    // source's symbols are few or many).
    std::vector<std::size_t> unknown;
    for (const auto& r : rows) unknown.push_back(std::min(r.find('.'), r.size()));
    std::array<bool, 256> symbols{}, more{}, many{};
    for (unsigned char c : std::string("ABH")) symbols[c] = true;
    for (unsigned char c : std::string("ABHCDEF")) more[c] = true;
    for (unsigned char c : std::string("ABHCDEFGIJK")) many[c] = true;
    const std::vector<std::size_t> windows = {1000, 4096, std::size_t{1} << 16};
    for (const auto* lines : {&by_marker, &by_ind}) {
        const bool markers = lines == &by_marker;
        SCOPED_TRACE(markers ? "by marker" : "by individual");
        for (int threads : {1, 4}) {
            support::ThreadCount set(threads);
            for (std::size_t window : windows)
                for (const auto* known : {&symbols, &more, &many}) {
                    std::istringstream in(text(*lines));
                    MarkerBodySource source{"b.txt", 1, window};
                    source.symbols = known;
                    const auto t = read_marker_body(in, inds, mks, MarkerBodyFile::genotype_file, source);
                    EXPECT_EQ(Rows(t), rows) << threads << " threads, window " << window;
                    EXPECT_EQ(t.unknown, unknown) << threads << " threads, window " << window;
                }
        }
        ExpectEveryReadAlike(text(*lines), inds, mks, MarkerBodyFile::genotype_file, windows, &symbols);
        // A record short of a token at the start, in the middle, at the end, and before a
        // later fault: the first in file order is reported, wherever the parts end.
        const std::size_t records = lines->size() - 1;
        for (std::size_t r : {std::size_t{1}, records / 3, records / 2 + 1, records}) {
            std::vector<std::string> faulty = *lines;
            faulty[r].erase(faulty[r].rfind(' '));
            if (r + 7 <= records) faulty[r + 7] += " A";
            const std::string name = (markers ? "m" : "i") + std::to_string(r - 1);
            const std::string expected =
                markers ? "1 marker data point(s) of marker \"" + name + "\" absent in genotype file! (file \"b.txt\", line " +
                              std::to_string(r + 1) + ")"
                        : "1 marker data of the " + std::to_string(r) + "th ind. absent in genotype file! (file \"b.txt\", line " +
                              std::to_string(r + 1) + ")";
            for (int threads : {1, 4}) {
                support::ThreadCount set(threads);
                for (std::size_t window : windows) {
                    std::istringstream in(text(faulty));
                    EXPECT_EQ(error_text([&] {
                                  read_marker_body(in, inds, mks, MarkerBodyFile::genotype_file, {"b.txt", 1, window});
                              }),
                              expected)
                        << threads << " threads, window " << window;
                }
            }
        }
    }
}

// Many names: the repeated one (in another case) is found wherever it stands.
TEST(MarkerBody, RepeatedNameAmongMany) {
    const int mks = 10001;
    std::string body = "Ind";
    for (int k = 0; k < mks - 1; ++k) body += " m" + std::to_string(k);
    body += " M5000\n";
    std::istringstream in(body);
    EXPECT_EQ(error_text([&] { read_marker_body(in, 1, mks, MarkerBodyFile::genotype_file, {"b.txt"}); }),
              "Marker \"M5000\" is specified more than once in genotype file! (file \"b.txt\", line 1, token \"M5000\")");
}
