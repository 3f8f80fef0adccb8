#pragma once
// Helpers of the filter tests: a scratch folder with small text files, and the
// message of an expected exception.

#include "filter/Exceptions.h"

#include <gtest/gtest.h>

#include <boost/exception/diagnostic_information.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace filtertest {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("filter-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
    const std::filesystem::path& dir() const { return path_; }

private:
    std::filesystem::path path_;
};

// The error location that begins the message of a reader's error; "where" is
// "line N", or empty for the form without a line.
inline std::string location(const std::string& fileType, const std::string& path, const std::string& where) {
    return where.empty() ? "An error is detected when the program is reading the " + fileType + " file '" + path + "': "
                         : "An error is detected when the program reads to " + where + " of the " + fileType +
                               " file '" + path + "': ";
}

// The text with "{}" replaced by the path.
inline std::string withPath(std::string text, const std::string& path) {
    if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// The values of a phenotype in subject order.
template <class Phenotype>
std::vector<float> phenoValues(const Phenotype& p) {
    std::vector<float> v;
    for (std::size_t i = 0; i < p.numSubjects(); ++i) v.push_back(p.value(i));
    return v;
}

// The message of the exception of type E that f throws; fails the test otherwise.
template <class E, class F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const boost::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << boost::diagnostic_information(e);
        return {};
    }
    ADD_FAILURE() << "no exception thrown";
    return {};
}

// The same, also handing back a copy that keeps the attached tags.
template <class E, class F>
bool throwsWith(F&& f, std::string& message, const std::function<void(const E&)>& check = {}) {
    try {
        f();
    } catch (const E& e) {
        message = e.what();
        if (check) check(e);
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace filtertest
