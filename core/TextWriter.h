#pragma once

// Buffered text output over a FILE*: one fwrite per block rather than one
// stdio call per value, with numbers written as in the C locale
// (NumberText.h).

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

// ok() turns false at the first failed write and stays so. The writer does
// not know the file's name, so it records nothing on the error channel
// (FileError.h): its caller hands ok() to closeWrittenFile (TextFile.h) and
// records the failure of the write under the file's name.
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
