/*
 * Checks the command line parser through its two results: the parsed options, which are absent
 * when help or version text was asked for, and the text written to the stream passed in. Syntax
 * errors are expected to reach the caller as Boost.Program_options exceptions.
 */
#include "filter/Options.h"

#include <boost/program_options/errors.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace Gwas;

namespace {

struct Parsed {
    std::optional<boost::program_options::variables_map> options;
    std::string out;
};

Parsed parse(std::vector<const char*> args) {
    // The parser skips the first argument as the program name, so without this entry it would
    // swallow the first real option.
    args.insert(args.begin(), "filter");
    std::ostringstream out;
    Parsed p;
    p.options = parseOptions(static_cast<int>(args.size()), args.data(), out);
    p.out = out.str();
    return p;
}

} // namespace

TEST(Options, HelpWithoutArgumentsOrWhenAsked) {
    const auto none = parse({});
    EXPECT_FALSE(none.options);
    for (const char* caption : {"General Options:", "Quality Control Options:", "Input Data Files:", "Output Files:",
                                "-e [ --keep-snps ] arg", "--out-qc arg (=QC-Result)", "--out-geno-as-num"})
        EXPECT_NE(none.out.find(caption), std::string::npos) << caption;
    // The en dash of "Hardy–Weinberg" in UTF-8.
    EXPECT_NE(none.out.find("Hardy\xE2\x80\x93Weinberg"), std::string::npos);
    for (const auto& line : [&] {
             std::vector<std::string> lines;
             std::istringstream in(none.out);
             for (std::string l; std::getline(in, l);) lines.push_back(l);
             return lines;
         }())
        EXPECT_LE(line.size(), 82u) << line;  // 80 columns; the en dash takes three bytes

    // Help wins over the other options given, in either position, and prints the same text as an
    // empty command line.
    EXPECT_EQ(parse({"-g", "x", "--help"}).out, none.out);
    EXPECT_EQ(parse({"-v", "-h"}).out, none.out);
}

TEST(Options, Version) {
    const auto v = parse({"--version"});
    EXPECT_FALSE(v.options);
    EXPECT_EQ(v.out, "filter, Linux 64-bit, version 1.0, Subversion revision 15\n");
}

TEST(Options, ValuesPrefixesAndDefaults) {
    // Covers a shortened long name, "--ge" for geno, and a short option with its value attached,
    // "-a0.05" for maf.
    const auto p = parse({"--ge=g.txt", "-a0.05", "--hwe", "1e-6", "--out-geno-as-num"});
    ASSERT_TRUE(p.options);
    const auto& o = *p.options;
    EXPECT_EQ(o["geno"].as<std::string>(), "g.txt");
    EXPECT_DOUBLE_EQ(o["maf"].as<double>(), 0.05);
    EXPECT_DOUBLE_EQ(o["hwe"].as<double>(), 1e-6);
    EXPECT_EQ(o["out-qc"].as<std::string>(), "QC-Result");
    EXPECT_TRUE(o.count("out-geno-as-num"));
    EXPECT_FALSE(o.count("missing"));
    EXPECT_TRUE(p.out.empty());
}

TEST(Options, LibraryErrors) {
    namespace po = boost::program_options;
    EXPECT_THROW(parse({"--bogus"}), po::unknown_option);
    EXPECT_THROW(parse({"--maf", "abc"}), po::invalid_option_value);
    // "--out" is a prefix of both out-qc and out-geno-as-num, so it cannot be resolved.
    EXPECT_THROW(parse({"--out"}), po::ambiguous_option);
    EXPECT_THROW(parse({"-g", "a", "-g", "b"}), po::multiple_occurrences);
    EXPECT_THROW(parse({"-g"}), po::invalid_command_line_syntax);
}
