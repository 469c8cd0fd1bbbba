#pragma once

// Whitespace-separated tokens read from a FILE* through one fixed buffer, with
// quick paths for the long runs of numbers of a grid. Separators are those of
// the C locale whatever setlocale the GUI made; the numbers themselves are
// converted as NumberText.h converts them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class TokenReader {
public:
    // Longest token accepted; values of these files are short numbers, so a
    // longer token is a broken or hostile file, not data.
    static constexpr size_t kMaxTokenLength = 4096;
    static constexpr size_t kBufferSize = 64 * 1024;

    enum class Status { Token, End, TooLong, ReadError };

    // Where the next token search starts: restoring it reads the same tokens again.
    struct Position {
        long long offset = -1;
        long long line = 1;
    };

    // Reads from the file's current position. name is used in error texts.
    TokenReader(FILE *file, std::string name, long long firstLine = 1);
    TokenReader(const TokenReader &) = delete;
    TokenReader &operator=(const TokenReader &) = delete;

    // The token stays valid until the next call that reads or moves.
    Status next(std::string_view &token);
    // Reads and throws away tokens until `count` were skipped or the file ended;
    // returns how many were skipped through `skipped`.
    Status skip(size_t count, size_t &skipped);

    // Converts the tokens that lie whole in the buffer, as parseDecimal or
    // parseDecimalInt32 would, into out, up to count of them, and returns how
    // many: a quick path for long runs of numbers. It stops before a token
    // that is no such number or that the buffer cuts, which the caller then
    // reads with next().
    size_t nextValues(double *out, size_t count);
    size_t nextValues(int32_t *out, size_t count);

    FILE *file() const { return file_; }

    Position position() const;
    // False when the file cannot seek (a pipe) or the seek fails.
    bool restore(const Position &position);
    // Moves the FILE* itself to the read point, for callers that go on with stdio.
    bool syncFile();

    // Line of the last token returned (or of the read point at the end).
    long long line() const { return tokenLine_; }
    const std::string &name() const { return name_; }
    // "name: line N: " for error texts.
    std::string where() const;
    // How a failed next() or an unexpected token is shown after "found ".
    static std::string describe(Status status, std::string_view token);

private:
    bool fill();
    template <typename T, typename Parse> size_t nextValuesWith(T *out, size_t count, Parse parse);

    FILE *file_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0;            // read point inside the buffer
    size_t end_ = 0;              // end of the valid bytes
    long long bufferOffset_ = -1; // file offset of buffer_[0]; -1 when unknown
    long long line_ = 1;
    long long tokenLine_ = 1;
    bool eof_ = false;
    bool error_ = false;
};
