#include "filter/TextFile.h"

#include "filter/Exceptions.h"

#include "base/ByteOrderMark.h"

#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_set>

namespace Gwas::Utility {
namespace {

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

TextFile::TextFile(const std::string& fileName, std::size_t bufferSize)
    : fileName_(fileName), buf_(std::max(bufferSize, kels::kByteOrderMark.size())) {
    // A folder opens as a stream on some systems and reads as an empty file.
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec))
        GWAS_THROW(FileNotOpenedException() << TagFileName(fileName) << TagFileRole("a folder"));
    in_.open(fileName, std::ios::in | std::ios::binary);
    if (!in_) GWAS_THROW(FileNotOpenedException() << TagFileName(fileName));
    // A byte-order mark before the first line is no part of the text; the offsets and
    // line numbers stay those of the file.
    if (fill() && end_ >= kels::kByteOrderMark.size() &&
        kels::byte_order_mark_length(std::string_view(buf_.data(), end_)) > 0)
        pos_ = kels::kByteOrderMark.size();
}

bool TextFile::fill() {
    bufOffset_ += end_;
    pos_ = 0;
    end_ = 0;
    if (!in_) return false;
    in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    end_ = static_cast<std::size_t>(in_.gcount());
    return end_ > 0;
}

void TextFile::seek(std::uint64_t offset) {
    if (offset >= bufOffset_ && offset <= bufOffset_ + end_) {
        pos_ = static_cast<std::size_t>(offset - bufOffset_);
        return;
    }
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    bufOffset_ = offset;
    pos_ = end_ = 0;
}

bool TextFile::atEnd() { return pos_ == end_ && !fill(); }

bool TextFile::nextToken(std::string& token) {
    token.clear();
    for (;;) {
        if (pos_ == end_ && !fill()) return false;
        const char c = buf_[pos_];
        if (c == '\n') return false;
        if (!isSpace(c)) break;
        ++pos_;
    }
    for (;;) {
        const std::size_t start = pos_;
        while (pos_ < end_ && !isSpace(buf_[pos_])) ++pos_;
        token.append(buf_.data() + start, pos_ - start);
        if (pos_ < end_) break;
        if (!fill()) return true;
    }
    if (buf_[pos_] != '\n') ++pos_;
    return true;
}

std::string TextFile::readToken() {
    std::string token;
    nextToken(token);
    return token;
}

bool TextFile::skipSpaces() {
    for (;;) {
        if (pos_ == end_ && !fill()) return false;
        const char c = buf_[pos_];
        if (!isSpace(c)) return true;
        if (c == '\n') ++lineNo_;
        ++pos_;
    }
}

void TextFile::skipLine() {
    for (;;) {
        if (pos_ == end_ && !fill()) return;
        const void* nl = std::memchr(buf_.data() + pos_, '\n', end_ - pos_);
        if (nl) {
            pos_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data()) + 1;
            ++lineNo_;
            return;
        }
        pos_ = end_;
    }
}

void TextFile::endRow(std::size_t columns, bool closingSemicolon) {
    std::string token;
    if (nextToken(token) && closingSemicolon && token == ";") {
        ++columns;
        nextToken(token);
    }
    if (!token.empty())
        GWAS_THROW(ExtraColumnException() << TagItem(token) << TagColumnNo(columns + 1) << TagLineNo(lineNo_));
    skipLine();
}

std::size_t TextFile::takeLines(std::string& out, std::size_t maxRows, std::size_t minBytes, std::size_t minRows,
                                std::size_t maxBytes, std::vector<std::size_t>* rowBounds) {
    const std::size_t start = out.size();
    std::size_t rows = 0;
    std::size_t line = out.size();  // where the current line begins in out
    bool filled = false;  // the current line holds a token character
    const auto endLine = [&](std::size_t end) {
        if (filled && rowBounds) {
            rowBounds->push_back(line);
            rowBounds->push_back(end);
        }
        rows += filled;
        filled = false;
    };
    while (rows < maxRows) {
        if (pos_ == end_ && !fill()) break;
        const void* nl = std::memchr(buf_.data() + pos_, '\n', end_ - pos_);
        const std::size_t stop = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data()) + 1 : end_;
        for (std::size_t i = pos_; i < stop && !filled; ++i) filled = !isSpace(buf_[i]);
        out.append(buf_.data() + pos_, stop - pos_);
        pos_ = stop;
        if (nl) {
            ++lineNo_;
            endLine(out.size() - 1);
            line = out.size();
            const std::size_t bytes = out.size() - start;
            if ((bytes >= minBytes && rows >= minRows) || bytes >= maxBytes) break;
        }
    }
    endLine(out.size());
    return rows;
}

bool TextFile::readLineTokens(std::vector<std::string>& tokens) {
    tokens.clear();
    if (!skipSpaces()) return false;
    std::string token;
    while (nextToken(token)) tokens.push_back(std::move(token));
    return true;
}

bool TextFile::readTokens(std::vector<std::string>& tokens, std::size_t numCols) {
    readLineTokens(tokens);
    if (tokens.size() == numCols) return numCols != 0;
    if (tokens.empty()) GWAS_THROW(UnexpectedEofException() << TagLineNo(lineNo_));
    GWAS_THROW(NumItemsException() << TagExpectedNumItems(numCols) << TagActualNumItems(tokens.size())
                                   << TagItemType("column") << TagItemTypePlural("columns")
                                   << TagLineNo(lineNo_));
}

namespace {

// The line heads of the lines that begin in [begin, end) of a file of size bytes (a line
// begins at `from` and after every line end), line numbers counted from 0 at `from`; a
// head that runs past end is read to its end. newlines: the line ends before end (those
// at end - 1 and after begin a line of the next part).
struct PartHeads {
    std::vector<TextFile::LineHead> heads;
    std::uint32_t newlines = 0;
};

PartHeads partHeads(int fd, std::uint64_t from, std::uint64_t begin, std::uint64_t end, std::uint64_t size) {
    PartHeads part;
    enum { seek, token, skip } mode = begin == from ? seek : skip;
    // A part after the first starts one byte early: a line end there begins its first line.
    std::uint64_t offset = begin == from ? begin : begin - 1;  // of buf[0]
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(1) << 20, size - offset)));
    for (;;) {
        const ssize_t got = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return part;
        const char* const data = buf.data();
        const std::size_t n = static_cast<std::size_t>(got);
        for (std::size_t k = 0; k < n; ++k) {
            if (mode == skip) {
                if (offset + k >= end) return part;  // no line of this part begins any more
                const void* nl = std::memchr(data + k, '\n', n - k);
                if (!nl) break;
                k = static_cast<std::size_t>(static_cast<const char*>(nl) - data);
            }
            const char c = data[k];
            if (c == '\n') {
                if (offset + k + 1 >= end) return part;  // the next line begins in the next part
                ++part.newlines;
                mode = seek;
            } else if (isSpace(c)) {
                if (mode == token) mode = skip;
            } else if (mode == seek) {  // the line began in this part, whatever its blanks
                part.heads.push_back({std::string(1, c), part.newlines});
                mode = token;
            } else {
                part.heads.back().token += c;
            }
        }
        offset += n;
    }
}

} // namespace

std::optional<std::vector<TextFile::LineHead>> TextFile::lineHeads(std::size_t parts) const {
    const int fd = ::open(fileName_.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0) return std::nullopt;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const std::uint64_t from = tell();
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t bytes = size > from ? size - from : 0;
    if (parts == 0) {  // one a thread, of a few MiB at least
        constexpr std::uint64_t least = std::uint64_t(1) << 22;
        parts = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(1, omp_get_max_threads()), bytes / least + 1));
    }
    parts = static_cast<std::size_t>(std::clamp<std::uint64_t>(parts, 1, std::max<std::uint64_t>(bytes, 1)));  // none empty
    std::vector<PartHeads> part(parts);
    const auto at = [&](std::size_t k) { return from + bytes * k / parts; };
#pragma omp parallel for schedule(dynamic, 1) if (parts > 1)
    for (std::size_t i = 0; i < parts; ++i) part[i] = partHeads(fd, from, at(i), at(i + 1), size);
    ::close(fd);
    std::vector<LineHead> heads;
    std::uint32_t line = lineNo_;
    for (auto& p : part) {
        for (auto& h : p.heads) heads.push_back({std::move(h.token), line + h.lineNo});
        line += p.newlines;
    }
    return heads;
}

void TextFile::remember() { remembered_ = place(); }

void TextFile::restore() { goTo(remembered_); }

void TextFile::goTo(const Place& p) {
    seek(p.offset);
    lineNo_ = p.lineNo;
}

void checkUniqueness(const std::vector<std::string>& names, const std::string& itemType) {
    std::unordered_set<std::string> seen;
    for (const auto& n : names)
        if (!seen.insert(n).second) GWAS_THROW(ItemDuplicatedException() << TagItem(n) << TagItemType(itemType));
}

} // namespace Gwas::Utility
