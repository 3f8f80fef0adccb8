#include "numeric/ShuffleDraws.h"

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
    Draw();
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
    Draw();
}

ShuffleDraws::ShuffleDraws(imat sequences) : _count(sequences.size()), _given(std::move(sequences)) {}

void ShuffleDraws::Draw() {
    for (const ivec& group : _groups) _per += group.size();
    if (_per == 0 || _count == 0) return;
    std::size_t largest = 0;
    for (const ivec& group : _groups) largest = std::max(largest, group.size());
    _partners = kels::IndexTable(_count * _per, largest);
    // The draws of every shuffle one after the other, group after group, each taken to
    // its partner's place in the group as the shuffle takes it.
    _partners.Visit([&](auto* partner) {
        int seed = MatFunc::kShuffleSeed;
        for (std::size_t c = 0; c < _count; ++c)
            for (const ivec& group : _groups) {
                StatFunc::ran_uniform_places(seed, group.size(), partner, group.size());
                partner += group.size();
            }
    });
}

imat ShuffleDraws::All() const {
    imat out(_count);
    for (std::size_t c = 0; c < _count; ++c) {
        out[c].resize(length(c));
        Make(c, out[c].data());
    }
    return out;
}
