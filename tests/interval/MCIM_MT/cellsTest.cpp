// The founder cells of "_1D_effect": each founder's estimate with its group's serial,
// standard error and P-value in cells of d + 12; "---" for a serial of -1 and for a cell
// no group names; P = 0 floored at 1e-300 in the GPU builds only; a row counts when a
// group's P-value is below "_SL_QTL"; an effect kind the tables do not have is refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/BuildFamily.h"
#include "interval/MCIM_MT/MultiwayTestData.h"
#include "support/ErrorText.h"

namespace {

std::string Cell(const std::string& text, int width = 16) { return text + std::string(width - text.size(), ' '); }

class FounderCells : public ::testing::Test {
protected:
    FounderCells() : d(LoadNative(kMt4Map, kMt4Ril)), engine(*d, settings, nullptr) {}
    std::string Cells(const imat& groups, const dvec& eff, const dvec& se, const dvec& p, const ivec& sn,
                      bool* shown = nullptr) {
        engine._grps_f = {groups};
        std::ostringstream os;
        const bool s = engine.OutEffectCells(eff, se, p, sn, os, 0, 4, 16, 0);
        if (shown) *shown = s;
        return os.str();
    }
    RunSettings settings = IntervalSettings([](RunSettings& s) { s.SL_effect = 0.001; });
    std::unique_ptr<data> d;
    MCIM_MT engine;
};

TEST_F(FounderCells, MergedFoundersShowTheirGroupsValues) {
    bool shown = false;
    const std::string row =
        Cells({{0}, {1, 3}, {2}}, {0.5, 1.25, -1.0}, {0.1, 0.2, 0.3}, {0.2, 0.01, 0.5}, {1, 2, 3, 2}, &shown);
    const std::string A2 = Cell("1.2500(2)") + Cell("0.2000") + Cell("1.000e-002");
    EXPECT_EQ(row, Cell("0.5000(1)") + Cell("0.1000") + Cell("2.000e-001") + A2 + Cell("-1.0000(3)") +
                       Cell("0.3000") + Cell("5.000e-001") + A2);
    // 0.01 is below "_SL_QTL" (0.05), not below "_SL_effect" (0.001)
    EXPECT_TRUE(shown);
}

TEST_F(FounderCells, DashesWhereNoGroupOrNoSerial) {
    bool shown = true;
    const std::string dashes = Cell("---") + Cell("---") + Cell("---");
    const std::string row = Cells({{0}, {1}, {2}}, {1.0, 2.0, 3.0}, {0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}, {1, -1, 2, 3},
                                  &shown);
    EXPECT_EQ(row.substr(48), dashes + Cell("3.0000(2)") + Cell("0.1000") + Cell("5.000e-001") + dashes);
    EXPECT_FALSE(shown);
}

TEST_F(FounderCells, ZeroPValue) {
    const std::string row = Cells({{0, 1, 2, 3}}, {1.0}, {0.1}, {0.0}, {1, 1, 1, 1});
    const std::string p = kFamily.p_floor > 0.0 ? "1.000e-300" : "0.000e+000";
    EXPECT_EQ(row.substr(32, 16), Cell(p));
}

TEST_F(FounderCells, UnknownKindNamesTheOperation) {
    std::ostringstream os;
    EXPECT_EQ(error_text([&] { engine.OutEffectCells({}, {}, {}, {}, os, 0, 4, 16, 3); }),
              "Illegal kind of founder effects (3)! MCIM_MT::OutEffectCells");
}

}  // namespace
