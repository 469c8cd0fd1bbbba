#pragma once

// Whitespace-separated tokens read from a FILE* through one fixed buffer, and
// number conversions that mean the same in every locale. The program's text
// files must read and write identically whatever setlocale the GUI made, so
// nothing here goes through atof, strtod, scanf or printf.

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

// --- Conversions with the C locale's meaning -----------------------------

// atoi: optional blanks, sign and leading digits; 0 when there are none.
// *overflow (when given) tells whether the digits exceed int32; the result
// is then clamped.
int32_t atoiC(std::string_view text, bool *overflow = nullptr);
// atof: the longest prefix that is a number (decimal, hexadecimal, inf, nan);
// 0 when there is none. Out-of-range values give +-HUGE_VAL or 0 like strtod.
double atofC(std::string_view text);
// Strict: the whole text is a decimal number ([+-]digits[.digits][e[+-]digits])
// with a finite value. No hex, no inf/nan, no decimal comma.
bool parseDecimal(std::string_view text, double &value);
// Strict integer: a decimal number (as parseDecimal) with an integral value in int32.
bool parseDecimalInt32(std::string_view text, int32_t &value);

// Formatting identical to snprintf in the C locale. Each writes at `out`
// (room for kMaxFormattedLength bytes), adds no terminator and returns the
// end of what was written.
constexpr size_t kMaxFormattedLength = 400;
char *formatInt(char *out, long long value);               // "%d" / "%lld"
char *formatFixed(char *out, double value, int precision); // "%.<precision>f"
char *formatFixed2(char *out, double value);               // "%.2f", fast path for grids
char *formatExponent(char *out, double value);             // "%e"
// The shortest text that reads back as the same double: to_chars' round-trip
// form, a plain decimal or, where that is shorter, one with an exponent.
char *formatShortest(char *out, double value);
// "%.<precision>f" and "%e" where that text reads back as the same double,
// otherwise the shortest round-trip form.
char *formatFixedOrShortest(char *out, double value, int precision);
char *formatExponentOrShortest(char *out, double value);
std::string formatFixed(double value, int precision = 6);
std::string formatExponent(double value);

// Buffered text output over a FILE*: one fwrite per block rather than one
// stdio call per value. ok() turns false at the first failed write and stays so.
class TextWriter {
public:
    explicit TextWriter(FILE *file);
    ~TextWriter();
    TextWriter(const TextWriter &) = delete;
    TextWriter &operator=(const TextWriter &) = delete;

    void text(std::string_view text);
    void integer(long long value);
    void fixed(double value, int precision = 6);
    void fixed2(double value);
    // fixed2 and a blank: one grid value.
    void fixed2Blank(double value);
    void exponent(double value);
    // formatShortest and a blank: one grid value that reads back exactly.
    void shortestBlank(double value);
    void fixedOrShortest(double value, int precision = 6);
    void exponentOrShortest(double value);
    void character(char c);
    // Writes what is buffered; false when any write so far failed.
    bool flush();
    bool ok() const { return ok_; }

private:
    char *reserve(size_t size);

    FILE *file_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    bool ok_ = true;
};

// Flushes and closes a file that was written; false when either step fails,
// so a full disk is not reported as success. The file is closed in any case.
bool closeWrittenFile(FILE *file, bool ok);

struct FileCloser {
    void operator()(FILE *file) const
    {
        if (file)
            std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// fopen(path, "r") / fopen(path, "w"); on failure the reason ("path: cannot
// open for reading: No such file or directory") is recorded with setFileError.
FilePtr openForReading(const std::string &path);
FILE *openForWriting(const std::string &path);
