#include "base/PopulateAhead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "base/Unwritten.h"

namespace {

// The pages of [p, p + bytes) that are resident.
std::size_t resident_pages(const char* p, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(p) / page * page;
    const std::size_t len = reinterpret_cast<std::uintptr_t>(p) + bytes - first;
    std::vector<unsigned char> in((len + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(first), len, in.data()) != 0) return 0;
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

// With more than one thread a large table's pages are mapped on a thread of their own,
// every one of them, and what was written to the table before stays as it was: the
// pages are made present, never written.
TEST(PopulateAhead, MapsEveryPageOfALargeTableAndKeepsItsBytes) {
    const std::size_t bytes = (std::size_t{6} << 20) + 12345;  // not a whole number of pages
    kels::UnwrittenBytes table(bytes);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Some pages written before: one at the front, one in the middle, the last bytes.
    for (std::size_t at : {std::size_t{0}, bytes / 2, bytes - 100}) std::memset(table.data() + at, 'x', 100);
    kels::PopulateAhead mapping(table.data(), bytes, 2);
    ASSERT_TRUE(mapping.started());
    mapping.wait();
    EXPECT_FALSE(mapping.started());
    const std::size_t pages = (bytes + page - 1) / page;
    EXPECT_GE(resident_pages(table.data(), bytes), pages);
    for (std::size_t at : {std::size_t{0}, bytes / 2, bytes - 100})
        for (std::size_t k = 0; k < 100; ++k) ASSERT_EQ(table[at + k], 'x') << at + k;
}

// Nothing is started for a run on one thread or for a table below the least size; a
// stop ends the thread whenever it comes, and stopping twice is harmless.
TEST(PopulateAhead, StartsOnlyForLargeTablesOfRunsOnSeveralThreads) {
    kels::UnwrittenBytes table(std::size_t{16} << 20);
    EXPECT_FALSE(kels::PopulateAhead(table.data(), table.size(), 1).started());
    EXPECT_FALSE(kels::PopulateAhead(table.data(), kels::PopulateAhead::kLeast - 1, 8).started());
    kels::PopulateAhead mapping(table.data(), table.size(), 8);
    EXPECT_TRUE(mapping.started());
    mapping.stop();
    EXPECT_FALSE(mapping.started());
    mapping.stop();
    // Moved: the thread goes with the object; the one assigned over is stopped first.
    kels::PopulateAhead a(table.data(), table.size(), 2), b(table.data(), table.size(), 2);
    a = std::move(b);
    EXPECT_TRUE(a.started());
    EXPECT_FALSE(b.started());
}

}  // namespace
