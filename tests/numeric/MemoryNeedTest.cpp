#include "numeric/MemoryNeed.h"

#include <gtest/gtest.h>

#include "support/ErrorText.h"

namespace {

TEST(MemoryNeed, BytesForPeople) {
    EXPECT_EQ(MemoryNeed::bytes_text(0), "0 bytes");
    EXPECT_EQ(MemoryNeed::bytes_text(1023), "1023 bytes");
    EXPECT_EQ(MemoryNeed::bytes_text(1536), "1.5 kB");
    EXPECT_EQ(MemoryNeed::bytes_text(3.0 * 1024 * 1024 * 1024), "3.0 GB");
    // 2147483647 permutations of 10240 SNPs' F values: 8 bytes each.
    EXPECT_EQ(MemoryNeed::bytes_text(2147483648.0 * 10240 * 8), "160.0 TB");
}

TEST(MemoryNeed, RefusesANeedAboveWhatIsAvailable) {
    EXPECT_EQ(error_text([] { MemoryNeed::require(2048, "The scan", "lower it.", 2048); }), "");
    EXPECT_EQ(error_text([] { MemoryNeed::require(4096, "The scan", "lower it.", 2048); }),
              "The scan needs 4.0 kB of memory, more than this machine has available (2.0 kB); lower it.");
    EXPECT_GT(MemoryNeed::available_bytes(), 0.0);
}

}  // namespace
