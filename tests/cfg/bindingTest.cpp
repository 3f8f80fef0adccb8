/*
 * Checks the table that ties option keys and switches to variables: which binding a lookup finds,
 * which value counts as the default, and which bindings are refused. The table is global, so the
 * fixture empties it after each test.
 */
#include "cfg/binding.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Binding : public ::testing::Test {
protected:
    // The bound variables are members of the fixture, so they must leave the global table before
    // the fixture is destroyed.
    void TearDown() override { cfg::unbind_all(); }
    std::int32_t first = 5, second = 6;
    std::string path = "a.txt";
};

TEST_F(Binding, FirstBindingOfASwitchOrKeyWins) {
    cfg::bind(&first, "first", cfg::type::int32, 4, true, "_first", "x");
    cfg::bind(&second, "second", cfg::type::int32, 4, true, "_second", "x");
    EXPECT_EQ(cfg::find("x"), &cfg::bindings[0]);
    EXPECT_EQ(cfg::find("_second"), &cfg::bindings[1]);
    EXPECT_EQ(cfg::find("X"), nullptr);  // keys and switches are case-sensitive
    EXPECT_EQ(cfg::by_var.at(&second)->key, "_second");
}

TEST_F(Binding, KeysAreFoundBeforeSwitches) {
    cfg::bind(&first, "first", cfg::type::int32, 4, true, "_first", "ab");
    // The text ab is the switch of one option and the key of the other; the key wins although it
    // is bound later.
    cfg::bind(&second, "second", cfg::type::int32, 4, true, "ab");
    EXPECT_EQ(cfg::find("ab")->name, "second");
}

TEST_F(Binding, DefaultIsTheValueAtBindingTime) {
    cfg::bind(&path, "path", cfg::type::string, sizeof path, true, "path");
    path = "b.txt";
    // Changed before binding, so 1 and not the initial 5 becomes the default.
    first = 1;
    cfg::bind(&first, "first", cfg::type::int32, 4, false, "_first");
    first = 2;
    cfg::assigned.insert(&first);
    cfg::reset();
    EXPECT_TRUE(cfg::assigned.empty());
    EXPECT_EQ(cfg::bindings.size(), 2u);  // reset keeps the bindings
    cfg::unbind_all();
    EXPECT_EQ(path, "a.txt");
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(cfg::bindings.empty());
    EXPECT_EQ(cfg::find("path"), nullptr);
}

TEST_F(Binding, RefusesAVariableOfAnotherSize) {
    EXPECT_THROW(cfg::bind(&first, "first", cfg::type::int16, 4, true, "_first"), std::invalid_argument);
    EXPECT_THROW(cfg::bind(nullptr, "none", cfg::type::int32, 4, true, "_none"), std::invalid_argument);
    EXPECT_TRUE(cfg::bindings.empty());
}

}  // namespace
