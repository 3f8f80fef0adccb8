#pragma once
// The selector tests' data sets, the settings the selectors read, and a selector whose
// tables a test may set.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "cfg/Options.h"
#include "cfg/RunSettings.h"
#include "data/data_creator.h"
#include "select/mk_slct.h"
#include "support/KeepGlobals.h"

// The settings a selector reads, at their defaults for one test, restored afterwards.
struct SelectorScope {
    SelectorScope() {
        g_QTLMapping = 0;
        g_SL_mk = 0.05;
        g_test_wnd = 10.0;
    }
    support::KeepGlobals<std::int32_t, double, double> keep{g_QTLMapping, g_SL_mk, g_test_wnd};
};

// A native map and data file read as the marker-interval algorithm reads them.
inline std::unique_ptr<data> LoadNative(const std::string& map, const std::string& dat) {
    return data_creator::create(RunSettings::FromSettings(), 0, map, "", dat);
}

// A selector of class Base whose tables a test sets or reads directly.
template <class Base>
struct OpenSelector : Base {
    explicit OpenSelector(const data& d)
        requires std::is_same_v<Base, mk_slct>
        : Base(d) {}
    // The family's root is a virtual base: the most derived class builds it.
    explicit OpenSelector(const data& d)
        requires(!std::is_same_v<Base, mk_slct>)
        : mk_slct(d), Base(d) {}
    using mk_slct::_design;
    using mk_slct::_df1_1D;
    using mk_slct::_df2_1D;
    using mk_slct::_F_1D;
    using mk_slct::_F_crit_1D;
    using mk_slct::_intv;
    using mk_slct::_P_crit_1D;
    using mk_slct::_permu_max_1D;
    using mk_slct::_PermuTimes;
    using mk_slct::_slct_iv;
    using mk_slct::_slct_iv_X;
    using mk_slct::_trait_num;
};
