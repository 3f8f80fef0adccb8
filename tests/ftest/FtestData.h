#pragma once
// Data shared by the F-test tests: the R reference cases and a small deterministic
// generator for synthetic traits and design columns.

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "numeric/MatFunc.h"
#include "support/Lcg.h"

namespace ftest_test {

struct ReferenceCase {
    int id = 0;
    dvec y;
    dmat X;
    dmat W;
    double F = 0, df1 = 0, df2 = 0, P = 0;
};

inline std::vector<ReferenceCase> LoadReferenceCases() {
    std::ifstream in(std::string(KELS_FIXTURES) + "/ftest_reference.txt");
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key.empty() || key[0] == '#') continue;
        if (key == "case") {
            cases.emplace_back();
            ls >> cases.back().id;
            continue;
        }
        ReferenceCase& c = cases.back();
        if (key == "F") {
            std::string k;
            ls >> c.F >> k >> c.df1 >> k >> c.df2 >> k >> c.P;
            continue;
        }
        dvec values;
        for (double v; ls >> v;) values.push_back(v);
        if (key == "y") c.y = values;
        else if (key[0] == 'X') c.X.push_back(values);
        else if (key[0] == 'W') c.W.push_back(values);
    }
    return cases;
}

using support::Lcg;

inline dvec Ones(std::size_t n) { return dvec(n, 1.0); }

// count permutations of 0 .. n-1 (Fisher-Yates on a fixed-seed generator).
inline imat Sequences(std::size_t n, int count, std::uint64_t seed) {
    Lcg g(seed);
    imat out(static_cast<std::size_t>(count), ivec(n));
    for (auto& s : out) {
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<int>(i);
        for (std::size_t i = n - 1; i > 0; --i)
            std::swap(s[i], s[static_cast<std::size_t>(g.Uniform() * static_cast<double>(i + 1))]);
    }
    return out;
}

// An F-test object together with the background groups pushed into it: the object
// keeps pointers to those columns, so they live exactly as long as it does.
template <class T>
struct Held {
    std::vector<dmat> groups;
    std::unique_ptr<T> t;
    T* operator->() const { return t.get(); }
    T& operator*() const { return *t; }
};

// Made the way every creator makes one: init, CalcuYtY, then the background groups.
template <class T, class... Args>
Held<T> Make(const dvec& y, std::vector<dmat> groups, Args&&... args) {
    Held<T> h{std::move(groups), std::make_unique<T>(std::forward<Args>(args)...)};
    h.t->init(y);
    h.t->CalcuYtY();
    for (const auto& g : h.groups) h.t->PushBackX(g);
    return h;
}

}  // namespace ftest_test
