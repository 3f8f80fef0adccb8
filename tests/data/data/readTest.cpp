/*
 * Feeds data, phenotype and genotype files to TestData and checks either the values stored or the
 * exact error text, with its line and token. The usual path is a ReadScope for the algorithm (0
 * marker intervals, 1 SNP), set_run_settings, an optional read_map, then read_data, or
 * read_phenotype_file followed by read_genotype_file. Most error cases build a small valid file
 * from header lines, swap one of them and compare the message after its path has been replaced by
 * "@". Line numbers in the expected messages therefore depend on the layout that the file builders
 * produce. Several expectations differ between the CPU-only build and the full one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "data/ReadScope.h"
#include "data/TestData.h"
#include "support/ErrorText.h"
#include "support/CaseName.h"
#include "support/TextFile.h"
#include "base/BuildFamily.h"

using Texts = std::vector<std::string>;
using Values = std::vector<double>;

TEST(ReadData, F2WithIndividualsAsColumns) {
    ReadScope scope(0);
    TestData d(0, 5, {0});
    d.set_run_settings(scope.settings);
    // The map comes first because the marker-interval algorithm checks the data file's marker
    // total against it and deals the marker names out to its chromosomes: here 3 and 2, so M4
    // opens the second one.
    d.read_map(KELS_FIXTURES "/native_map_3_2.map");
    d.read_data(KELS_FIXTURES "/native_data_f2_rows.dat");
    EXPECT_EQ(d._mk_names, (std::vector<Texts>{{"M1", "M2", "M3"}, {"M4", "M5"}}));  // dealt by position
    EXPECT_EQ(d._ind_index, (Texts{"i1", "i2", "i3", "i4", "i5", "i6"}));
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(d._geno.individual(0, 4), "B.B");  // this build keeps missing genotypes
#else
    // i5 misses m2; m2 was seen as A, B, H, A, H: the first draw (u = 0.392) gives A
    EXPECT_EQ(d._geno.individual(0, 4), "BAB");
#endif
    EXPECT_EQ(d._geno.individual(1, 0), "BB");
    EXPECT_EQ(d.Trait_num(), 2);
    EXPECT_EQ(d.Trait_name(1), "height");
    Values y;
    d.Pheno_vec(0, y);
    // Six lines are read, but i5 has "." for this trait, so five values remain and index 4 is
    // reported as missing. The used individuals and the labels below skip the same line, which
    // keeps all of these lists parallel. The second trait misses i2 instead, index 1.
    EXPECT_EQ(y, (Values{10.5, 11, 9.5, 12, 10}));
    EXPECT_EQ(d.Miss_obs(0), std::vector<int>{4});
    EXPECT_EQ(d.Miss_obs(1), std::vector<int>{1});
    EXPECT_EQ(d._used_ind[0], (std::vector<int>{0, 1, 2, 3, 5}));  // I4 links to i4
    EXPECT_EQ(d.Ind_labels(0), (Texts{"I1", "I2", "I3", "I4", "I6"}));  // a record's first token
    EXPECT_EQ(d.Pop_labels(1), Texts(5, "F2"));
    EXPECT_EQ(d.Env_num(), 1);
    EXPECT_EQ(d.Rep_num(), 1);
    // This count keeps the line with the missing trait value: six, although the first trait has
    // five usable values.
    EXPECT_EQ(d._obs_num_g, 6);
    EXPECT_FALSE(d.Input_flags().est_ind_geno);
}

TEST(ReadData, SnpAlgorithmKeepsReplicationBlocksAndLaysADefaultMap) {
    ReadScope scope(1);
    TestData d(0, 10, {-1});
    d.set_run_settings(scope.settings);
    // No map is read beforehand. The SNP algorithm then puts all five markers on one chromosome
    // named "1".
    d.read_data(KELS_FIXTURES "/native_data_bc_cols.dat");
    EXPECT_TRUE(d.Rep_blocks());
    EXPECT_EQ(d.Chr_num(), 1);
    EXPECT_EQ(d.Mk_num_chr(0), 5);
    EXPECT_EQ(d.Chr_short_name(0), "1");
    // Mk_pos numbers the markers from 1, so marker 5 is the last one. With the default spacing of
    // 10 cM the positions are 0, 10, 20, 30 and 40.
    EXPECT_DOUBLE_EQ(d.Mk_pos(5), 40);
    EXPECT_EQ(d._ind_index, (Texts{"I1", "I2", "I3"}));  // first tokens: upper-cased
    EXPECT_EQ(d._mk_names[0], (Texts{"m1", "m2", "m3", "m4", "m5"}));
    // Eight lines are stored, yet the label lists below hold seven entries: the line whose first
    // trait is missing drops out of the labels for that trait but stays in this count.
    EXPECT_EQ(d._obs_num, 8);
    EXPECT_EQ(d.Env_names(), (Texts{"E1", "E2"}));  // the environment is a record's first token
    EXPECT_EQ(d.Env_num(), 2);
    EXPECT_EQ(d.Rep_num(), 2);
    EXPECT_EQ(d.Rep_labels(0), (Texts{"r1", "r2", "r1", "r1", "r2", "r1", "r1"}));
    EXPECT_EQ(d.Env_labels(0), (Texts{"E1", "E1", "E1", "E2", "E2", "E1", "E2"}));
}

// Under the SNP algorithm the map a user gives keeps its chromosomes, their names and
// the markers' places; its marker count is checked as under the marker algorithm; a
// chromosome whose short name is X gets the hemizygous SNP coding (GPU builds).
TEST(ReadData, SnpAlgorithmKeepsTheMapTheUserGave) {
    ReadScope scope(1);
    TestData d(0, 11, {0});
    d.set_run_settings(scope.settings);
    // The chromosome names are changed in a copy of the fixture, giving one ordinary chromosome
    // and one whose short name is X, so both codings can be compared on the same genotypes.
    const std::string map = write_temp_file("snp_x.map", replaced(file_text(KELS_FIXTURES "/native_map_3_2.map"),
                                                                  "Marker Chr1 Chr2", "Marker Chr4 ChrX"));
    d.read_map(map);
    d.read_data(KELS_FIXTURES "/native_data_f2_rows.dat");
    EXPECT_EQ(d.Chr_num(), 2);
    EXPECT_EQ(d._mk_num_chr, (std::vector<int>{3, 2}));
    EXPECT_EQ(d._chr_names, (Texts{"Chr4", "ChrX"}));
    EXPECT_EQ(d.Chr_short_name(0), "4");
    EXPECT_EQ(d.Chr_short_name(1), "X");
    EXPECT_EQ(d._mk_names, (std::vector<Texts>{{"M1", "M2", "M3"}, {"M4", "M5"}}));  // a record's first token
    EXPECT_DOUBLE_EQ(d.Mk_pos(5), 8);  // the map's distances: 5 and 3 cM
    // Markers are numbered from 1 through the whole map here, while chromosomes and places within
    // a chromosome start from 0. Marker 4 follows the three of the first chromosome, so it has
    // place 0 on chromosome 1.
    EXPECT_EQ(d.Chr_of_mk(4), 1);
    EXPECT_EQ(d.Mk_in_chr(4), 0);
    Values a;
    d.SNP_a_coeff(a, 0, 1, 0);  // m4 of i1 i2 i3 I4 i6: B B A A H
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(a, (Values{-1, -1, 1, 1, 0}));  // this build has no hemizygous coding
#else
    // Hemizygous coding halves the contrast: A and B give 0.5 and -0.5 where the chromosome 4
    // marker below gives 1 and -1, and H is 0 in both. There are five values because i5 has no
    // first trait.
    EXPECT_EQ(a, (Values{-0.5, -0.5, 0.5, 0.5, 0}));
#endif
    d.SNP_a_coeff(a, 0, 0, 0);  // m1 on chromosome 4: A B H A H
    EXPECT_EQ(a, (Values{1, -1, 0, 1, 0}));

    // One marker too few and one too many around the map's five: a mismatch is refused in both
    // directions. A new TestData is used for each total, so nothing from an earlier read can
    // affect the check.
    for (const char* total : {"_TotalMarker 4", "_TotalMarker 6"}) {
        TestData e(0, 11, {0});
        e.set_run_settings(scope.settings);
        e.read_map(map);
        const std::string data = write_temp_file(
            "snp_count.dat", replaced(file_text(KELS_FIXTURES "/native_data_f2_rows.dat"), "_TotalMarker 5", total));
        EXPECT_EQ(error_text([&] { e.read_data(data); }),
                  "The total marker number are not the same in the map and data files! (file \"" + data +
                      "\", line 5, token \"" + std::string(total).substr(13) + "\")")
            << total;
    }
}

// The data file takes cofactor columns as the phenotype file does (filter writes its
// covariates so); they cannot be averaged with replicate lines.
TEST(ReadData, CofactorColumns) {
    ReadScope scope(1);
    // The cofactor column "age" goes in front of the individual column, in the header and in the
    // lines alike. This first step gives i1 the value 30; the loop below gives the other five
    // lines theirs.
    const std::string text = replaced(
        replaced(replaced(file_text(KELS_FIXTURES "/native_data_f2_rows.dat"), "_Replications no",
                          "_Replications no\n_Cofactors yes 1"),
                 "Ind yield height;", "age Ind yield height;"),
        "i1 10.5 100;", "30 i1 10.5 100;");
    std::string data = text;
    // i3 gets "." and the others 31, so one line misses its cofactor while another, i5, misses its
    // trait. The two kinds of gap can then be told apart in the indexes below.
    for (const char* line : {"i2 11 .;", "i3 9.5 98;", "I4 12 102;", "i5 . 99;", "i6 10 101;"})
        data = replaced(data, line, std::string(line == std::string("i3 9.5 98;") ? ". " : "31 ") + line);
    TestData d(0, 11, {0});
    d.set_run_settings(scope.settings);
    d.read_data(write_temp_file("cof.dat", data));
    EXPECT_EQ(d._cof_txt, (std::vector<Texts>{{"30", "31", ".", "31", "31", "31"}}));
    EXPECT_EQ(d.Trait_name(0), "yield");
#ifdef KELS_CPU_ONLY
    // The cofactor text is stored in this build too, but its gap at i3 drops no line; the missing
    // trait of i5 alone does.
    EXPECT_EQ(d.Miss_obs(0), std::vector<int>{4});
#else
    EXPECT_EQ(d.Cof_num(), 1);
    EXPECT_EQ(d.Miss_obs(0), (std::vector<int>{2, 4}));  // i3 misses the cofactor
    EXPECT_EQ(d.Cof_vals(0), (std::vector<Values>{{30, 31, 31, 31}}));
#endif
    // Averaging belongs to the marker-interval algorithm, so the refusal needs settings of its
    // own. With plain "yes" for replications, that algorithm merges replicate lines, and a
    // cofactor cannot follow them.
    ReadScope marker(0);
    TestData e(0, 5, {0});
    e.set_run_settings(marker.settings);
    e.read_map(KELS_FIXTURES "/native_map_3_2.map");
    const std::string reps = write_temp_file(
        "cof_reps.dat", replaced(replaced(data, "_Replications no", "_Replications yes"), "age Ind", "age rep Ind"));
    // The first 60 characters are exactly the expected phrase up to "please". The rest of the
    // message, which goes on to give advice, is left out of this comparison.
    EXPECT_EQ(error_text([&] { e.read_data(reps); }).substr(0, 60),
              "Cofactors can not be used with averaged replications: please");
}

TEST(ReadData, MarkerAlgorithmAveragesReplicates) {
    ReadScope scope(0);
    TestData d(0, 2, {1});
    d.set_run_settings(scope.settings);
    d.read_map(KELS_FIXTURES "/native_map_3_2.map");
    d.read_data(KELS_FIXTURES "/native_data_bc_cols.dat");
    EXPECT_FALSE(d.Rep_blocks());
    EXPECT_EQ(d._obs_num, 6);
    EXPECT_EQ(d._pheno[0], (Texts{"10.5", ".", "12", "13.5", "9", "8"}));
    EXPECT_EQ(d.Ind_labels_all(), (Texts{"I1", "I1", "I2", "I2", "I3", "I3"}));
    EXPECT_EQ(d.Env_labels_all(), (Texts{"E1", "E2", "E1", "E2", "E1", "E2"}));
    // The replication labels still count eight while the averaged individual and environment
    // labels count six, so they must not be indexed together.
    EXPECT_EQ(d.Rep_labels_all().size(), 8u);  // replication labels stay as read
    Values copy;
    d.Pheno_vec_geno(0, copy);  // the lines as read, before averaging
    // Seven values from eight lines: the missing one is left out, and 10 and 11 still stand apart
    // instead of being merged into 10.5. The individual labels that go with this copy keep the
    // case in which they were written.
    EXPECT_EQ(copy, (Values{10, 11, 12, 13, 14, 9, 8}));
    EXPECT_EQ(d.Ind_labels_geno(0), (Texts{"i1", "i1", "i2", "i2", "i2", "i3", "i3"}));
}

TEST(ReadPair, PhenotypeAndGenotypeFiles) {
    ReadScope scope(1);
    TestData d(0, 11, {0});
    d.set_run_settings(scope.settings);
    // The phenotype file goes first because its header holds the chromosomes, marker counts and
    // marker codes against which the genotype file is then checked.
    d.read_phenotype_file(KELS_FIXTURES "/pair_cofactors.pno");
    d.read_genotype_file(KELS_FIXTURES "/pair_cofactors.gno");
    EXPECT_EQ(d._cof_txt, (std::vector<Texts>{{"1", "0", "1", "0"}, {"0.5", ".", "1.5", "2"}}));
#ifdef KELS_CPU_ONLY
    // This build maps without cofactors: it reads their columns over, and a missing one
    // drops no line.
    EXPECT_EQ(d.Miss_obs(0), (std::vector<int>{2}));
#else
    EXPECT_TRUE(d.Input_flags().prediction);
    EXPECT_DOUBLE_EQ(d.Input_flags().pred_p_value, 0.01);
    EXPECT_DOUBLE_EQ(d.Input_flags().pred_var_ratio, 0.002);
    EXPECT_EQ(d.Input_flags().slct_method, 2);
    EXPECT_EQ(d.Chr_short_name(1), "X");
    EXPECT_EQ(d._mk_names, (std::vector<Texts>{{"M1", "M2", "M3"}, {"X1", "X2"}}));
    EXPECT_EQ(d._geno.individual(0, 3), "BAH");  // m1 of i4 imputed from A, B, H: u = 0.392 gives B
    EXPECT_EQ(d.Cof_num(), 2);
    EXPECT_EQ(d.Cof_vals(0), (std::vector<Values>{{1, 0}, {0.5, 2}}));  // a missing cofactor drops line 1
    EXPECT_EQ(d.Miss_obs(0), (std::vector<int>{1, 2}));
    Values copy;
    d.Pheno_vec_geno(0, copy);  // the pair keeps the as-read copy too
    EXPECT_EQ(copy, (Values{3.2, 4.1, 5.0}));
    EXPECT_EQ(d.Obs_ind_names(), (Texts{"i1", "i2", "i3", "I4"}));
#endif
}

// ------------------------------------------------------------ header messages

namespace {

using Changes = std::map<std::string, std::string>;

// The message with every occurrence of the file's path written "@".
std::string without_path(std::string message, const std::string& path) {
    // Temporary paths differ between machines, so they are taken out before messages are compared.
    // The search starts again from the front after each replacement, which ends because "@" does
    // not contain the path. The path must not be empty, since an empty string would be found every
    // time.
    for (auto at = message.find(path); at != std::string::npos; at = message.find(path))
        message.replace(at, path.size(), "@");
    return message;
}

// Header lines in order, each replaced by the case's line for its keyword, if any.
std::string header_lines(const std::vector<std::pair<std::string, std::string>>& header, const Changes& changes) {
    std::string text;
    for (const auto& [key, line] : header) {
        // A replacement of "" still yields an empty line, so removing a keyword does not shift the
        // line numbers of those after it. A key that names no header line has no effect here;
        // data_file looks up "extra" and "no_begin" itself.
        const auto it = changes.find(key);
        text += (it == changes.end() ? line : it->second) + "\n";
    }
    return text;
}

// A small valid data file (SNP algorithm: no map needed); a case replaces header lines.
std::string data_file(const Changes& changes,
                      const std::string& traits = "*TraitBegin* ind y; a 1; b 2; *TraitEnd*;\n") {
    std::string text = header_lines({
        {"_Population", "_Population F2"},   {"_Genotypes", "_Genotypes 2"},
        {"_Observations", "_Observations 2"}, {"_TotalMarker", "_TotalMarker 2"},
        {"_TraitNumber", "_TraitNumber 1"},  {"_MarkerCode", "_MarkerCode P1=A P2=B F1=H"},
        {"_Environments", "_Environments no"}, {"_Replications", "_Replications no"}}, changes);
    if (changes.count("extra")) text += changes.at("extra") + "\n";
    // The presence of "no_begin" is what counts, not its value. Callers that bring their own
    // marker body use it as well, to leave this one out.
    if (!changes.count("no_begin")) text += "*MarkerBegin*\n#MK a b; m1 A B; m2 B A; *MarkerEnd*;\n";
    return text + traits;
}

}  // namespace

// One altered header and the exact text it must produce. The changes map a keyword to the full
// line that takes its place, and an empty message stands for a file that is read without an error.
struct HeaderCase {
    std::string name;
    std::map<std::string, std::string> changes;
    std::string message;
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};
class DataFileHeader : public ::testing::TestWithParam<HeaderCase> {};
TEST_P(DataFileHeader, ThrowsTheMessage) {
    // The second argument switches epistasis mapping off. The "triplet" case relies on it: with
    // the choice on, as in the HeaderFlags cases, a "T" after the population name is accepted
    // instead of being refused.
    ReadScope scope(1, false);
    TestData d(0, 5, {0});
    d.set_run_settings(scope.settings);
    const auto path = write_temp_file(GetParam().name + ".dat", data_file(GetParam().changes));
    EXPECT_EQ(without_path(error_text([&] { d.read_data(path); }), path), GetParam().message);
}
// A missing value is reported with its line alone, a bad value with its token too, and a keyword
// that is never found with neither. The counts in the messages are derived: with 2147483647 traits
// promised and the one name "y" present, 2147483646 are absent. In "one_env" the word "yes" makes
// the first column the environment, so "ind" and "y" are used up as environment and individual
// headings and one trait name is absent.
INSTANTIATE_TEST_SUITE_P(
    Messages, DataFileHeader,
    ::testing::Values(
        HeaderCase{"valid", {}, ""},
        HeaderCase{"no_mwc", {{"extra", "_MultiwayCross"}}, "No population name found after \"_MultiwayCross\" in data file! (file \"@\", line 9)"},
        HeaderCase{"no_pop", {{"_Population", "_Population ;"}}, "No population name found after \"_Population\" in data file! (file \"@\", line 1)"},
        HeaderCase{"no_pat", {{"extra", "_PaternalEffects"}}, "No information found after \"_PaternalEffects\" in data file! (file \"@\", line 9)"},
        HeaderCase{"no_het", {{"extra", "_heterosisqtl"}}, "No information found after \"_HeterosisQTL\" in data file! (file \"@\", line 9)"},
        HeaderCase{"no_env", {{"_Environments", "_Environments"}}, "No information found after \"_Environments\" in data file! (file \"@\", line 7)"},
        HeaderCase{"no_gen", {{"_Genotypes", "_Genotypes"}}, "No number found after \"_Genotypes\" in data file! (file \"@\", line 2)"},
        HeaderCase{"no_trt", {{"_TraitNumber", "_TraitNumber"}}, "No number found after \"_TraitNumber\" in data file! (file \"@\", line 5)"},
        HeaderCase{"bad_gen", {{"_Genotypes", "_Genotypes 0"}}, "Invalid genotype number in data file! (file \"@\", line 2, token \"0\")"},
        HeaderCase{"bad_obs", {{"_Observations", "_Observations -2"}}, "Invalid observation number in data file! (file \"@\", line 3, token \"-2\")"},
        HeaderCase{"bad_tot", {{"_TotalMarker", "_TotalMarker x"}}, "Invalid total marker number in data file! (file \"@\", line 4, token \"x\")"},
        HeaderCase{"bad_trt", {{"_TraitNumber", "_TraitNumber 0"}}, "Invalid trait number in data file! (file \"@\", line 5, token \"0\")"},
        HeaderCase{"bad_ratio", {{"_Genotypes", "_Genotypes 2 1.5"}},
                   "Invalid display scale of individual genotype estimation in data file! (file \"@\", line 2, token \"1.5\")"},
        HeaderCase{"many_codes", {{"_MarkerCode", "_MarkerCode P1=A P2=B F1=H F1P1=C F1P2=D X=Y"}},
                   "Too many marker codes specified in data file! (file \"@\", line 6, token \"X=Y\")"},
        HeaderCase{"few_codes", {{"_MarkerCode", "_MarkerCode P1=A"}}, "Too few marker codes specified in data file! (file \"@\", line 6)"},
        HeaderCase{"triplet", {{"_Population", "_Population F2 T"}},
                   "Please select the choice \"Map Epistasis\" if you want to map triplet interacting QTLs! (file \"@\", line 1, token \"T\")"},
        // NAME [T [3D]]: any other word after the name, a misspelt request among them.
        HeaderCase{"pop_word", {{"_Population", "_Population HOM X"}},
                   "Invalid word after the population name in data file! Only \"T\" (triplets) and then \"3D\" (every triplet) may follow it. (file \"@\", line 1, token \"X\")"},
        HeaderCase{"pop_3d_alone", {{"_Population", "_Population F2 3D"}},
                   "Invalid word after the population name in data file! Only \"T\" (triplets) and then \"3D\" (every triplet) may follow it. (file \"@\", line 1, token \"3D\")"},
        HeaderCase{"pop_4d", {{"_Population", "_Population HOM T 4D"}},
                   "Invalid word after the population name in data file! Only \"T\" (triplets) and then \"3D\" (every triplet) may follow it. (file \"@\", line 1, token \"4D\")"},
        HeaderCase{"no_begin", {{"no_begin", ""}}, "Can not find the key word \"*MarkerBegin*\" in data file! (file \"@\")"},
        HeaderCase{"missing_pop", {{"_Population", "_Populations F2"}}, "Can not find the key word \"_Population\" in data file! (file \"@\")"},
        HeaderCase{"missing_rep", {{"_Replications", ""}}, "Can not find the key word \"_Replications\" in data file! (file \"@\")"},
        // Counts the file cannot hold are refused before anything is sized by them.
        HeaderCase{"huge_total", {{"_TotalMarker", "_TotalMarker 2147483647"}},
                   "Invalid total marker number in data file! The file cannot hold 2147483647 markers of 2 "
                   "individuals. (file \"@\", line 4, token \"2147483647\")"},
        HeaderCase{"huge_traits", {{"_TraitNumber", "_TraitNumber 2147483647"}},
                   "2147483646 trait name(s) absent in the data file! (file \"@\", line 11)"},
        HeaderCase{"huge_genotypes", {{"_Genotypes", "_Genotypes 2000000000"}},
                   "Invalid genotype number in data file! The file cannot hold 2 markers of 2000000000 "
                   "individuals. (file \"@\", line 2, token \"2000000000\")"},
        HeaderCase{"one_env", {{"_Environments", "_Environments yes"}}, "1 trait name(s) absent in the data file! (file \"@\", line 11)"}),
    support::ByName());

// A count the file cannot hold blames the count that is too large: the one the body's
// header (individuals after "#MK", else markers) does not bear out.
TEST(DataFileHeaderMore, TooLargeCountIsTheOneTheBodyDoesNotBearOut) {
    ReadScope scope(1, false);
    struct Case {
        std::string genotypes, total, body, message;
    };
    // Both bodies hold the same two individuals and two markers. In the first the heading after
    // "#MK" lists the individuals; in the second it lists the markers. When both counts are 1000,
    // the first heading shows 2 individuals and the genotype number is blamed, while the second
    // shows 2 markers and the total is blamed.
    const std::string by_marker = "#MK a b; m1 A B; m2 B A; *MarkerEnd*;\n";
    const std::string by_ind = "ind m1 m2; a A B; b B A; *MarkerEnd*;\n";
    const std::string genotypes = "Invalid genotype number in data file! The file cannot hold ";
    const std::string total = "Invalid total marker number in data file! The file cannot hold ";
    for (const Case& c : {
             Case{"100000", "2", by_marker, genotypes + "2 markers of 100000 individuals. (file \"@\", line 2, token \"100000\")"},
             Case{"100000", "2", by_ind, genotypes + "2 markers of 100000 individuals. (file \"@\", line 2, token \"100000\")"},
             Case{"2", "100000", by_marker, total + "100000 markers of 2 individuals. (file \"@\", line 4, token \"100000\")"},
             Case{"2", "100000", by_ind, total + "100000 markers of 2 individuals. (file \"@\", line 4, token \"100000\")"},
             // both wrong: the one the header names is blamed
             Case{"1000", "1000", by_marker, genotypes + "1000 markers of 1000 individuals. (file \"@\", line 2, token \"1000\")"},
             Case{"1000", "1000", by_ind, total + "1000 markers of 1000 individuals. (file \"@\", line 4, token \"1000\")"},
         }) {
        std::string text = data_file({{"_Genotypes", "_Genotypes " + c.genotypes}, {"_TotalMarker", "_TotalMarker " + c.total},
                                      {"no_begin", ""}});
        text = replaced(text, "*TraitBegin*", "*MarkerBegin*\n" + c.body + "*TraitBegin*");
        const auto path = write_temp_file("too_large.dat", text);
        TestData d(0, 5, {0});
        d.set_run_settings(scope.settings);
        EXPECT_EQ(without_path(error_text([&] { d.read_data(path); }), path), c.message) << c.body;
    }
}

TEST(DataFileHeaderMore, KeywordsAnywhereBeforeTheMarkerBody) {
    ReadScope scope(1);
    TestData d(0, 5, {0});
    d.set_run_settings(scope.settings);
    // a trait body before the marker body, and a keyword after a "#" (no comments in a header)
    const auto path = write_temp_file(
        "anywhere.dat", "*TraitBegin* ind y; a 1; b 2; *TraitEnd*;\n" +
                            data_file({{"extra", "# _Population BC1"}}, ""));
    d.read_data(path);
    // The header holds both "_Population F2" and, further down, "_Population BC1". Both
    // individuals come out as BC1, so the later line overrides the earlier one, even though it
    // stands behind a "#".
    EXPECT_EQ(d.Pop_labels(0), (Texts{"BC1", "BC1"}));

    TestData e(0, 5, {0});
    e.set_run_settings(scope.settings);
    // A keyword has to be a word of its own: with the colon attached, "_Population:" is a
    // different word and the keyword counts as absent.
    const auto colon = write_temp_file("colon.dat", data_file({{"_Population", "_Population: F2"}}));
    EXPECT_EQ(without_path(error_text([&] { e.read_data(colon); }), colon),
              "Can not find the key word \"_Population\" in data file! (file \"@\")");
}

namespace {

const std::string kTraits = "*TraitBegin* i y; a 1; b 2; *TraitEnd*;\n";
// The second record lacks its value, which makes the read fail with a message that names the line.
// The failure thus shows which "*TraitBegin*" was found, something a successful read could not
// tell.
const std::string kShortLine = "*TraitBegin* i y; a 1; b; *TraitEnd*;\n";

// A data file of two individuals a, b and n markers (individuals as rows): before, the
// header (lines 1-8 after before's), "*MarkerBegin*", the body's records (each ended by
// sep), end (which holds "*MarkerEnd*") and after.
std::string search_file(const std::string& before, int n, const std::string& end, const std::string& after,
                        const std::string& sep = "\n") {
    std::string names = "i", a = "a", b = "b";
    for (int k = 1; k <= n; ++k) {
        names += " m" + std::to_string(k);
        a += " A";
        b += " B";
    }
    return before + data_file({{"_TotalMarker", "_TotalMarker " + std::to_string(n)}, {"no_begin", ""}}, "") +
           "*MarkerBegin*" + sep + names + ";" + sep + a + ";" + sep + b + ";" + end + after;
}

std::string crlf(const std::string& text) {
    // Applied to the finished text, so header, marker body and trait body all get the
    // two-character line end. The number of lines does not change, and the expected line number
    // must not either.
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

}  // namespace

struct SearchCase {
    std::string name;
    std::string text;
    std::string message;  // "" when the file is read
    friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};
class TraitBodySearch : public ::testing::TestWithParam<SearchCase> {};
// The trait body is the first "*TraitBegin*" from the file's start ("#" comments skipped,
// any case), wherever it stands, with the file's lines in its messages.
TEST_P(TraitBodySearch, FindsTheFirstKeywordFromTheStart) {
    ReadScope scope(1);
    TestData d(0, 5, {0});
    d.set_run_settings(scope.settings);
    const auto path = write_temp_file("search_" + GetParam().name + ".dat", GetParam().text);
    EXPECT_EQ(without_path(error_text([&] { d.read_data(path); }), path), GetParam().message);
    // After an expected error there are no trait values to compare, so the check below is for the
    // files that are read. There 1 and 2 show that the complete trait body was used.
    if (!GetParam().message.empty()) return;
    Values y;
    d.Pheno_vec(0, y);
    EXPECT_EQ(y, (Values{1, 2}));
}
const std::string kShortAt = "1 trait data absent in line 2 in data file! (file \"@\", line ";
const std::string kNoBegin = "Can not find the key word \"*TraitBegin*\" in data file! (file \"@\")";
INSTANTIATE_TEST_SUITE_P(
    Files, TraitBodySearch,
    ::testing::Values(
        // records of 80 000 characters: the body's last lines span several windows
        SearchCase{"long_body", search_file("", 40000, "\n*MarkerEnd*\n\n", kTraits), ""},
        SearchCase{"long_body_line", search_file("", 40000, "*MarkerEnd*\n", kShortLine), kShortAt + "13)"},
        SearchCase{"before_body", search_file(kShortLine, 3, "\n*MarkerEnd*\n", ""), kShortAt + "1)"},
        SearchCase{"before_and_after", search_file(kShortLine, 3, "\n*MarkerEnd*\n", kTraits), kShortAt + "1)"},
        SearchCase{"comments", search_file("# " + kShortLine, 3, "\n*MarkerEnd* # " + kTraits, "#\n" + kShortLine),
                   kShortAt + "16)"},
        SearchCase{"comment_over_body_begin", replaced(search_file("", 3, "\n*MarkerEnd*\n", kShortLine),
                                                       "_Replications no\n", "_Replications no\n# "),
                   kShortAt + "14)"},
        SearchCase{"lower_case", search_file("", 3, "\n*MarkerEnd*\n", "*traitbegin*" + kShortLine.substr(12)),
                   kShortAt + "14)"},
        SearchCase{"end_line", search_file("", 3, "\n*MarkerEnd* " + kShortLine, ""), kShortAt + "13)"},
        SearchCase{"end_word", search_file("", 3, "\n*MarkerEnd*;" + kTraits, ""), kNoBegin},
        SearchCase{"end_of_file", search_file("", 3, "\n*MarkerEnd*", ""), kNoBegin},
        SearchCase{"crlf", crlf(search_file("", 3, "\n*MarkerEnd*\n\n", kShortLine)), kShortAt + "15)"},
        SearchCase{"one_line_body", search_file("", 3, " *MarkerEnd* ", kShortLine, " "), kShortAt + "9)"},
        // a word of the body that reads "*TraitBegin*" is found first: a name, the header's
        // first token, a genotype of the symbol '*'
        SearchCase{"marker_name", replaced(search_file("", 3, "\n*MarkerEnd*\n", kTraits), " m2 ", " *traitbegin* "),
                   "1 trait name(s) absent in the data file! (file \"@\", line 10)"},
        SearchCase{"first_token", replaced(search_file("", 3, "\n*MarkerEnd*\n", kTraits), "\ni m1", "\n*TraitBegin* m1"),
                   "Please check the data file: 1. Whether too many trait names are specified in data file?\n 2. Please "
                   "omit the environmental column data if your data is collected from one environment.\n 3. Please omit "
                   "the replicational column data if your data is collected without replication.\n 4. Have you "
                   "terminated each trait data line with a \";\"?  (file \"@\", line 10, token \"m3\")"},
        SearchCase{"genotype", replaced(replaced(search_file("", 3, "\n*MarkerEnd*\n", kTraits), "F1=H", "F1=*"),
                                        "a A A A", "a A *TraitBegin* A"),
                   "1 trait name(s) absent in the data file! (file \"@\", line 11)"}),
    support::ByName());

TEST(DataFileHeaderMore, TraitBodyAndLabelChecks) {
    ReadScope scope(1);
    TestData a(0, 5, {0});
    a.set_run_settings(scope.settings);
    // The trait body is replaced by an empty line; header and marker body stay valid, so the
    // search for "*TraitBegin*" is what fails.
    const auto no_traits = write_temp_file("no_traits.dat", data_file({}, "\n"));
    EXPECT_EQ(without_path(error_text([&] { a.read_data(no_traits); }), no_traits),
              "Can not find the key word \"*TraitBegin*\" in data file! (file \"@\")");

    TestData b(0, 5, {0});
    b.set_run_settings(scope.settings);
    // "e1" and "E1" count as the same environment, since a record's first token is upper-cased.
    // Two spellings therefore do not make two environments, and "yes" is refused.
    const auto one_env = write_temp_file(
        "one_env.dat", data_file({{"_Environments", "_Environments yes"}}, "*TraitBegin* e i y; e1 a 1; E1 b 2; *TraitEnd*;"));
    EXPECT_EQ(error_text([&] { b.read_data(one_env); }),
              "Your data is actually collected from one environment, please set \"_Environments\" to \"no\"!");

    TestData c(0, 5, {0});
    c.set_run_settings(scope.settings);
    // Both lines carry r1, on different individuals. A single replication label in the whole file
    // means there is no replication, whatever the header says.
    const auto one_rep = write_temp_file(
        "one_rep.dat", data_file({{"_Replications", "_Replications yes"}}, "*TraitBegin* r i y; r1 a 1; r1 b 2; *TraitEnd*;"));
    EXPECT_EQ(error_text([&] { c.read_data(one_rep); }),
              "Your data actually have no replication, please set \"_Replications\" to \"no\"!");

    TestData e(0, 5, {0});
    e.set_run_settings(scope.settings);
    const auto unknown = write_temp_file("unknown.dat", data_file({}, "*TraitBegin* i y; a 1; c 2; *TraitEnd*;"));
    EXPECT_EQ(without_path(error_text([&] { e.read_data(unknown); }), unknown),
              "No predefined ind. c in data file! (file \"@\", line 11, token \"c\")");
    // A name of 70000 characters is shown cut, in the message and in the place.
    TestData long_name(0, 5, {0});
    long_name.set_run_settings(scope.settings);
    const std::string name(70000, 'Q');
    const auto named = write_temp_file("long_name.dat", data_file({}, "*TraitBegin* i y; a 1; " + name + " 2; *TraitEnd*;"));
    EXPECT_EQ(without_path(error_text([&] { long_name.read_data(named); }), named),
              "No predefined ind. " + name.substr(0, 60) + "... in data file! (file \"@\", line 11, token \"" +
                  name.substr(0, 60) + "...\")");

    TestData f(0, 5, {0});
    f.set_run_settings(scope.settings);
    const auto dup = write_temp_file(
        "dup.dat", "_Population F2\n_Genotypes 2\n_Observations 2\n_TotalMarker 2\n_TraitNumber 1\n"
                   "_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n*MarkerBegin*\n"
                   "#MK a A; m1 A B; m2 B A; *MarkerEnd*;\n*TraitBegin* i y; a 1; a 2; *TraitEnd*;\n");
    EXPECT_EQ(without_path(error_text([&] { f.read_data(dup); }), dup),
              "Individual \"A\" is specified more than once in data file! (file \"@\", line 10, token \"A\")");

    // No map has been read for this object, so under the marker-interval algorithm the file's two
    // markers have nothing to agree with. The same file is accepted under the SNP algorithm, which
    // lays out a map of its own.
    ReadScope marker(0);
    TestData g(0, 5, {0});
    g.set_run_settings(marker.settings);
    const auto total = write_temp_file("total.dat", data_file({}));
    EXPECT_EQ(without_path(error_text([&] { g.read_data(total); }), total),
              "The total marker number are not the same in the map and data files! (file \"@\", line 4, token \"2\")");
}

TEST(ReadPair, CountsOfThePhenotypeFileAreHeldToTheGenotypeFile) {
    // A phenotype file's marker count sizes nothing before the genotype file has shown it.
    ReadScope scope(1);
    TestData d(0, 11, {0});
    d.set_run_settings(scope.settings);
    // The header agrees with itself: one chromosome whose marker number equals the total. No check
    // of the phenotype file alone can therefore find the count wrong.
    const auto pno = write_temp_file(
        "huge.pno", "_Population F2\n_Genotypes 2\n_Observations 2\n_Chromosomes 1 C1\n"
                    "_TotalMarker 2147483647 2147483647\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n"
                    "_Environments no\n_Replications no\n*TraitBegin* i y; a 1; b 2; *TraitEnd*;\n");
    const auto gno = write_temp_file("huge.gno", "#MK a b\nm1 A B\nm2 H B\n");
    d.read_phenotype_file(pno);
    // The phenotype file is read without complaint, and the error belongs to the genotype file.
    // Two marker lines are present, so 2147483647 - 2 = 2147483645 are absent.
    EXPECT_EQ(without_path(error_text([&] { d.read_genotype_file(gno); }), gno),
              "2147483645 line(s) marker data absent in genotype file! (file \"@\")");
}

TEST(ReadData, FolderOrMissingFileSaysSo) {
    ReadScope scope(1);
    TestData d(0, 11, {0});
    d.set_run_settings(scope.settings);
    const std::string folder = std::filesystem::temp_directory_path().string();
    // A folder gets an added place that says what it is, since it exists but cannot be read as a
    // file. The path that does not exist, at the end of this test, gets the plain message without
    // a place.
    EXPECT_EQ(error_text([&] { d.read_data(folder); }),
              "Can not open the data file \"" + folder + "\" ! (file \"" + folder + "\": a folder)");
    EXPECT_EQ(error_text([&] { d.read_genotype_file(folder); }),
              "Can not open the genotype file \"" + folder + "\" ! (file \"" + folder + "\": a folder)");
    EXPECT_EQ(error_text([&] { d.read_phenotype_file("/nonexistent/p.pno"); }),
              "Can not open the phenotype file \"/nonexistent/p.pno\" !");
}

// ------------------------------------------------------------ input-file flags

struct FlagCase {
    std::string name;
    int alg;
    bool map_epi, scan_2d;
    std::string population, replications, genotypes;
    bool triplet, scan_3d, rep_block, est_ind;
    double ratio;
    friend void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }
};
class HeaderFlags : public ::testing::TestWithParam<FlagCase> {};
TEST_P(HeaderFlags, FollowTheHeaderAndTheOptions) {
    const auto& c = GetParam();
    // Comparing the first three letters covers "yes" and "yes b" alike, as both need a replication
    // column and an extra trait line.
    const bool rep = c.replications.substr(0, 3) == "yes";
    ReadScope scope(c.alg, c.map_epi, c.scan_2d);
    TestData d(0, 5, {0});
    d.set_run_settings(scope.settings);
    // Some cases run the marker-interval algorithm, which compares the file's marker total with
    // the map. Setting one chromosome of two markers by hand matches the "_TotalMarker 2" of
    // data_file, so no map file is needed.
    d._chr_num = 1;  // as if a map of two markers had been read
    d._mk_num_chr = {2};
    const auto path = write_temp_file(
        c.name + ".dat", data_file({{"_Observations", rep ? "_Observations 3" : "_Observations 2"},
                                    {"_Population", "_Population " + c.population},
                                    {"_Replications", "_Replications " + c.replications},
                                    {"_Genotypes", "_Genotypes " + c.genotypes}},
                                   rep ? "*TraitBegin* r i y; r1 a 1; r2 a 3; r1 b 2; *TraitEnd*;"
                                       : "*TraitBegin* i y; a 1; b 2; *TraitEnd*;"));
    // An assertion rather than an expectation: if the read fails, the flags may be half set, and
    // comparing them would only add misleading failures.
    ASSERT_EQ(error_text([&] { d.read_data(path); }), "");
    EXPECT_EQ(d.Input_flags().map_triplet, c.triplet);
    EXPECT_EQ(d.Input_flags().scan_3d, c.scan_3d);
    EXPECT_EQ(d.Rep_blocks(), c.rep_block);
    EXPECT_EQ(d.Input_flags().est_ind_geno, c.est_ind);
    EXPECT_DOUBLE_EQ(d.Input_flags().est_ind_ratio, c.ratio);
}
// "no2d" asks for 3D but has the two-dimensional scan off: triplets stay on and the 3D scan does
// not. Plain "yes" keeps replication blocks under the SNP algorithm, while marker intervals need
// "yes b" for it. A second number after "_Genotypes" turns individual estimates on and replaces
// the ratio of 0.1; 1 is still accepted there, while the header cases refuse 1.5.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderFlags,
    ::testing::Values(
        //       name         alg epi   2d    population  replications genotypes  T      3D     block  ind    ratio
        FlagCase{"plain",      0, true, true, "F2",       "no",        "2",       false, false, false, false, 0.1},
        FlagCase{"triplet3d",  0, true, true, "F2 t 3d",  "no",        "2",       true,  true,  false, false, 0.1},
        FlagCase{"no2d",       1, true, false, "F2 T 3D", "no",        "2",       true,  false, false, false, 0.1},
        FlagCase{"snp_rep",    1, true, true, "F2",       "yes",       "2",       false, false, true,  false, 0.1},
        FlagCase{"marker_rep", 0, true, true, "F2",       "yes",       "2",       false, false, false, false, 0.1},
        FlagCase{"marker_b",   0, true, true, "F2",       "yes b",     "2",       false, false, true,  false, 0.1},
        FlagCase{"ind_geno",   1, true, true, "F2",       "no",        "2 0.2",   false, false, false, true,  0.2},
        FlagCase{"ind_edge",   0, true, true, "F2",       "no",        "2 1",     false, false, false, true,  1.0}),
    support::ByName());

// ------------------------------------------------------------ phenotype file

namespace {

std::string pheno_file(const Changes& changes, const std::string& traits) {
    return header_lines({
        {"_Population", "_Population F2"},     {"_Genotypes", "_Genotypes 2"},
        {"_Observations", "_Observations 2"},  {"_Chromosomes", "_Chromosomes 2 C1 C2"},
        {"_TotalMarker", "_TotalMarker 3 2 1"}, {"_TraitNumber", "_TraitNumber 1"},
        {"_MarkerCode", "_MarkerCode P1=A P2=B F1=H"}, {"_Environments", "_Environments no"},
        {"_Replications", "_Replications no"}, {"extra", ""}}, changes) + traits;
}

}  // namespace

// Like HeaderCase, but with the trait body given separately, since some faults show only when its
// columns fit the changed header. An empty message again means that the file is read.
struct PhenoCase {
    std::string name;
    std::map<std::string, std::string> changes;
    std::string traits, message;
    friend void PrintTo(const PhenoCase& c, std::ostream* os) { *os << c.name; }
};
class PhenotypeFileHeader : public ::testing::TestWithParam<PhenoCase> {};
TEST_P(PhenotypeFileHeader, ThrowsTheMessage) {
    // The marker-interval algorithm is chosen because "cof_averaged" depends on it: plain "yes"
    // for replications means averaging there, which is what clashes with the cofactor column.
    ReadScope scope(0);
    TestData d(0, 5, {0});
    d.set_run_settings(scope.settings);
    const auto path = write_temp_file(GetParam().name + ".pno", pheno_file(GetParam().changes, GetParam().traits));
    EXPECT_EQ(without_path(error_text([&] { d.read_phenotype_file(path); }), path), GetParam().message);
}
const std::string kBody = "*TraitBegin* i y; a 1; b 2; *TraitEnd*;";
// The marker numbers are checked in several ways. "3 3" gives one number for two chromosomes, "3 3
// 0" adds up but has an empty chromosome, and "4 2 1" has valid parts that add up to 3 instead of
// 4. With "_Cofactors no 2" the 2 is ignored and no columns are expected, so the ordinary trait
// body still fits.
INSTANTIATE_TEST_SUITE_P(
    Messages, PhenotypeFileHeader,
    ::testing::Values(
        PhenoCase{"valid", {}, kBody, ""},
        PhenoCase{"no_pop", {{"_Population", "_Population"}}, kBody,
                  "No population name found after \"_Population\" in phenotype file! (file \"@\", line 1)"},
        PhenoCase{"bad_gen", {{"_Genotypes", "_Genotypes 0"}}, kBody, "Invalid genotype number in phenotype file! (file \"@\", line 2, token \"0\")"},
        PhenoCase{"bad_ratio", {{"_Genotypes", "_Genotypes 2 -0.1"}}, kBody,
                  "Invalid display scale of individual genotype estimation in phenotype file! (file \"@\", line 2, token \"-0.1\")"},
        PhenoCase{"no_obs", {{"_Observations", "_Observations"}}, kBody,
                  "No number found after \"_Observations\" in phenotype file! (file \"@\", line 3)"},
        PhenoCase{"no_chr", {{"_Chromosomes", "_Chromosomes"}}, kBody,
                  "No number found after \"_Observations\" in phenotype file! (file \"@\", line 4)"},  // the system's own text
        PhenoCase{"chr_names", {{"_Chromosomes", "_Chromosomes 2 C1"}}, kBody,
                  "Invalid chromosome number in phenotype file! (file \"@\", line 4, token \"2\")"},
        PhenoCase{"bad_total", {{"_TotalMarker", "_TotalMarker 0 2 1"}}, kBody,
                  "Invalid total marker number in phenotype file! (file \"@\", line 5, token \"0\")"},
        PhenoCase{"few_counts", {{"_TotalMarker", "_TotalMarker 3 3"}}, kBody,
                  "The 1 marker number(s) after \"_TotalMarker\" do not match the 2 chromosome(s) in phenotype file! (file \"@\", line 5)"},
        PhenoCase{"zero_count", {{"_TotalMarker", "_TotalMarker 3 3 0"}}, kBody,
                  "Invalid marker number of the 2th chromosome in phenotype file! (file \"@\", line 5)"},
        PhenoCase{"bad_sum", {{"_TotalMarker", "_TotalMarker 4 2 1"}}, kBody,
                  "The marker numbers of the chromosomes do not add up to the total marker number in phenotype file! (file \"@\", line 5)"},
        PhenoCase{"few_codes", {{"_MarkerCode", "_MarkerCode P1=A"}}, kBody,
                  "Too few marker codes specified in phenotype file! (file \"@\", line 7)"},
        PhenoCase{"no_rep", {{"_Replications", "_Replications"}}, kBody,
                  "No information found after \"_Replications\" in phenotype file! (file \"@\", line 9)"},
        PhenoCase{"no_begin", {}, "", "Can not find the key word \"*TraitBegin*\" in phenotype file! (file \"@\")"},
        PhenoCase{"missing_chr", {{"_Chromosomes", ""}}, kBody,
                  "Can not find the key word \"_Chromosomes\" in phenotype file! (file \"@\")"},
        PhenoCase{"one_env", {{"_Environments", "_Environments yes"}},
                  "*TraitBegin* e i y; e1 a 1; e1 b 2; *TraitEnd*;",
                  "Your data is actually collected from one environment, please set \"_Environments\" to \"no\"!"}
#ifndef KELS_CPU_ONLY
        ,
        PhenoCase{"no_pred", {{"extra", "_Prediction"}}, kBody,
                  "No information found after \"_Prediction\" in phenotype file! (file \"@\", line 10)"},
        PhenoCase{"cof_count", {{"extra", "_Cofactors yes"}}, kBody, "No information found about the number of cofactors (file \"@\", line 10)"},
        PhenoCase{"cof_negative", {{"extra", "_Cofactors yes -1"}}, kBody, "Invalid cofactor number in phenotype file! (file \"@\", line 10, token \"-1\")"},
        PhenoCase{"cof_no", {{"extra", "_Cofactors no 2"}}, kBody, ""},  // no cofactor columns
        PhenoCase{"cof_averaged",
                  {{"extra", "_Cofactors yes 1"}, {"_Replications", "_Replications yes"}, {"_Observations", "_Observations 2"}},
                  "*TraitBegin* c r i y; 1 r1 a 1; 0 r2 a 2; *TraitEnd*;",
                  "Cofactors can not be used with averaged replications: please set \"_Replications\" to \"yes B\" in "
                  "phenotype file \"@\"!"}
#endif
        ),
    support::ByName());

#ifndef KELS_CPU_ONLY
TEST(PhenotypeFileSettings, SelectionLetterAndPredictionLimits) {
    ReadScope scope(1);
    TestData a(0, 11, {0});
    a.set_run_settings(scope.settings);
    a.read_phenotype_file(write_temp_file(
        "letter.pno", pheno_file({{"_Observations", "_Observations 2 B"}, {"extra", "_Prediction no 0.01 0.002"}}, kBody)));
    // The letter B after the number of observations selects method 1. The two prediction limits
    // are stored even though "no" keeps prediction itself off, so they cannot be used as a sign
    // that it is on.
    EXPECT_EQ(a.Input_flags().slct_method, 1);
    EXPECT_FALSE(a.Input_flags().prediction);
    EXPECT_DOUBLE_EQ(a.Input_flags().pred_p_value, 0.01);
    EXPECT_DOUBLE_EQ(a.Input_flags().pred_var_ratio, 0.002);

    TestData b(0, 11, {0});
    b.set_run_settings(scope.settings);
    b.read_phenotype_file(write_temp_file("extra_letter.pno", pheno_file({{"_Observations", "_Observations 2 S x"}}, kBody)));
    EXPECT_EQ(b.Input_flags().slct_method, 0);  // three tokens: no method is read
    b.read_genotype_file(write_temp_file("extra_letter.gno", "#MK a b\nm1 A B\nm2 H B\nm3 B A\n"));
    EXPECT_DOUBLE_EQ(b.Mk_pos(2), 10);  // a pair's markers lie 10 cM apart
    // Marker 3 is the first of the second chromosome under the header's counts of 2 and 1, so its
    // position starts again from 0 instead of going on to 20.
    EXPECT_DOUBLE_EQ(b.Mk_pos(3), 0);
}
#endif

// A symbol that is no marker code: the first in marker order (then individual order) is
// refused, whichever layout the genotype file has; the names are quoted as written.
TEST(ReadPair, UnknownSymbolFirstInMarkerOrder) {
    ReadScope scope(1);
    const auto pno = write_temp_file("unknown.pno", pheno_file({}, kBody));
    struct Case {
        std::string gno, message;
    };
    for (const Case& c : {Case{"#MK a b\nm1 A B\nm2 A Q\nm3 Z B\n",
                               "Invalid genotype type of marker \"m2\" from ind. b in genotype file! (file \"@\", "
                               "line 3, token \"Q\")"},
                          Case{"x m1 m2 m3\na A A Z\nb B Q B\n",
                               "Invalid genotype type of marker \"m2\" from ind. b in genotype file! (file \"@\", "
                               "line 3, token \"Q\")"}}) {
        TestData d(0, 11, {0});
        d.set_run_settings(scope.settings);
        d.read_phenotype_file(pno);
        const auto gno = write_temp_file("unknown.gno", c.gno);
        EXPECT_EQ(without_path(error_text([&] { d.read_genotype_file(gno); }), gno), c.message) << c.gno;
    }
}

TEST(ExampleDataSet, LoadsUnderBothAlgorithms) {
    // The fixture path is a string literal, joined here to the relative part at compile time. The
    // example files are thus found from the fixture folder, whatever the working directory.
    const std::string dir = KELS_FIXTURES "/../../examples/";
    {
        ReadScope scope(0);
        TestData d(0, 5, {0});
        d.set_run_settings(scope.settings);
        d.read_map(dir + "f2_example.map");
        d.read_data(dir + "f2_example.dat");
        EXPECT_EQ(d.Chr_num(), 3);
        EXPECT_EQ(d.Mk_num(), 19);
        EXPECT_EQ(d.Mk_name(9), "CHR2M1");
        EXPECT_EQ(d.Trait_num(), 2);
        EXPECT_EQ(d.Miss_obs(0), (std::vector<int>{17, 64}));
        EXPECT_EQ(d.Miss_obs(1), std::vector<int>{91});
    }
    {
        ReadScope scope(1);
        TestData d(0, 11, {0});
        d.set_run_settings(scope.settings);
        // The same data file without its map: the SNP algorithm puts all 19 markers on one
        // chromosome, where the map above spreads them over three.
        d.read_data(dir + "f2_example.dat");
        EXPECT_EQ(d.Chr_num(), 1);
        EXPECT_EQ(d.Mk_num_chr(0), 19);
    }
}
