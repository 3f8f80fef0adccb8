#include "numeric/ShuffleDraws.h"

#include <thread>

#include "base/Error.h"
#include "numeric/StatFunc.h"

namespace {

constexpr const char* kEmpty = "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec";

}  // namespace

ShuffleDraws::ShuffleDraws(const ivec& v, int count) : _base(v), _count(static_cast<std::size_t>(std::max(count, 0))) {
    if (v.empty()) throw kels::Error(kEmpty);
    if (v.size() > 1) {
        ivec all(v.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
        _groups.push_back(std::move(all));
    }
    _largest = v.size();
    for (const ivec& group : _groups) _per += group.size();
    if (_per == 0) _state->drawn = _count;  // nothing to draw
}

ShuffleDraws::ShuffleDraws(const imat& blocks, int count) : _count(static_cast<std::size_t>(std::max(count, 0))) {
    if (blocks.empty() || blocks.front().empty()) throw kels::Error(kEmpty);
    _base = blocks.front();
    for (std::size_t g = 1; g < blocks.size(); ++g)
        for (int pos : blocks[g])
            if (pos < 0 || static_cast<std::size_t>(pos) >= _base.size())
                throw kels::Error("The position to be shuffled is out of range! MatFunc::ShuffleVec");
    for (std::size_t g = 1; g < blocks.size(); ++g) {
        // An empty group stops the first shuffle when it is reached.
        if (blocks[g].empty() && _count > 0) throw kels::Error(kEmpty);
        if (blocks[g].size() >= 2) _groups.push_back(blocks[g]);
    }
    for (const ivec& group : _groups) {
        _per += group.size();
        _largest = std::max(_largest, group.size());
    }
    if (_per == 0) _state->drawn = _count;  // nothing to draw
}

ShuffleDraws::ShuffleDraws(imat sequences) : _count(sequences.size()), _given(std::move(sequences)) {
    _state->drawn = _count;
}

void ShuffleDraws::Draw(std::size_t window) const {
    if (drawn() == _count) return;
    if (Start(window == 0 ? _count : std::min(_count, std::max(window, kLeastWindow)))) DrawAll();
}

std::size_t ShuffleDraws::ShufflesIn(std::size_t bytes) const {
    // A draw takes 16 bits while every group allows, as the table that holds them.
    const std::size_t each = _per * (_largest <= std::size_t{1} << 16 ? 2 : 4);
    const std::size_t fit = each == 0 ? _count : bytes / each;
    return std::min(_count, std::max(fit, kLeastWindow));
}

bool ShuffleDraws::Start(std::size_t slots, bool as_made) const {
    // The first call sets the draws up and takes them, outside the lock (a window waits
    // for shuffles being made, perhaps by threads whose own call waits for the set-up);
    // any other call returns once they are set up. A set-up that fails (no memory for the
    // draws) reaches the caller and leaves the draws to the next call; the lock rather
    // than std::call_once, whose failure would unwind through the C library.
    const std::lock_guard<std::mutex> lock(_state->setting_up);
    if (_state->started.load(std::memory_order_relaxed)) return false;
    // Written only when set (a Draw may start while others make shuffles).
    if (as_made) _state->as_made = true;
    SetUp(slots);
    return true;
}

void ShuffleDraws::SetUp(std::size_t slots) const {
    _partners = kels::IndexTable(slots * _per, _largest);
    _state->slots = slots;
    if (slots < _count) _state->made = std::make_unique<std::atomic<std::size_t>[]>(slots);  // all 0
    _state->started.store(true, std::memory_order_release);
}

void ShuffleDraws::DrawAll() const {
    const std::size_t slots = _state->slots;
    _partners.Visit([&](auto* partners) {
        for (std::size_t c = 0; c < _count; ++c) {
            const std::size_t slot = c % slots;
            // In a window, the slot's shuffle before must be made first.
            for (unsigned spin = 0; c >= slots && _state->made[slot].load(std::memory_order_acquire) != c - slots + 1;
                 ++spin) {
                if (_state->stop.load(std::memory_order_acquire)) return;
                if (spin % 64 == 63) std::this_thread::yield();
            }
            DrawShuffle(c, partners + slot * _per);
        }
    });
}

void ShuffleDraws::DrawAsMade() const {
    if (drawn() < _count) Start(1, true);
}

void ShuffleDraws::DrawNext(std::size_t c) const {
    if (c != drawn())
        throw kels::Error("The shuffles drawn as they are made are made out of their order! ShuffleDraws::Make");
    _partners.Visit([&](auto* partners) { DrawShuffle(c, partners); });
}

template <class P>
void ShuffleDraws::DrawShuffle(std::size_t c, P* partner) const {
    // The seed restarts the generator: the draws do not depend on the state before them,
    // and are drawn on a state of their own.
    static_assert(MatFunc::kShuffleSeed <= 0);
    // Group after group, each draw taken to its partner's place in the group as the
    // shuffle takes it. The state the last leaves is set as the process-wide one before
    // that shuffle is counted drawn (a thread that sees every shuffle drawn sees it).
    for (const ivec& group : _groups) {
        StatFunc::ran_uniform_places(_state->generator, _state->seed, group.size(), partner, group.size());
        partner += group.size();
    }
    if (c + 1 == _count) StatFunc::set_uniform_state(_state->generator);
    _state->drawn.store(c + 1, std::memory_order_release);
}

void ShuffleDraws::WaitFor(std::size_t count) const {
    // Draw, when it runs, draws a shuffle in a few microseconds: the wait spins on the
    // count, yielding the processor now and then.
    for (unsigned spin = 0; drawn() < count; ++spin) {
        if (!_state->started.load(std::memory_order_acquire)) Draw();
        if (spin % 64 == 63) std::this_thread::yield();
    }
}

imat ShuffleDraws::All() const {
    imat out(_count);
    for (std::size_t c = 0; c < _count; ++c) {
        out[c].resize(length(c));
        Make(c, out[c].data());
    }
    return out;
}
