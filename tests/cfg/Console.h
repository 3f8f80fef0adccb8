#pragma once
// Test helpers: the program's console (std::cin, std::cout) redirected to strings, and the
// option table bound afresh for each test.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "cfg/Options.h"
#include "cfg/binding.h"

class Console {
public:
    explicit Console(const std::string& input = "") : _in(input) {
        _oldIn = std::cin.rdbuf(_in.rdbuf());
        _oldOut = std::cout.rdbuf(_out.rdbuf());
        std::cin.clear();
    }
    ~Console() {
        std::cin.rdbuf(_oldIn);
        std::cout.rdbuf(_oldOut);
        std::cin.clear();
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    std::string output() const { return _out.str(); }

private:
    std::istringstream _in;
    std::ostringstream _out;
    std::streambuf* _oldIn;
    std::streambuf* _oldOut;
};

// Binds the program's options before each test and gives every variable its default back after.
class BoundOptions : public ::testing::Test {
protected:
    void SetUp() override { bind_options(); }
    void TearDown() override { cfg::unbind_all(); }
};
