#include "numeric/ShuffleDraws.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "numeric/StatFunc.h"

namespace {

// The shuffles by their rule: from the fixed seed, each copy of the base has every group
// of two or more positions shuffled in turn, each position swapped with the one at the
// place a uniform draw gives.
imat ByTheRule(const ivec& base, const imat& groups, int count) {
    int seed = MatFunc::kShuffleSeed;
    imat out;
    for (int c = 0; c < count; ++c) {
        ivec v = base;
        for (const ivec& g : groups) {
            if (g.size() < 2) continue;
            dvec u(g.size());
            StatFunc::ran_uniform_fill(seed, u.data(), u.size());
            for (std::size_t l = 0; l < g.size(); ++l)
                std::swap(v[g[l]], v[g[static_cast<std::size_t>(u[l] * static_cast<double>(g.size()))]]);
        }
        out.push_back(v);
    }
    return out;
}

ivec Range(int from, int to) {
    ivec v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

struct ShuffleCase {
    std::string name;
    ivec base;
    imat groups;  // empty: one group of every position
    int count;
};

}  // namespace

// Shuffles made one by one from the kept draws, in any order, are the rule's shuffles, with
// positions kept in 16 bits and, for groups of more than 65536, in 32.
TEST(ShuffleDraws, ShufflesMadeFromTheDrawsFollowTheRule) {
    const std::vector<ShuffleCase> cases = {
        {"plain", {7, 3, 9, 1, 4}, {}, 6},
        {"groups", Range(0, 8), {{0, 2, 4}, {7}, {1, 3, 5, 6}}, 5},
        {"one position", {4}, {}, 3},
        {"wide", Range(0, 70000), {}, 2},
        {"wide group", Range(0, 70003), {{70002, 1}, Range(0, 70001)}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool plain = c.groups.empty();
        imat blocks{c.base};
        blocks.insert(blocks.end(), c.groups.begin(), c.groups.end());
        const ShuffleDraws draws = plain ? ShuffleDraws(c.base, c.count) : ShuffleDraws(blocks, c.count);
        const imat expected = ByTheRule(c.base, plain ? imat{Range(0, static_cast<int>(c.base.size()))} : c.groups,
                                        c.count);
        ASSERT_EQ(draws.count(), static_cast<std::size_t>(c.count));
        EXPECT_FALSE(draws.given());
        for (int k = c.count - 1; k >= 0; --k) {
            ivec v(draws.length(static_cast<std::size_t>(k)));
            draws.Make(static_cast<std::size_t>(k), v.data());
            ASSERT_EQ(v, expected[static_cast<std::size_t>(k)]) << "shuffle " << k;
        }
        EXPECT_EQ(draws.All(), expected);
        imat out;
        if (plain)
            MatFunc::ShuffleVec(c.base, c.count, out);
        else
            MatFunc::ShuffleVec(blocks, c.count, out);
        EXPECT_EQ(out, expected);
    }
}

TEST(ShuffleDraws, GivenShufflesAndRefusals) {
    const ShuffleDraws given(imat{{2, 0, 1}, {}});
    EXPECT_TRUE(given.given());
    EXPECT_EQ(given.count(), 2u);
    EXPECT_EQ(given.length(1), 0u);
    EXPECT_EQ(given.All(), (imat{{2, 0, 1}, {}}));
    EXPECT_EQ(ShuffleDraws(ivec{1, 2}, 0).All(), imat{});

    const std::string empty = "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec";
    const auto message = [](auto&& make) {
        try {
            make();
        } catch (const kels::Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([] { ShuffleDraws(ivec{}, 2); }), empty);
    EXPECT_EQ(message([] { ShuffleDraws(imat{}, 2); }), empty);
    EXPECT_EQ(message([] { ShuffleDraws(imat{{0, 1}, {0}, {}}, 1); }), empty);
    EXPECT_EQ(message([] { ShuffleDraws(imat{{0, 1}, {0}, {}}, 0); }), "no error");
    EXPECT_EQ(message([] { ShuffleDraws(imat{{0, 1}, {0, 2}}, 1); }),
              "The position to be shuffled is out of range! MatFunc::ShuffleVec");
}

// Drawn on one thread while others make the shuffles (each waiting for its draws), with
// every draw kept or a window of them, or at the first shuffle made, the shuffles are the
// rule's, and the generator goes on from where ShuffleVec leaves it (the generator is one
// for the process: one set of shuffles is drawn at a time). A window's Draw waits for the
// shuffles before to be made, and Stop ends it.
TEST(ShuffleDraws, MadeWhileDrawnOnAnotherThread) {
    const ivec base = Range(0, 300);
    const int count = 400;
    const imat expected = ByTheRule(base, {base}, count);
    auto next = [] {
        int seed = 12345;
        return StatFunc::ran_uniform(seed);
    };
    imat out;
    MatFunc::ShuffleVec(base, count, out);
    const double after = next();
    for (const std::size_t window : {std::size_t{0}, ShuffleDraws::kLeastWindow, std::size_t{1000}})
        for (const bool drawing : {true, false}) {
            if (!drawing && window > 0) continue;
            SCOPED_TRACE(drawing ? "drawn on another thread, window " + std::to_string(window)
                                 : "drawn at the first shuffle");
            // The drawing thread starts before the makers or after them (a maker that comes
            // first takes the draws itself, and the drawing thread's call returns).
            for (const bool first : {true, false}) {
                const ShuffleDraws draws(base, count);
                EXPECT_EQ(draws.drawn(), 0u);
                std::thread draw;
                if (drawing && first) draw = std::thread([&] { draws.Draw(window); });
                imat made(static_cast<std::size_t>(count), ivec(base.size()));
                std::vector<std::thread> makers;
                for (int m = 0; m < 3; ++m)
                    makers.emplace_back([&, m] {
                        for (int c = m; c < count; c += 3) draws.Make(static_cast<std::size_t>(c), made[c].data());
                    });
                if (drawing && !first) draw = std::thread([&] { draws.Draw(window); });
                for (auto& t : makers) t.join();
                if (drawing) draw.join();
                EXPECT_EQ(draws.drawn(), static_cast<std::size_t>(count));
                EXPECT_EQ(made, expected);
                EXPECT_EQ(next(), after);
            }
        }
    const ShuffleDraws waiting(base, count);
    std::thread draw([&] { waiting.Draw(ShuffleDraws::kLeastWindow); });
    while (waiting.drawn() < ShuffleDraws::kLeastWindow) std::this_thread::yield();
    waiting.Stop();
    draw.join();
    EXPECT_EQ(waiting.drawn(), ShuffleDraws::kLeastWindow);
}

// Drawn as they are made (one thread, no table of draws): the rule's shuffles, made in
// order, and the generator's state after them that of Draw; a shuffle made out of order
// is refused, and draws taken already are made as usual.
TEST(ShuffleDraws, DrawnAsTheyAreMadeInOrder) {
    const ivec base = Range(0, 50);
    const int count = 40;
    const imat expected = ByTheRule(base, {base}, count);
    ShuffleDraws(base, count).Draw();
    const StatFunc::UniformState after = StatFunc::uniform_state();
    StatFunc::set_uniform_state({});

    const ShuffleDraws as_made(base, count);
    as_made.DrawAsMade();
    EXPECT_EQ(as_made.drawn(), 0u);
    EXPECT_EQ(as_made.All(), expected);
    EXPECT_EQ(StatFunc::uniform_state(), after);

    const ShuffleDraws skipping(base, count);
    skipping.DrawAsMade();
    ivec v(base.size());
    skipping.Make(0, v.data());
    EXPECT_THROW(skipping.Make(2, v.data()), kels::Error);

    const ShuffleDraws drawn(base, count);
    drawn.Draw();
    drawn.DrawAsMade();
    EXPECT_EQ(drawn.All(), expected);
}

// The window a number of bytes holds: the shuffles whose draws fit (16 bits a draw while
// every group allows, 32 beyond), never fewer than the least window nor more than all.
TEST(ShuffleDraws, ShufflesInBytes) {
    struct Case {
        std::string name;
        ShuffleDraws draws;
        std::size_t bytes, expected;
    };
    const ivec large = Range(0, 70000);
    Case cases[] = {
        {"1000 observations in 1 MiB", ShuffleDraws(Range(0, 1000), 1000), std::size_t{1} << 20, 524},
        {"fewer shuffles than fit", ShuffleDraws(Range(0, 1000), 100), std::size_t{1} << 20, 100},
        {"fewer bytes than the least window", ShuffleDraws(Range(0, 1000), 1000), 1000, ShuffleDraws::kLeastWindow},
        {"two groups drawn in", ShuffleDraws(imat{Range(0, 600), Range(0, 300), Range(300, 500), {599}}, 1000),
         100000, 100},
        {"32-bit draws beyond 65536", ShuffleDraws(large, 1000), 28000000, 100},
        {"nothing to draw", ShuffleDraws(ivec{7}, 1000), 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.draws.ShufflesIn(c.bytes), c.expected);
    }
}
