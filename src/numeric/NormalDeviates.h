#pragma once
// The normal deviates of a long serial chain (the Gibbs sampler takes one per unknown
// per sweep), drawn ahead on a second thread while the chain runs on the calling one:
// the chain then waits neither on the uniform generator's own serial chain nor on the
// polar method's logarithms and roots. The deviates, and the generator's state after
// them (the cached deviate too), are those of count calls of StatFunc::ran_gauss(seed)
// on the calling thread, whichever thread draws them: blocks are drawn one after another
// on the process-wide state, by the second thread or, when it is late, by the chain's
// own thread. With one thread (or inside a parallel region) the chain draws each
// deviate as it needs it and no other thread is used.

#include <omp.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <tuple>
#include <utility>
#include <vector>

#include "numeric/StatFunc.h"

namespace kels {

// count deviates of ran_gauss(seed) in blocks, in a ring of blocks the chain frees as it
// goes; each block is drawn by whichever thread claims it first.
class NormalDeviatesAhead {
public:
    static constexpr std::size_t kBlock = 1024;
    static constexpr std::size_t kRing = 15;  // 120 KiB, below the size that is mapped on its own

    NormalDeviatesAhead(int& seed, std::size_t count);
    NormalDeviatesAhead(const NormalDeviatesAhead&) = delete;
    NormalDeviatesAhead& operator=(const NormalDeviatesAhead&) = delete;

    // The next block of deviates, [first, last) (the chain's thread; the blocks before
    // it are free again).
    std::pair<const double*, const double*> NextBlock();
    // Draws count deviates of ran_gauss(seed) that nothing takes.
    static void DrawAndDrop(int& seed, std::size_t count);
    // The second thread: draws blocks ahead until every block is claimed.
    void DrawAhead();
    // The chain's thread, once the chain is done: every block drawn (those the chain did
    // not take too), so that the generator's state is that after count deviates.
    void Finish();

private:
    bool TryDraw();
    std::size_t BlockSize(std::size_t b) const { return b + 1 < _blocks ? kBlock : _count - b * kBlock; }

    int& _seed;
    std::size_t _count, _blocks;
    std::vector<double> _ring;
    std::size_t _taking = 0;  // the block the chain takes next
    alignas(64) std::atomic<std::size_t> _claimed{0};   // blocks claimed for drawing
    alignas(64) std::atomic<std::size_t> _drawn{0};     // blocks drawn
    alignas(64) std::atomic<std::size_t> _released{0};  // blocks the chain is done with
};

// Runs chain(next) on the calling thread, where next() gives the count deviates of
// ran_gauss(seed) in order (the chain takes at most count); the generator's state after
// is that after count deviates.
template <class Chain>
void WithNormalDeviates(int& seed, std::size_t count, Chain&& chain) {
    if (omp_get_max_threads() < 2 || omp_in_parallel() || count < 2 * NormalDeviatesAhead::kBlock) {
        std::size_t taken = 0;
        chain([&seed, &taken] {
            ++taken;
            return StatFunc::ran_gauss(seed);
        });
        if (taken < count) NormalDeviatesAhead::DrawAndDrop(seed, count - taken);
        return;
    }
    NormalDeviatesAhead ahead(seed, count);
    std::exception_ptr error;
#pragma omp parallel num_threads(2)
    {
        if (omp_get_thread_num() == 0) {
            try {
                const double* at = nullptr;
                const double* end = nullptr;
                chain([&] {
                    if (at == end) std::tie(at, end) = ahead.NextBlock();
                    return *at++;
                });
            } catch (...) {
                error = std::current_exception();
            }
            ahead.Finish();
        } else {
            ahead.DrawAhead();
        }
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace kels
