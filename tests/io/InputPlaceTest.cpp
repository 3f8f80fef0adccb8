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

// A byte-order mark is skipped only at the start of a stream; a text shorter than the
// mark, or one that begins with two of its three bytes, is read whole. Rewinding comes
// back past the mark, and the offsets stay those of the file.
TEST(ByteOrderMark, SkippedAtTheStartOnly) {
    struct Case {
        std::string text, first_word;
        std::streamoff begins;
    };
    for (const Case& c : {Case{"\xEF\xBB\xBFword rest", "word", 3}, Case{"word rest", "word", 0},
                          Case{"\xEF\xBBword", "\xEF\xBBword", 0}, Case{"\xEF", "\xEF", 0}, Case{"", "", 0},
                          Case{"\xEF\xBB\xBF", "", 3}}) {
        std::istringstream in(c.text);
        skip_byte_order_mark(in);
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), c.begins) << c.text;
        std::string word;
        in >> word;
        EXPECT_EQ(word, c.first_word) << c.text;
        rewind_input(in);
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), c.begins) << c.text;
        // Elsewhere the stream stays where it is.
        in.seekg(1);
        skip_byte_order_mark(in);
        if (!c.text.empty()) EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), 1) << c.text;
    }
}

// The readers that open their file past a mark count their lines as the file has them.
TEST(ByteOrderMark, OpenedInputsBeginPastItAndCountLinesAsTheFile) {
    const auto path = std::filesystem::temp_directory_path() / "kels-bom.txt";
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF_Population F2\n_Genotypes 3\n";
    std::ifstream in;
    open_input(in, path.string(), "Can not open");
    std::string word;
    in >> word >> word >> word;
    EXPECT_EQ(word, "_Genotypes");
    EXPECT_EQ(current_line(in, path.string()), 2u);
    std::filesystem::remove(path);
}
