#include "core/TokenReader.h"

#include "core/NumberText.h"
#include "core/QuickDecimal.h"

#include <algorithm>
#include <cstring>

namespace {

using quickdecimal::isSpace;
using quickdecimal::quickValue;

// The same bytes, for texts of a grid value's length.
inline bool sameShortText(const char *a, const char *b, size_t length)
{
    if (length <= 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a, length);
        std::memcpy(&y, b, length);
        return x == y;
    }
    return std::memcmp(a, b, length) == 0;
}

// Integers take the general path.
const char *quickValue(const char *, const char *, int32_t &)
{
    return nullptr;
}

} // namespace

TokenReader::TokenReader(FILE *file, std::string name, long long firstLine)
    : file_(file), name_(std::move(name)), buffer_(new char[kBufferSize]), line_(firstLine),
      tokenLine_(firstLine)
{
    static_assert(kBufferSize > kMaxTokenLength + 1, "a whole token must fit in the buffer");
    bufferOffset_ = file_ ? std::ftell(file_) : -1;
}

bool TokenReader::fill()
{
    if (eof_ || error_ || !file_)
        return false;
    // Keep the unread bytes (a token cut by the buffer end) and read behind them.
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        if (bufferOffset_ >= 0)
            bufferOffset_ += static_cast<long long>(begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const size_t got = std::fread(buffer_.get() + end_, 1, kBufferSize - end_, file_);
    if (got == 0) {
        if (std::ferror(file_))
            error_ = true;
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

TokenReader::Status TokenReader::next(std::string_view &token)
{
    token = {};
    for (;;) {
        const char *buf = buffer_.get();
        while (begin_ < end_ && isSpace(buf[begin_])) {
            if (buf[begin_] == '\n')
                ++line_;
            ++begin_;
        }
        if (begin_ < end_)
            break;
        if (!fill()) {
            tokenLine_ = line_;
            return error_ ? Status::ReadError : Status::End;
        }
    }
    tokenLine_ = line_;
    size_t i = begin_;
    for (;;) {
        const char *buf = buffer_.get();
        while (i < end_ && !isSpace(buf[i]) && i - begin_ <= kMaxTokenLength)
            ++i;
        if (i - begin_ > kMaxTokenLength) {
            begin_ = i;
            return Status::TooLong;
        }
        if (i < end_)
            break;
        const size_t length = i - begin_;
        const bool more = fill(); // may move the token to the buffer's start
        i = begin_ + length;
        if (!more) {
            if (error_)
                return Status::ReadError;
            break; // the last token of the file, with no separator after it
        }
    }
    token = std::string_view(buffer_.get() + begin_, i - begin_);
    begin_ = i;
    return Status::Token;
}

TokenReader::Status TokenReader::skip(size_t count, size_t &skipped)
{
    skipped = 0;
    std::string_view token;
    while (skipped < count) {
        // Tokens that lie wholly inside the buffer are counted in place; one
        // at the buffer's end, an over-long one and the end of the file go
        // through next().
        const char *buf = buffer_.get();
        size_t i = begin_;
        long long lines = 0;
        while (skipped < count) {
            while (i < end_ && isSpace(buf[i]))
                lines += buf[i++] == '\n';
            size_t j = i;
            while (j < end_ && !isSpace(buf[j]))
                ++j;
            if (j >= end_ || j - i > kMaxTokenLength)
                break;
            ++skipped;
            i = j;
        }
        begin_ = i;
        line_ += lines;
        tokenLine_ = line_;
        if (skipped >= count)
            break;
        const Status status = next(token);
        if (status != Status::Token)
            return status;
        ++skipped;
    }
    return Status::Token;
}

TokenReader::Position TokenReader::position() const
{
    Position position;
    position.offset = bufferOffset_ < 0 ? -1 : bufferOffset_ + static_cast<long long>(begin_);
    position.line = line_;
    return position;
}

bool TokenReader::restore(const Position &position)
{
    if (!file_ || position.offset < 0)
        return false;
    std::clearerr(file_);
    if (std::fseek(file_, static_cast<long>(position.offset), SEEK_SET) != 0)
        return false;
    begin_ = end_ = 0;
    bufferOffset_ = position.offset;
    line_ = tokenLine_ = position.line;
    eof_ = error_ = false;
    return true;
}

bool TokenReader::syncFile()
{
    const Position here = position();
    if (!file_ || here.offset < 0)
        return false;
    return std::fseek(file_, static_cast<long>(here.offset), SEEK_SET) == 0;
}

std::string TokenReader::where() const
{
    return name_ + ": line " + std::to_string(tokenLine_) + ": ";
}

std::string TokenReader::describe(Status status, std::string_view token)
{
    switch (status) {
    case Status::End:
        return "the end of the file";
    case Status::TooLong:
        return "a token longer than " + std::to_string(kMaxTokenLength) + " bytes";
    case Status::ReadError:
        return "a read error";
    case Status::Token:
        break;
    }
    // Bytes outside printable ASCII (a byte-order mark, NUL, control bytes)
    // are shown as \xNN: printed raw they vanish or cut the message short.
    constexpr size_t kShown = 40;
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (const char c : token.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    return shown + (token.size() > kShown ? "...\"" : "\"");
}

template <typename T, typename Parse> size_t TokenReader::nextValuesWith(T *out, size_t count, Parse parse)
{
    const char *buf = buffer_.get();
    size_t done = 0;
    size_t i = begin_;
    // Grids repeat their values (zeros above all): a token spelt like the one
    // before it has its value, and is recognised without scanning it.
    const char *previous = nullptr;
    size_t previousLength = 0;
    T previousValue{};
    // Once a token repeats, runs of it are compared many at a time against
    // " token token ...", as long as single spaces part them.
    char run[64];
    size_t runTokens = 0;
    size_t runLength = 0;
    while (done < count) {
        while (runTokens > 0 && done + runTokens <= count && i + runLength <= end_ &&
               std::memcmp(buf + i, run, runLength) == 0) {
            std::fill(out + done, out + done + runTokens, previousValue);
            done += runTokens;
            i += runLength;
        }
        if (done >= count)
            break;
        long long lines = 0;
        size_t first = i;
        while (first < end_ && isSpace(buf[first]))
            lines += buf[first++] == '\n';
        if (previous && first + previousLength < end_ && isSpace(buf[first + previousLength]) &&
            sameShortText(buf + first, previous, previousLength)) {
            out[done++] = previousValue;
            line_ += lines;
            i = first + previousLength;
            if (runTokens == 0 && previousLength < sizeof run / 2) {
                runTokens = sizeof run / (previousLength + 1);
                runLength = runTokens * (previousLength + 1);
                for (size_t k = 0; k < runTokens; ++k) {
                    run[k * (previousLength + 1)] = ' ';
                    std::memcpy(run + k * (previousLength + 1) + 1, previous, previousLength);
                }
            }
            continue;
        }
        // A plain decimal is converted as it is scanned.
        if (const char *stop = quickValue(buf + first, buf + end_, out[done])) {
            runTokens = 0;
            previous = buf + first;
            previousLength = size_t(stop - previous);
            previousValue = out[done];
            ++done;
            line_ += lines;
            i = size_t(stop - buf);
            continue;
        }
        // Every separator is at most ' ': anything above it is part of a token.
        size_t last = first;
        while (last < end_ && (static_cast<unsigned char>(buf[last]) > ' ' || !isSpace(buf[last])))
            ++last;
        if (last >= end_ || last - first > kMaxTokenLength ||
            !parse(std::string_view(buf + first, last - first), out[done]))
            break;
        runTokens = 0;
        previous = buf + first;
        previousLength = last - first;
        previousValue = out[done];
        ++done;
        line_ += lines;
        i = last;
    }
    begin_ = i;
    tokenLine_ = line_;
    return done;
}

// The parsers go in as lambdas, not as function addresses, so that the call
// in the per-value loop stays direct whether or not the loop is inlined here.
size_t TokenReader::nextValues(double *out, size_t count)
{
    return nextValuesWith(out, count,
                          [](std::string_view text, double &value) { return parseDecimal(text, value); });
}

size_t TokenReader::nextValues(int32_t *out, size_t count)
{
    return nextValuesWith(
        out, count, [](std::string_view text, int32_t &value) { return parseDecimalInt32(text, value); });
}
