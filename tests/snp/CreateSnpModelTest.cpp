// The factory's decision table: population code x environments x founders x trait
// group x epistasis option x triplet request, with the exact messages.
#include "snp/CreateSnpModel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cfg/RunSettings.h"
#include "snp/MCIM_S_DE.h"
#include "snp/MCIM_S_DIE.h"
#include "snp/MCIM_S_E.h"
#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_IE.h"
#include "snp/MCIM_S_T.h"
#include "snp/MCIM_S_TE.h"
#include "snp/SnpTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

// Rows fill this positionally, and the three adjacent bools convert to one another, so a swapped
// pair compiles without complaint. {4, 1, 2, false, false, true, ...} reads as code 4, one
// environment, two founders, no trait group, no epistasis, triplets asked for.
struct FactoryCase {
    int pop_code;
    int envs;
    int founders;
    bool group;
    bool epistasis;
    bool triplet;
    std::string want;  // the engine's class, else a part of the message
};

// Names the case in the test list and in failure messages.
void PrintTo(const FactoryCase& c, std::ostream* os) {
    *os << "code " << c.pop_code << ", " << c.envs << " env, " << c.founders << " founders"
        << (c.group ? ", trait group" : "") << (c.epistasis ? ", epistasis" : "") << (c.triplet ? ", triplets" : "")
        << " -> " << c.want;
}

// Runs the factory once and folds each result into one string: the engine's class name, or the
// error text if the call throws. That lets a single table hold both kinds of row.
std::string Outcome(const FactoryCase& c) {
    SnpTestData d{{2}, 3, c.pop_code};
    d._env_num = c.envs;
    d._founder_num = c.founders;
    d.multi_trait = c.group;
    // The triplet request travels on the data object while epistasis travels in the settings, so a
    // triplet row has to set both.
    d._flags.map_triplet = c.triplet;
    // Settings other than the defaults, which every engine must hold as given.
    RunSettings settings{.permutations = 100, .precision = 2, .SL_marker = 0.01, .show_all_peaks = true};
    settings.map_epistasis = c.epistasis;
    std::string out;
    const std::string error = error_text([&] {
        const auto engine = CreateSnpModel(d, settings);
        // The null test comes first because a cast of a null pointer yields null and would fall
        // through to "MCIM_S". A cast to a base class also succeeds for its derived classes, so a
        // derived class must be tried before its base; a new engine class needs its own line here,
        // or it is reported as its base or as "MCIM_S".
        out = !engine                                          ? "null"
              : dynamic_cast<const MCIM_S_DIE*>(engine.get()) ? "MCIM_S_DIE"
              : dynamic_cast<const MCIM_S_DI*>(engine.get())  ? "MCIM_S_DI"
              : dynamic_cast<const MCIM_S_DE*>(engine.get()) ? "MCIM_S_DE"
              : dynamic_cast<const MCIM_S_D*>(engine.get())  ? "MCIM_S_D"
              : dynamic_cast<const MCIM_S_E*>(engine.get())  ? "MCIM_S_E"
              : dynamic_cast<const MCIM_S_TE*>(engine.get()) ? "MCIM_S_TE"
              : dynamic_cast<const MCIM_S_T*>(engine.get())  ? "MCIM_S_T"
              : dynamic_cast<const MCIM_S_IE*>(engine.get()) ? "MCIM_S_IE"
              : dynamic_cast<const MCIM_S_I*>(engine.get())  ? "MCIM_S_I"
                                                              : "MCIM_S";
        // The suffix spoils the exact match in DecisionTable: "MCIM_S_E without the run's
        // settings" is not "MCIM_S_E", so a right class with wrong settings still fails.
        if (engine && !(engine->_settings == settings)) out += " without the run's settings";
    });
    return error.empty() ? out : error;
}

// Expected ahead of the trait-group refusal: the row with 8 founders and a trait group wants this
// message, while 2 founders with a group wants kModel.
const std::string kMarker = "Invalid marker type for SNP mapping!";
const std::string kModel = "Invalid QTL mapping model selection!";
// Expected only where epistasis and triplets are both requested; code 7 with neither gives kModel
// instead.
const std::string kTriplet = "Invalid triplet interaction model selection!";

}  // namespace

class Factory : public ::testing::TestWithParam<FactoryCase> {};
TEST_P(Factory, DecisionTable) {
    const auto& c = GetParam();
    const std::string got = Outcome(c);
    // Class names need equality, since "MCIM_S" is contained in every other engine name and a
    // search would accept the wrong engine. Messages are searched for instead, because the thrown
    // text goes on with details of the run. The order of the two conditions matters: back() needs
    // a non-empty string, which starts_with has established.
    if (c.want.starts_with("MCIM_S") && c.want.back() != ' ')
        EXPECT_EQ(got, c.want);
    else
        EXPECT_NE(got.find(c.want), std::string::npos) << got;
}
INSTANTIATE_TEST_SUITE_P(
    Snp, Factory,
    ::testing::Values(
        // additive codes without epistasis: the root engine, or its environment form
        FactoryCase{10, 1, 2, false, false, false, "MCIM_S"}, FactoryCase{0, 1, 2, false, false, false, "MCIM_S"},
        FactoryCase{4, 1, 2, false, false, true, "MCIM_S"},  // the triplet request is not consulted
        FactoryCase{2, 2, 2, false, false, false, "MCIM_S_E"}, FactoryCase{10, 3, 2, false, false, true, "MCIM_S_E"},
        // dominance codes
        FactoryCase{5, 1, 2, false, false, false, "MCIM_S_D"}, FactoryCase{6, 1, 2, false, false, false, "MCIM_S_D"},
        FactoryCase{9, 1, 2, false, false, false, "MCIM_S_D"}, FactoryCase{11, 3, 2, false, false, false, "MCIM_S_DE"},
        FactoryCase{5, 2, 2, false, false, true, "MCIM_S_DE"},
        // epistasis
        FactoryCase{10, 1, 2, false, true, false, "MCIM_S_I"}, FactoryCase{0, 1, 2, false, true, false, "MCIM_S_I"}, 
        FactoryCase{1, 2, 2, false, true, false, "MCIM_S_IE"}, FactoryCase{10, 3, 2, false, true, false, "MCIM_S_IE"},
        FactoryCase{5, 1, 2, false, true, false, "MCIM_S_DI"}, FactoryCase{6, 1, 2, false, true, false, "MCIM_S_DI"},
        FactoryCase{11, 1, 2, false, true, false, "MCIM_S_DI"}, FactoryCase{9, 2, 2, false, true, false, "MCIM_S_DIE"},
        FactoryCase{6, 3, 2, false, true, false, "MCIM_S_DIE"},
        FactoryCase{3, 1, 2, false, true, true, "MCIM_S_T"}, FactoryCase{10, 1, 2, false, true, true, "MCIM_S_T"},
        FactoryCase{3, 2, 2, false, true, true, "MCIM_S_TE"}, FactoryCase{0, 3, 2, false, true, true, "MCIM_S_TE"},
        // refusals, word for word
        FactoryCase{10, 1, 4, false, false, false, kMarker}, FactoryCase{10, 1, 8, true, false, false, kMarker},
        FactoryCase{10, 1, 2, true, false, false, kModel}, FactoryCase{7, 1, 2, false, false, false, kModel},
        FactoryCase{8, 1, 2, false, true, false, kModel}, FactoryCase{7, 1, 2, false, true, true, kTriplet},
        FactoryCase{5, 1, 2, false, true, true, kTriplet}),
    support::PrintedNames());

// A refusal keeps its words and names the file and what the run asked for: the
// population as written, the founder lines, environments and trait groups, the
// algorithm, the epistasis options and the triplet request.
struct RefusalCase {
    int pop_code, envs;
    // Each flag shows up differently in the text: group adds "trait groups" or nothing, epistasis
    // turns "-me no" into "-me yes", triplet turns "triplets no" into "triplets T", and scan_3d
    // appends "3D" to that.
    bool group, epistasis, triplet, scan_3d;
    // The word is only echoed in the message; pop_code is what selects the model. The message is
    // the complete expected text.
    std::string word, message;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// RefusalCase.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.word << " -> " << c.message; }

class FactoryRefusal : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(FactoryRefusal, NamesTheFileAndTheRequest) {
    const auto& c = GetParam();
    SnpTestData d{{2}, 3, c.pop_code};
    d._env_num = c.envs;
    d.multi_trait = c.group;
    d._flags.map_triplet = c.triplet;
    d._flags.scan_3d = c.scan_3d;
    d._pop_name = c.word;
    d._pop_file = "dir/x.dat";
    RunSettings settings{.algorithm = 1, .map_epistasis = c.epistasis, .high_order_epistasis = false};
    // Compares the whole text, so a change in wording, order or punctuation fails. The founder
    // count is not set here, yet "2 founder lines" is expected, so the rows rely on the default of
    // SnpTestData.
    EXPECT_EQ(error_text([&] { CreateSnpModel(d, settings); }), c.message);
}
// The rows also cover the singular "1 environment" against "2 environments", and the cut of a long
// population word: 70 letters come out as the first 60 followed by "...".
INSTANTIATE_TEST_SUITE_P(
    Snp, FactoryRefusal,
    ::testing::Values(
        RefusalCase{10, 1, true, false, false, false, "hom",
                    kModel + " (file \"dir/x.dat\"; asked: population \"hom\", 2 founder lines, 1 environment, trait "
                             "groups, -at 1 (Kels), -me no, -mh no, -2d yes, triplets no)"},
        RefusalCase{7, 2, false, false, false, false, "RIBC1",
                    kModel + " (file \"dir/x.dat\"; asked: population \"RIBC1\", 2 founder lines, 2 environments, "
                             "-at 1 (Kels), -me no, -mh no, -2d yes, triplets no)"},
        RefusalCase{5, 1, false, true, true, false, "f2",
                    kTriplet + " (file \"dir/x.dat\"; asked: population \"f2\", 2 founder lines, 1 environment, -at "
                               "1 (Kels), -me yes, -mh no, -2d yes, triplets T)"},
        RefusalCase{11, 3, false, true, true, true, std::string(70, 'H'),
                    kTriplet + " (file \"dir/x.dat\"; asked: population \"" + std::string(60, 'H') +
                        "...\", 2 founder lines, 3 environments, -at 1 (Kels), -me yes, -mh no, -2d yes, triplets T "
                        "3D)"}),
    support::PrintedNames());
