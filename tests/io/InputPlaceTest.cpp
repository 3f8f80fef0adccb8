#include "io/InputPlace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The line of a stream's place is counted through the stream itself, which is put back
// where it stood and in the state it had: the readers go on reading after a message's
// place was found. A file and a text in memory give the same lines.
TEST(CurrentLine, CountsThroughTheStreamAndPutsItBack) {
    const std::string text = "a b\n\nc d\ne";
    const auto path = std::filesystem::temp_directory_path() / "kels-current-line.txt";
    std::ofstream(path, std::ios::binary) << text;
    std::ifstream file(path);
    std::istringstream memory(text);
    for (std::istream* in : {static_cast<std::istream*>(&file), static_cast<std::istream*>(&memory)}) {
        std::string word;
        *in >> word >> word;  // "b", on line 1
        EXPECT_EQ(current_line(*in, path.string()), 1u);
        *in >> word;  // "c", on line 3
        EXPECT_EQ(current_line(*in, path.string()), 3u);
        *in >> word;
        EXPECT_EQ(word, "d");  // read on from where it stood
        *in >> word >> word;  // "e", then a failed read at the end
        EXPECT_TRUE(in->fail());
        EXPECT_EQ(current_line(*in, path.string()), 4u);  // the last line
        EXPECT_TRUE(in->fail() && in->eof());
    }
    std::filesystem::remove(path);
}
