#pragma once
// An input text file read as whitespace-separated tokens with line numbers.
// Reading goes through a large buffer of its own, so genotype bodies of many
// gigabytes are tokenised without a stream call per character.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace Gwas::Utility {

class TextFile {
public:
    // Throws Gwas::FileNotOpenedException with the file name when it cannot be opened.
    // A UTF-8 byte-order mark before the first line is skipped (the buffer holds at
    // least its three bytes).
    explicit TextFile(const std::string& fileName, std::size_t bufferSize = std::size_t(1) << 20);
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // The next token of the current line; false (and an empty token) at the line
    // end, which stays unread, or at the end of the file. Never passes a line end.
    bool nextToken(std::string& token);
    std::string readToken();
    // The tokens of the next line that holds any; false with no token at the end of the file.
    bool readLineTokens(std::vector<std::string>& tokens);
    // readLineTokens that insists on exactly numCols tokens (Gwas::UnexpectedEofException
    // at the end of the file, Gwas::NumItemsException for another count).
    bool readTokens(std::vector<std::string>& tokens, std::size_t numCols);

    // Skips whitespace including line ends, counting lines; false at the end of the file.
    bool skipSpaces();
    // Skips the rest of the current line and its line end.
    void skipLine();
    // Ends a row of which `columns` tokens have been read: the line must hold nothing
    // more, except, with `closingSemicolon` (the bodies of a data file), one ";". Skips
    // the line end; another token throws Gwas::ExtraColumnException with the line.
    void endRow(std::size_t columns, bool closingSemicolon);
    bool atEnd();

    std::uint32_t lineNo() const { return lineNo_; }
    const std::string& fileName() const { return fileName_; }

    // Appends to out the text of the next lines up to and including the one that
    // completes maxRows lines holding more than white space, or the lines that reach
    // minBytes and hold minRows such lines, or those that reach maxBytes, or the end of
    // the file; counts them. Returns those rows. With rows given, appends the offsets in
    // out of each such row's first character and of its end.
    std::size_t takeLines(std::string& out, std::size_t maxRows, std::size_t minBytes, std::size_t minRows = 0,
                          std::size_t maxBytes = SIZE_MAX, std::vector<std::size_t>* rows = nullptr);

    // The first token of every line from the current position on that holds more than
    // white space (the rest of the current line counts as a line), with its line number:
    // the names of a body's rows. Read on all threads in parts of the file (0: one a
    // thread); the position does not move. Nothing for a file that is no regular file.
    struct LineHead {
        std::string token;
        std::uint32_t lineNo;
    };
    std::optional<std::vector<LineHead>> lineHeads(std::size_t parts = 0) const;

    // Remembers the current position and line, and goes back to them.
    void remember();
    void restore();
    // The same with any number of places.
    struct Place {
        std::uint64_t offset = 0;
        std::uint32_t lineNo = 1;
    };
    Place place() const { return {tell(), lineNo_}; }
    void goTo(const Place& p);

private:
    bool fill();
    void seek(std::uint64_t offset);
    std::uint64_t tell() const { return bufOffset_ + pos_; }

    std::string fileName_;
    std::ifstream in_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bufOffset_ = 0;  // file offset of buf_[0]
    std::uint32_t lineNo_ = 1;
    Place remembered_;
};

// The names must be distinct: the first repeated one throws Gwas::ItemDuplicatedException.
void checkUniqueness(const std::vector<std::string>& names, const std::string& itemType);

} // namespace Gwas::Utility
