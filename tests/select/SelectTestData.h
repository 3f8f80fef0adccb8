#pragma once
// The selector tests' data sets and a selector whose tables a test may set. The
// selectors take the run's settings in init (RunSettings{} for the defaults).

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "cfg/RunSettings.h"
#include "data/data_creator.h"
#include "select/mk_slct.h"

// A native map and data file read as the marker-interval algorithm reads them.
inline std::unique_ptr<data> LoadNative(const std::string& map, const std::string& dat) {
    return data_creator::create(RunSettings{.algorithm = 0}, 0, map, "", dat);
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
    using mk_slct::_intv_blocks;
    using mk_slct::_P_crit_1D;
    using mk_slct::_permu_max_1D;
    using mk_slct::_PermuTimes;
    using mk_slct::_slct_iv;
    using mk_slct::_slct_iv_X;
    using mk_slct::_trait_num;
};
