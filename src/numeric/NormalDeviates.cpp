#include "numeric/NormalDeviates.h"

#include <algorithm>
#include <thread>

namespace kels {

namespace {

// A short wait for another thread; under a full machine the waiting thread soon gives
// its core away.
void pause(unsigned& spins) {
    if (++spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

}  // namespace

NormalDeviatesAhead::NormalDeviatesAhead(int& seed, std::size_t count)
    : _seed(seed), _count(count), _blocks((count + kBlock - 1) / kBlock), _ring(kBlock * kRing) {}

void NormalDeviatesAhead::DrawAndDrop(int& seed, std::size_t count) {
    std::vector<double> dropped(std::min(count, kBlock));
    for (std::size_t n = 0; n < count; n += kBlock)
        StatFunc::ran_gauss_fill(seed, dropped.data(), std::min(kBlock, count - n));
}

// Claims the next block and draws it, when none is being drawn and its place in the
// ring is free. Blocks are claimed only after the one before them is drawn, so that
// they follow one another on the generator's state.
bool NormalDeviatesAhead::TryDraw() {
    std::size_t b = _claimed.load(std::memory_order_acquire);
    if (b >= _blocks || _drawn.load(std::memory_order_acquire) != b) return false;
    if (b >= _released.load(std::memory_order_acquire) + kRing) return false;
    if (!_claimed.compare_exchange_strong(b, b + 1, std::memory_order_acq_rel)) return false;
    StatFunc::ran_gauss_fill(_seed, _ring.data() + b % kRing * kBlock, BlockSize(b));
    _drawn.store(b + 1, std::memory_order_release);
    return true;
}

std::pair<const double*, const double*> NormalDeviatesAhead::NextBlock() {
    const std::size_t b = _taking++;
    _released.store(b, std::memory_order_release);
    for (unsigned spins = 0; _drawn.load(std::memory_order_acquire) <= b;)
        if (!TryDraw()) pause(spins);
    const double* first = _ring.data() + b % kRing * kBlock;
    return {first, first + BlockSize(b)};
}

void NormalDeviatesAhead::DrawAhead() {
    for (unsigned spins = 0; _claimed.load(std::memory_order_acquire) < _blocks;)
        if (TryDraw())
            spins = 0;
        else
            pause(spins);
}

void NormalDeviatesAhead::Finish() {
    _released.store(_blocks, std::memory_order_release);
    for (unsigned spins = 0; _drawn.load(std::memory_order_acquire) < _blocks;)
        if (!TryDraw()) pause(spins);
}

}  // namespace kels
