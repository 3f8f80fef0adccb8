#include "base/ReleaseBehind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Records the thread that destroys it.
struct Probe {
    Probe(std::atomic<int>* g, std::thread::id* w, std::vector<int>* o = nullptr, int i = 0)
        : gone(g), where(w), order(o), id(i) {}
    std::atomic<int>* gone;
    std::thread::id* where;
    std::vector<int>* order;
    int id;
    ~Probe() {
        *where = std::this_thread::get_id();
        if (order) order->push_back(id);
        ++*gone;
    }
};

// Released objects are destroyed on another thread, in the order given, each release
// after the one before it, and every one of them by the time wait() returns or the
// releaser is destroyed.
TEST(ReleaseBehind, DestroysOnAnotherThreadAndWaitsAtTheEnd) {
    std::atomic<int> gone{0};
    std::thread::id a, b, c;
    std::vector<int> order;
    {
        kels::ReleaseBehind behind;
        behind.release(std::make_unique<Probe>(&gone, &a, &order, 1), std::vector<int>(1000, 1),
                       std::make_unique<Probe>(&gone, &a, &order, 2), std::make_unique<Probe>(&gone, &a, &order, 3));
        behind.release(std::make_unique<Probe>(&gone, &b));
        behind.wait();
        EXPECT_EQ(gone, 4);
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
        behind.release(std::make_unique<Probe>(&gone, &c));
    }
    EXPECT_EQ(gone, 5);
    for (const std::thread::id& id : {a, b, c}) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
