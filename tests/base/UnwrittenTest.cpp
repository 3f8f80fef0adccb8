#include "base/Unwritten.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace {

constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;

struct SpanCase {
    std::size_t bytes, span;
};

class HugeSpan : public ::testing::TestWithParam<SpanCase> {};

// Small tables stay with the ordinary allocator; a table within 512 KiB of whole huge
// pages is padded to them; a larger remainder stays on 4 KiB pages.
TEST_P(HugeSpan, PadsOnlyWhenLittleIsAdded) {
    EXPECT_EQ(kels::unwritten_detail::huge_span(GetParam().bytes), GetParam().span);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeSpan,
                         ::testing::Values(SpanCase{0, 0}, SpanCase{MiB, 0}, SpanCase{3 * MiB / 2 - 1, 0},
                                           SpanCase{3 * MiB / 2, 2 * MiB}, SpanCase{2002000, 2 * MiB},
                                           SpanCase{2 * MiB, 2 * MiB}, SpanCase{8032000, 8 * MiB},
                                           SpanCase{8 * MiB + 1, 8 * MiB + 4 * KiB},
                                           SpanCase{20000000, 20000000 / (4 * KiB) * (4 * KiB) + 4 * KiB}));

// A table on huge pages starts on one and every element is there to write and read
// back; it can grow and shrink across the size at which it moves to huge pages.
TEST(Unwritten, LargeTablesAreAlignedAndWhole) {
    for (std::size_t n : {std::size_t{1000}, 3 * MiB / 8, std::size_t{2002000} / 4, 5 * MiB + 3}) {
        std::vector<std::uint32_t, kels::Unwritten<std::uint32_t>> v(n);
        std::iota(v.begin(), v.end(), 7u);
        if (kels::unwritten_detail::huge_span(n * 4) != 0)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (2 * MiB), 0u) << n;
        v.push_back(1);
        v.resize(100);
        v.shrink_to_fit();
        EXPECT_EQ(v[99], 106u) << n;
    }
}

}  // namespace
