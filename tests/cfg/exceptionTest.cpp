/*
 * Checks that cfg::exception puts its items into the %s places in order, and that is_fatal judges
 * an error code by the mask it is given.
 */
#include "cfg/exception.h"

#include <gtest/gtest.h>

namespace {

TEST(Exception, FormatsItemsInOrderAndKeepsTheCode) {
    const cfg::exception e(cfg::err_codec_failed, "Fail to decode \"%s\" to type [%s] config \"%s\" (var: %s).",
                           {"20x", "long", "_Permutation_times", "g_PermuTimes"});
    // The checks run on a copy, so text and code must both survive copying.
    const cfg::exception copy = e;
    EXPECT_STREQ(copy.what(), "Fail to decode \"20x\" to type [long] config \"_Permutation_times\" (var: g_PermuTimes).");
    EXPECT_EQ(copy.code(), 16);
    // A message given without a code reports code 0.
    EXPECT_EQ(cfg::exception("Cannot prompt for null variable.").code(), 0);
    // No length limit: a long path is kept whole.
    const std::string path(3000, 'p');
    // 3000 letters plus the two quotes make 3002.
    EXPECT_EQ(std::string(cfg::exception("\"%s\"", {path}).what()).size(), 3002u);
}

TEST(Exception, MasksNameTheFatalCodes) {
    EXPECT_TRUE(cfg::is_fatal(cfg::err_value_required, cfg::mask_command_line));
    EXPECT_FALSE(cfg::is_fatal(cfg::err_unrecognized, cfg::mask_command_line));
    EXPECT_FALSE(cfg::is_fatal(cfg::err_assigned, cfg::mask_config_file));
    EXPECT_TRUE(cfg::is_fatal(cfg::err_codec_failed, cfg::mask_config_file));
    EXPECT_FALSE(cfg::is_fatal(cfg::err_codec_failed, cfg::mask_config_writer));
    // Even a mask with all bits set does not make err_other fatal.
    EXPECT_FALSE(cfg::is_fatal(cfg::err_other, ~0u));
}

}  // namespace
