/*
 * Buffers text in a 64 KiB heap buffer and passes it to a FILE with fwrite when the buffer fills
 * or on flush. The number methods reserve kMaxFormattedLength bytes and let the NumberText
 * formatters write straight into the buffer, then advance used_ by what was written. After the
 * first failed fwrite, ok_ stays false and later flushes discard the buffered bytes. flush reports
 * that state, and the destructor flushes whatever remains.
 */
#include "core/TextWriter.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kWriterBufferSize = 64 * 1024;
}

TextWriter::TextWriter(FILE *file) : file_(file), buffer_(new char[kWriterBufferSize])
{
    if (!file_)
        ok_ = false;
}

TextWriter::~TextWriter()
{
    flush();
}

char *TextWriter::reserve(size_t size)
{
    // The buffer is flushed when the request would not fit. The pointer returned is at used_, and
    // callers advance used_ themselves by the bytes they actually wrote.
    if (used_ + size > kWriterBufferSize)
        flush();
    return buffer_.get() + used_;
}

bool TextWriter::flush()
{
    if (used_ > 0) {
        // Once ok_ is false the buffered bytes are dropped unwritten, but used_ is still reset, so
        // the buffer keeps being reusable.
        if (ok_ && std::fwrite(buffer_.get(), 1, used_, file_) != used_)
            ok_ = false;
        used_ = 0;
    }
    return ok_;
}

void TextWriter::text(std::string_view text)
{
    while (!text.empty()) {
        // Chunks of half the buffer always fit after one flush; for example, 100 KiB of text goes
        // in pieces of 32, 32, 32 and 4 KiB.
        const size_t chunk = std::min(text.size(), kWriterBufferSize / 2);
        std::memcpy(reserve(chunk), text.data(), chunk);
        used_ += chunk;
        text.remove_prefix(chunk);
    }
}

void TextWriter::character(char c)
{
    *reserve(1) = c;
    ++used_;
}

void TextWriter::integer(long long value)
{
    char *start = reserve(kMaxFormattedLength);
    used_ += size_t(formatInt(start, value) - start);
}

void TextWriter::fixed(double value, int precision)
{
    char *start = reserve(kMaxFormattedLength);
    used_ += size_t(formatFixed(start, value, precision) - start);
}

void TextWriter::fixed2Blank(double value)
{
    char *start = reserve(kMaxFormattedLength);
    char *end = formatFixed2(start, value);
    *end++ = ' ';
    used_ += size_t(end - start);
}

void TextWriter::fixed2(double value)
{
    char *start = reserve(kMaxFormattedLength);
    used_ += size_t(formatFixed2(start, value) - start);
}

void TextWriter::exponent(double value)
{
    char *start = reserve(kMaxFormattedLength);
    used_ += size_t(formatExponent(start, value) - start);
}

void TextWriter::shortestBlank(double value)
{
    char *start = reserve(kMaxFormattedLength);
    char *end = formatShortest(start, value);
    *end++ = ' ';
    used_ += size_t(end - start);
}

void TextWriter::fixedOrShortest(double value, int precision)
{
    char *start = reserve(kMaxFormattedLength);
    used_ += size_t(formatFixedOrShortest(start, value, precision) - start);
}

void TextWriter::exponentOrShortest(double value)
{
    char *start = reserve(kMaxFormattedLength);
    used_ += size_t(formatExponentOrShortest(start, value) - start);
}
