#include "numeric/NormalDeviates.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

namespace {

// count deviates of ran_gauss from seed, the next three and the seed after them.
std::vector<double> by_calls(int seed, std::size_t count) {
    std::vector<double> out;
    for (std::size_t i = 0; i < count + 3; ++i) out.push_back(StatFunc::ran_gauss(seed));
    out.push_back(seed);
    return out;
}

// What a chain taking taken of count deviates sees, then as by_calls after all count.
std::vector<double> by_chain(int seed, std::size_t count, std::size_t taken) {
    std::vector<double> out;
    kels::WithNormalDeviates(seed, count, [&](auto&& deviate) {
        for (std::size_t i = 0; i < taken; ++i) out.push_back(deviate());
    });
    for (std::size_t i = taken; i < count; ++i) out.push_back(0.0);
    for (int i = 0; i < 3; ++i) out.push_back(StatFunc::ran_gauss(seed));
    out.push_back(seed);
    return out;
}

class ThreadCount {
public:
    explicit ThreadCount(int n) : _saved(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(_saved); }

private:
    int _saved;
};

}  // namespace

// The chain gets the deviates of single calls in order, on one thread and with a second
// one drawing ahead, over counts below one block, of whole and partial blocks and of
// more blocks than the ring holds; the generator's state after is that of count calls,
// also when the chain takes fewer.
TEST(NormalDeviates, TheDeviatesAndStateOfSingleCalls) {
    const std::size_t block = kels::NormalDeviatesAhead::kBlock, ring = kels::NormalDeviatesAhead::kRing;
    struct Case {
        std::size_t count, taken;
    };
    for (int threads : {1, 2, 4})
        for (const Case c : {Case{5, 5}, Case{2 * block, 2 * block}, Case{2 * block + 1, 2 * block + 1},
                             Case{3 * ring * block + 17, 3 * ring * block + 17}, Case{3 * ring * block, block + 3},
                             Case{4 * block, 0}}) {
            const ThreadCount set(threads);
            std::vector<double> expected = by_calls(-5251949, c.count);
            for (std::size_t i = c.taken; i < c.count; ++i) expected[i] = 0.0;
            EXPECT_EQ(by_chain(-5251949, c.count, c.taken), expected)
                << threads << " threads, " << c.count << " deviates, " << c.taken << " taken";
        }
}
