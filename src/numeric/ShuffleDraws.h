#pragma once
// The shuffles of a permutation test in two parts: the uniform generator's draws, one
// chain in a fixed order (each draw follows from the one before, so they are taken on
// one thread and kept as positions), and the shuffles made from the positions, which do
// not depend on each other and can be made on any thread, each straight into the place
// that needs it. MatFunc::ShuffleVec makes the same shuffles one after the other.
// The draws are taken by Draw, or at the first shuffle made; while Draw runs on one
// thread, others can make the shuffles already drawn (Make waits for the rest). They
// restart the generator from a fixed seed, so they depend on nothing drawn before them:
// they are drawn on a generator state of their own, which becomes the process-wide
// state once the last is drawn.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/IndexTable.h"
#include "numeric/MatFunc.h"
#include "numeric/StatFunc.h"

class ShuffleDraws {
public:
    ShuffleDraws() = default;
    // count shuffles of v: each entry in turn swapped with a partner drawn over all
    // positions. The generator restarts from MatFunc::kShuffleSeed when the draws are taken.
    ShuffleDraws(const ivec& v, int count);
    // count copies of blocks[0], each shuffled within every group blocks[1..] (positions
    // in blocks[0]) in turn, as ShuffleVec(blocks, ...) shuffles them.
    ShuffleDraws(const imat& blocks, int count);
    // Shuffles made elsewhere: shuffle c is sequences[c].
    explicit ShuffleDraws(imat sequences);

    std::size_t count() const { return _count; }
    // Whether the shuffles were given in full (otherwise drawn: each permutes values()).
    bool given() const { return !_given.empty(); }
    // The length of shuffle c.
    std::size_t length(std::size_t c) const { return _given.empty() ? _base.size() : _given[c].size(); }
    // The values the shuffles permute (a given shuffle's own values).
    const ivec& values(std::size_t c) const { return _given.empty() ? _base : _given[c]; }

    // Takes every draw, one shuffle's after the other (the first call only: later calls,
    // and calls on other threads meanwhile, return once the draws are set up, and Make
    // waits for them); the generator's state after it is the last draw's, as after
    // ShuffleVec. With a window (at least kLeastWindow shuffles), the
    // draws of only that many shuffles are kept at a time: the draws of shuffle c wait
    // until shuffle c - window is made, and every shuffle is made once, by threads that
    // make them about in order (a stream into the index table).
    void Draw(std::size_t window = 0) const;
    static constexpr std::size_t kLeastWindow = 64;
    // The shuffles whose draws fit in bytes (at least kLeastWindow, at most all): a window
    // of that size for Draw.
    std::size_t ShufflesIn(std::size_t bytes) const;
    // Leaves each shuffle's draws to the call that makes it (unless the draws are taken
    // already): shuffles made in order, 0, 1, ..., on one thread, each drawing its own,
    // and no table of them kept (a run on one thread); one made out of that order is
    // refused. The generator's state after the last is the process-wide one, as after Draw.
    void DrawAsMade() const;
    // Ends a Draw in a window that waits for shuffles no one will make (a failed run).
    void Stop() const { _state->stop.store(true, std::memory_order_release); }
    // The shuffles whose draws are taken: 0 .. drawn() - 1.
    std::size_t drawn() const { return _state->drawn.load(std::memory_order_acquire); }

    // Writes shuffle c to out[0 .. length(c) - 1]: at once when it is drawn, after Draw
    // has drawn it while Draw runs, after Draw otherwise.
    template <class T>
    void Make(std::size_t c, T* out) const {
        if (!_given.empty()) {
            std::copy(_given[c].begin(), _given[c].end(), out);
            return;
        }
        if (_state->as_made)
            DrawNext(c);
        else
            WaitFor(c + 1);
        std::copy(_base.begin(), _base.end(), out);
        if (_per == 0) return;
        const std::size_t slot = c % _state->slots;
        _partners.Visit([&](const auto* partner) { Swap(partner + slot * _per, out); });
        if (_state->made) _state->made[slot].store(c + 1, std::memory_order_release);
    }
    // Every shuffle, as ShuffleVec gives them.
    imat All() const;

private:
    // Returns once count shuffles are drawn.
    void WaitFor(std::size_t count) const;
    // Sizes the draws' table for slots shuffles' draws at a time.
    void SetUp(std::size_t slots) const;
    // Takes the draws.
    void DrawAll() const;
    // Takes the draws of shuffle c, the next one, to partner[0 .. _per - 1].
    template <class P>
    void DrawShuffle(std::size_t c, P* partner) const;
    // Takes the draws of shuffle c to the one slot, refusing any but the next shuffle.
    void DrawNext(std::size_t c) const;
    // Sets the draws up for slots shuffles' draws at a time, drawn by Make when as_made
    // (the first call only: false for any other).
    bool Start(std::size_t slots, bool as_made = false) const;
    template <class P, class T>
    void Swap(const P* partner, T* out) const {
        for (const ivec& group : _groups) {
            for (std::size_t l = 0; l < group.size(); ++l)
                std::swap(out[group[l]], out[group[partner[l]]]);
            partner += group.size();
        }
    }

    ivec _base;
    imat _groups;          // the groups drawn in, in order: positions in _base
    std::size_t _per = 0;  // draws per shuffle: the groups' sizes summed
    std::size_t _count = 0;
    // Each draw as its partner's place in the group, shuffle after shuffle (shuffle c in
    // slot c % slots); 16 bits while every group allows. Sized and written by Draw.
    mutable kels::IndexTable _partners;
    std::size_t _largest = 0;  // the largest group
    imat _given;
    struct State {
        std::mutex setting_up;  // held by the call that sets the draws up
        std::atomic<bool> started{false};
        std::atomic<std::size_t> drawn{0};
        std::atomic<bool> stop{false};
        std::size_t slots = 1;
        bool as_made = false;  // drawn by Make (DrawAsMade)
        // The generator's state and seed as the draws go on (the seed restarts it).
        StatFunc::UniformState generator;
        int seed = MatFunc::kShuffleSeed;
        // In a window: per slot, the shuffles made from it (the last one's number + 1).
        std::unique_ptr<std::atomic<std::size_t>[]> made;
    };
    std::unique_ptr<State> _state = std::make_unique<State>();
};
