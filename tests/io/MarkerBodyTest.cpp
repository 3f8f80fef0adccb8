#include "io/MarkerBody.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "support/CaseName.h"
#include "support/ErrorText.h"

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
    EXPECT_EQ(t.ind_names, (std::vector<std::string>{"i1", "I2", "i3"}));  // as written
    EXPECT_EQ(t.mk_names, (std::vector<std::string>{"M1", "MK2"}));        // first tokens: upper-cased
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"ABH", "A.B"}));          // "AB" reads as A
}

TEST(MarkerBody, MarkersAsColumnsInAGenotypeFile) {
    std::istringstream in("Ind m1 m2\r\n\r\ni1 A B\r\ni2 H .\r\n");
    const auto t = read_marker_body(in, 2, 2, MarkerBodyFile::genotype_file, {"b.txt"});
    EXPECT_EQ(t.mk_names, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(t.ind_names, (std::vector<std::string>{"I1", "I2"}));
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
        BodyErrorCase{"#MK a b; m1 A B; m2 A B; m3 A B;", D, "Too many marker data lines specified in data file! (file \"b.txt\", line 1, token \"M3\")"},
        BodyErrorCase{"#MK a b; m1 A;", D, "1 marker data point(s) of marker \"M1\" absent in data file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"#MK a b; m1 A B A;", D, "Too many marker data points of marker \"M1\" absent in data file! (file \"b.txt\", line 1, token \"A\")"},
        BodyErrorCase{"x m1 m2; a A B; b A B; c A B;", D,
                      "Too many marker genotype data lines specified in data file! (file \"b.txt\", line 1, token \"C\")"},
        BodyErrorCase{"x m1 m2; a A B; b A;", D, "1 marker data of the 2th ind. absent in data file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"x m1 m2; a A B B;", D, "Too many marker data of ind. A specified in data file! (file \"b.txt\", line 1, token \"B\")"},
        BodyErrorCase{"#MK a b; m1 A B;", D, "Can not find the key word \"*MarkerEnd*\" in data file! (file \"b.txt\")"},
        BodyErrorCase{"#MK a b; m1 A B; *markerend*;", D, "1 line(s) marker data absent in data file! (file \"b.txt\", line 1)"},
        BodyErrorCase{"#MK a b\nm1 A B\n", G, "1 line(s) marker data absent in genotype file! (file \"b.txt\")"},
        BodyErrorCase{"x m1 m2; a A B; *MarkerEnd*", D, "1 line(s) of marker data absent in data file! (file \"b.txt\", line 1)"},
        // An empty genotype file; a genotype file is called by its own name.
        BodyErrorCase{"", G, "3 line(s) of marker data absent in genotype file! (file \"b.txt\")"},
        BodyErrorCase{"#MK a b; m1 A B; m2 A B\n m3 A B; *MarkerEnd*;", D,
                      "Too many marker data points of marker \"M2\" absent in data file! (file \"b.txt\", line 2, token \"m3\")"},  // a lost ';'
        // A name given twice is refused, naming both lines (names compare without regard to case).
        BodyErrorCase{"#MK a b;\nm1 A B;\n\nM1 B B;\n*MarkerEnd*;", D,
                      "Marker \"M1\" is specified more than once in data file! (file \"b.txt\", lines 2 and 4, token "
                      "\"M1\")"},
        BodyErrorCase{"x m1 m1\ni1 A B\n", G,
                      "Marker \"m1\" is specified more than once in genotype file! (file \"b.txt\", line 1, token \"m1\")"},
        BodyErrorCase{"x m1 m2\n\ni1 A B\ni1 A B\n", G,
                      "Individual \"I1\" is specified more than once in genotype file! (file \"b.txt\", lines 3 and 4, "
                      "token \"I1\")"},
        BodyErrorCase{"#Mk a A;", D,
                      "Individual \"A\" is specified more than once in data file! (file \"b.txt\", line 1, token \"A\")"},
        // The first fault in file order: a repeated name before a short record, a short
        // record before a repeated name.
        BodyErrorCase{"#MK a b;\nm7 A B;\nM7 A B;\nm3 A;\n*MarkerEnd*;", D,
                      "Marker \"M7\" is specified more than once in data file! (file \"b.txt\", lines 2 and 3, token "
                      "\"M7\")"},
        BodyErrorCase{"#MK a b;\nm1 A B;\nm2 A;\nm1 A B;\n*MarkerEnd*;", D,
                      "1 marker data point(s) of marker \"M2\" absent in data file! (file \"b.txt\", line 3)"},
        // A name of 1000 characters is shown cut to 60.
        BodyErrorCase{"#MK a b; " + std::string(1000, 'N') + " A;", D,
                      "1 marker data point(s) of marker \"" + std::string(60, 'N') +
                          "...\" absent in data file! (file \"b.txt\", line 1)"}),
    support::ByMessage());

// The body is read in chunks whose records are parsed on all threads: wherever a chunk
// ends, the table and the first fault are those of one pass through the text.
TEST(MarkerBody, AnyChunkSizeReadsTheSameBody) {
    struct Case {
        std::string body;
        MarkerBodyFile file;
    };
    const Case cases[] = {
        {"#MK i1 i2 i3;\n\nm1 A B\n H;\nmk2 AB . B\n;\r\nm3 B B B;*MarkerEnd*;\nx A;", D},
        {"Ind m1 m2 m3\r\n\r\ni1 A B H\r\ni2 H . A\ni3 B B B", G},
        {"#MK i1 i2 i3\nm1 A B H\nm2 A B\nm3 A A A\n", G},           // a count fault
        {"#MK i1 i2 i3;\nm1 A B H;\n m2\nA B H;\nM1 A A A;*MarkerEnd*;", D},  // a name twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto read = [&](std::size_t chunk) {
            std::istringstream in(c.body);
            MarkerTable t;
            const std::string message =
                error_text([&] { t = read_marker_body(in, 3, 3, c.file, {"b.txt", 4, chunk}); });
            std::string all = message;
            std::vector<std::string> rows = message.empty() ? Rows(t) : std::vector<std::string>{};
            for (const auto* names : {&t.mk_names, &t.ind_names, &rows})
                for (const auto& s : *names) all += "|" + s;
            for (const auto* lines : {&t.mk_lines, &t.ind_lines})
                for (std::size_t l : *lines) all += "|" + std::to_string(l);
            return all;
        };
        const std::string whole = read(1 << 20);
        for (std::size_t chunk = 1; chunk <= c.body.size() + 1; ++chunk) EXPECT_EQ(read(chunk), whole) << chunk;
    }
}

// A body large enough for its records to be parsed and placed on all threads gives the
// same rows in both layouts, whatever the chunk size.
TEST(MarkerBody, BothLayoutsGiveTheSameRows) {
    const int inds = 300, mks = 500;
    std::vector<std::string> rows(mks, std::string(inds, 'A'));
    unsigned state = 12345;
    for (auto& r : rows)
        for (char& c : r) {
            state = state * 1103515245u + 12345u;
            c = "ABH."[(state >> 16) % 4];
        }
    std::string by_marker = "#MK", by_ind = "Ind";
    for (int i = 0; i < inds; ++i) by_marker += " i" + std::to_string(i);
    for (int k = 0; k < mks; ++k) by_ind += " m" + std::to_string(k);
    for (int k = 0; k < mks; ++k) {
        by_marker += "\nm" + std::to_string(k);
        for (char c : rows[k]) by_marker += std::string(" ") + c;
    }
    for (int i = 0; i < inds; ++i) {
        by_ind += "\ni" + std::to_string(i);
        for (int k = 0; k < mks; ++k) by_ind += std::string(" ") + rows[k][i];
    }
    // With "." no symbol of the source, each row's first "." is noted.
    std::array<bool, 256> symbols{};
    for (unsigned char c : {'A', 'B', 'H'}) symbols[c] = true;
    std::vector<std::size_t> unknown;
    for (const auto& r : rows) unknown.push_back(std::min(r.find('.'), r.size()));
    for (std::size_t chunk : {std::size_t{1} << 16, std::size_t{1} << 23}) {
        for (const std::string* body : {&by_marker, &by_ind}) {
            std::istringstream in(*body + "\n");
            MarkerBodySource source{"b.txt", 1, chunk};
            source.symbols = &symbols;
            const auto t = read_marker_body(in, inds, mks, MarkerBodyFile::genotype_file, source);
            EXPECT_EQ(Rows(t), rows) << chunk << (body == &by_ind ? " by individual" : " by marker");
            EXPECT_EQ(t.unknown, unknown) << chunk << (body == &by_ind ? " by individual" : " by marker");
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
