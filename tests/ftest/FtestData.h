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

#include <omp.h>

#include "ftest/Hend3_ST.h"
#include "numeric/MatFunc.h"
#include "support/Lcg.h"
#include "support/ThreadCount.h"

namespace ftest_test {

// Reads a reference file of cases: "case <id> ..." starts a case, the line that begins
// with stats_key holds its results (read_stats reads the rest of that line), and every
// other line is a named vector of values (add_vector receives the name and the values).
template <class Case, class ReadStats, class AddVector>
std::vector<Case> LoadCases(const std::string& file, const std::string& stats_key, ReadStats read_stats,
                            AddVector add_vector) {
    std::ifstream in(std::string(KELS_FIXTURES) + "/" + file);
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (key.empty() || key[0] == '#') continue;
        if (key == "case") {
            cases.emplace_back();
            ls >> cases.back().id;
        } else if (key == stats_key) {
            read_stats(cases.back(), ls);
        } else {
            dvec values;
            for (double v; ls >> v;) values.push_back(v);
            add_vector(cases.back(), key, std::move(values));
        }
    }
    return cases;
}

struct ReferenceCase {
    int id = 0;
    dvec y;
    dmat X;
    dmat W;
    double F = 0, df1 = 0, df2 = 0, P = 0;
};

inline std::vector<ReferenceCase> LoadReferenceCases() {
    return LoadCases<ReferenceCase>(
        "ftest_reference.txt", "F",
        [](ReferenceCase& c, std::istream& ls) {
            std::string k;
            ls >> c.F >> k >> c.df1 >> k >> c.df2 >> k >> c.P;
        },
        [](ReferenceCase& c, const std::string& key, dvec values) {
            if (key == "y") c.y = std::move(values);
            else if (key[0] == 'X') c.X.push_back(std::move(values));
            else if (key[0] == 'W') c.W.push_back(std::move(values));
        });
}

// A trait group with its background X, test columns W and R's multivariate anova.
struct WilksCase {
    int id = 0;
    dmat Y;  // trait rows
    dmat X;
    dmat W;
    double lambda = 0, F = 0, df1 = 0, df2 = 0, P = 0;
};

inline std::vector<WilksCase> LoadWilksCases() {
    return LoadCases<WilksCase>(
        "wilks_reference.txt", "Wilks",
        [](WilksCase& c, std::istream& ls) {
            std::string k;
            ls >> c.lambda >> k >> c.F >> k >> c.df1 >> k >> c.df2 >> k >> c.P;
        },
        [](WilksCase& c, const std::string& key, dvec values) {
            if (key[0] == 'Y') c.Y.push_back(std::move(values));
            else if (key[0] == 'X') c.X.push_back(std::move(values));
            else if (key[0] == 'W') c.W.push_back(std::move(values));
        });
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

using support::ThreadCount;

// An F-test object together with the background groups pushed into it: the object
// keeps pointers to those columns, so they live exactly as long as it does.
template <class T>
struct Held {
    std::vector<dmat> groups;
    std::unique_ptr<T> t;
    T* operator->() const { return t.get(); }
    T& operator*() const { return *t; }
};

// F and P of one FTest.
struct FResult {
    double F = -1.0, P = -1.0;
};

inline FResult RunFTest(Hend3_ST& t, const dmat& W) {
    FResult r;
    r.P = t.FTest(W, &r.F, true);
    return r;
}

// Made the way every creator makes one: init, CalcuYtY, then the background groups.
// y is the trait vector, or the trait rows of a group for the joint forms.
template <class T, class Response, class... Args>
Held<T> Make(const Response& y, std::vector<dmat> groups, Args&&... args) {
    Held<T> h{std::move(groups), std::make_unique<T>(std::forward<Args>(args)...)};
    h.t->init(y);
    h.t->CalcuYtY();
    for (const auto& g : h.groups) h.t->PushBackX(g);
    return h;
}

// Made by Make, then SetX: ready for FTest.
template <class T, class Response>
Held<T> MakeSet(const Response& y, std::vector<dmat> groups) {
    Held<T> h = Make<T>(y, std::move(groups));
    h->SetX();
    return h;
}

}  // namespace ftest_test
