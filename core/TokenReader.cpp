#include "core/TokenReader.h"

#include "core/FileError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The C locale's isspace set; a lookup table keeps the scanning loop tight.
struct SpaceTable {
    bool space[256] = {};
    constexpr SpaceTable()
    {
        space[static_cast<unsigned char>(' ')] = true;
        space[static_cast<unsigned char>('\t')] = true;
        space[static_cast<unsigned char>('\n')] = true;
        space[static_cast<unsigned char>('\v')] = true;
        space[static_cast<unsigned char>('\f')] = true;
        space[static_cast<unsigned char>('\r')] = true;
    }
};
constexpr SpaceTable kSpaces;

inline bool isSpace(char c)
{
    return kSpaces.space[static_cast<unsigned char>(c)];
}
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

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool startsWithNoCase(const char *p, const char *end, const char *word)
{
    for (; *word; ++word, ++p)
        if (p == end || lower(*p) != *word)
            return false;
    return true;
}

enum class Range { Ok, Overflow, Underflow };

// [first, last) is an unsigned decimal number as matched by scanDecimal. When
// from_chars reports it out of range, decide from the decimal exponent whether
// it was too large or too small, as strtod does.
Range convertDecimal(const char *first, const char *last, double &value)
{
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc())
        return Range::Ok;

    long long magnitude = 0; // decimal exponent of the first significant digit
    bool seenNonZero = false;
    bool afterPoint = false;
    long long integerDigits = 0;
    long long zerosAfterPoint = 0;
    const char *p = first;
    for (; p != last && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (!afterPoint) {
            if (seenNonZero || *p != '0')
                ++integerDigits;
        } else if (!seenNonZero && integerDigits == 0 && *p == '0') {
            ++zerosAfterPoint;
        }
        if (*p != '0')
            seenNonZero = true;
    }
    magnitude = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        long long exponent = 0;
        for (; p != last && isDigit(*p); ++p)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*p - '0');
        magnitude += negative ? -exponent : exponent;
    }
    if (magnitude > 0) {
        value = HUGE_VAL;
        return Range::Overflow;
    }
    value = 0.0;
    return Range::Underflow;
}

// Length of the longest prefix of [p, end) that is an unsigned decimal number
// (digits, optional point and digits, optional exponent); 0 when none.
size_t scanDecimal(const char *p, const char *end)
{
    const char *q = p;
    size_t digits = 0;
    while (q != end && isDigit(*q)) {
        ++q;
        ++digits;
    }
    if (q != end && *q == '.') {
        ++q;
        while (q != end && isDigit(*q)) {
            ++q;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (q != end && (*q == 'e' || *q == 'E')) {
        const char *e = q + 1;
        if (e != end && (*e == '+' || *e == '-'))
            ++e;
        if (e != end && isDigit(*e)) {
            while (e != end && isDigit(*e))
                ++e;
            q = e;
        }
    }
    return size_t(q - p);
}

} // namespace

// --- TokenReader ----------------------------------------------------------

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

// --- Conversions ----------------------------------------------------------

int32_t atoiC(std::string_view text, bool *overflow)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p != end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    long long magnitude = 0;
    bool tooLarge = false;
    for (; p != end && isDigit(*p); ++p) {
        if (!tooLarge) {
            magnitude = magnitude * 10 + (*p - '0');
            if (magnitude > 2147483648LL)
                tooLarge = true;
        }
    }
    if (!negative && magnitude > 2147483647LL)
        tooLarge = true;
    if (overflow)
        *overflow = tooLarge;
    if (tooLarge)
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double atofC(std::string_view text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p != end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    double value = 0.0;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const auto result = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (result.ec == std::errc::result_out_of_range) {
            const char *exponent = static_cast<const char *>(std::memchr(p, 'p', size_t(end - p)));
            if (!exponent)
                exponent = static_cast<const char *>(std::memchr(p, 'P', size_t(end - p)));
            value = (exponent && exponent + 1 != end && exponent[1] == '-') ? 0.0 : HUGE_VAL;
        } else if (result.ec != std::errc()) {
            value = 0.0; // "0x" without hex digits: the number is the "0"
        }
    } else if (startsWithNoCase(p, end, "inf")) {
        value = std::numeric_limits<double>::infinity();
    } else if (startsWithNoCase(p, end, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        const size_t length = scanDecimal(p, end);
        if (length == 0)
            return 0.0;
        convertDecimal(p, p + length, value);
    }
    return negative ? -value : value;
}

namespace {

// Exact powers of ten up to 10^22, the largest a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Grid values are short plain decimals ("1234.56"). With at most 15 digits the
// digits form an integer below 2^53, exact in a double, and so is the power of
// ten; one correctly rounded division then gives the nearest double to the
// decimal, which is what from_chars and strtod return. Anything else (more
// digits, an exponent, stray characters) is left to the general path.
bool parsePlainDecimal(const char *p, const char *end, double &value)
{
    uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    for (; p != end && isDigit(*p); ++p, ++count)
        digits = digits * 10 + uint64_t(*p - '0');
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p, ++count, ++fraction)
            digits = digits * 10 + uint64_t(*p - '0');
    }
    if (p != end || count == 0 || count > 15)
        return false;
    value = double(digits) / kPowersOfTen[fraction];
    return true;
}

} // namespace

bool parseDecimal(std::string_view text, double &value)
{
    const char *p = text.data();
    const char *end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    double plain;
    if (parsePlainDecimal(p, end, plain)) {
        value = negative ? -plain : plain;
        return true;
    }
    if (p == end || scanDecimal(p, end) != size_t(end - p))
        return false;
    double parsed = 0.0;
    if (convertDecimal(p, end, parsed) == Range::Overflow)
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

bool parseDecimalInt32(std::string_view text, int32_t &value)
{
    // Plain digits are by far the common case (vents maps); take them directly.
    const char *p = text.data();
    const char *end = p + text.size();
    const char *digits = p;
    if (digits != end && (*digits == '+' || *digits == '-'))
        ++digits;
    if (digits != end && end - digits <= 9) {
        const char *q = digits;
        long long magnitude = 0;
        while (q != end && isDigit(*q))
            magnitude = magnitude * 10 + (*q++ - '0');
        if (q == end) {
            value = static_cast<int32_t>(*p == '-' ? -magnitude : magnitude);
            return true;
        }
    }
    double parsed = 0.0;
    if (!parseDecimal(text, parsed) || parsed != std::floor(parsed) || parsed < -2147483648.0 ||
        parsed > 2147483647.0)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// --- Formatting -----------------------------------------------------------

char *formatInt(char *out, long long value)
{
    return std::to_chars(out, out + kMaxFormattedLength, value).ptr;
}

char *formatFixed(char *out, double value, int precision)
{
    return std::to_chars(out, out + kMaxFormattedLength, value, std::chars_format::fixed, precision).ptr;
}

char *formatFixed2(char *out, double value)
{
    // |value| = mantissa * 2^-shift exactly; below 1e15 the shift is at least
    // 3 and mantissa * 100 fits in 64 bits, so the hundredths and the
    // remainder are exact and exact ties go to even, as printf rounds.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int((bits >> 52) & 0x7ff);
    if (!(std::fabs(value) < 1e15))
        return formatFixed(out, value, 2);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    int shift = 1074;
    if (biased != 0) {
        mantissa |= uint64_t(1) << 52;
        shift = 1075 - biased;
    }
    const uint64_t scaled = mantissa * 100;
    uint64_t hundredths = 0;
    if (shift < 64) {
        hundredths = scaled >> shift;
        const uint64_t remainder = scaled & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        if (remainder > half || (remainder == half && (hundredths & 1U)))
            ++hundredths;
    } // else below 2^-4 of a hundredth: 0
    if (bits >> 63)
        *out++ = '-';
    out = std::to_chars(out, out + 24, hundredths / 100U).ptr;
    const auto cents = static_cast<unsigned>(hundredths % 100U);
    *out++ = '.';
    *out++ = char('0' + cents / 10U);
    *out++ = char('0' + cents % 10U);
    return out;
}

char *formatExponent(char *out, double value)
{
    return std::to_chars(out, out + kMaxFormattedLength, value, std::chars_format::scientific, 6).ptr;
}

char *formatShortest(char *out, double value)
{
    return std::to_chars(out, out + kMaxFormattedLength, value).ptr;
}

namespace {

// [out, end) when it reads back as value, bit for bit (so -0 stays -0);
// otherwise the shortest form written over it.
char *keepIfExact(char *out, char *end, double value)
{
    double back = 0;
    const auto result = std::from_chars(out, end, back);
    if (result.ec == std::errc() && result.ptr == end && std::memcmp(&back, &value, sizeof value) == 0)
        return end;
    return formatShortest(out, value);
}

} // namespace

char *formatFixedOrShortest(char *out, double value, int precision)
{
    return keepIfExact(out, formatFixed(out, value, precision), value);
}

char *formatExponentOrShortest(char *out, double value)
{
    return keepIfExact(out, formatExponent(out, value), value);
}

std::string formatFixed(double value, int precision)
{
    char buffer[kMaxFormattedLength];
    return std::string(buffer, formatFixed(buffer, value, precision));
}

std::string formatExponent(double value)
{
    char buffer[kMaxFormattedLength];
    return std::string(buffer, formatExponent(buffer, value));
}

// --- TextWriter -----------------------------------------------------------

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
    if (used_ + size > kWriterBufferSize)
        flush();
    return buffer_.get() + used_;
}

bool TextWriter::flush()
{
    if (used_ > 0) {
        if (ok_ && std::fwrite(buffer_.get(), 1, used_, file_) != used_)
            ok_ = false;
        used_ = 0;
    }
    return ok_;
}

void TextWriter::text(std::string_view text)
{
    while (!text.empty()) {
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

bool closeWrittenFile(FILE *file, bool ok)
{
    if (!file)
        return false;
    if (std::fflush(file) != 0 || std::ferror(file))
        ok = false;
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}

FilePtr openForReading(const std::string &path)
{
    FilePtr file(std::fopen(path.c_str(), "r"));
    if (!file)
        setFileError(path + ": cannot open for reading: " + std::strerror(errno));
    return file;
}

FILE *openForWriting(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        setFileError(path + ": cannot open for writing: " + std::strerror(errno));
    return file;
}

namespace {

// A token of the plain form [sign] digits [. digits], at most 15 digits, that
// a separator ends inside [p, end): converted as parseDecimal converts it, in
// the same pass that finds its end, which is returned. Null for anything else,
// which the general path then reads.
const char *quickValue(const char *p, const char *end, double &value)
{
    const char *q = p;
    const bool negative = q != end && *q == '-';
    if (q != end && (*q == '-' || *q == '+'))
        ++q;
    uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    for (; q != end && isDigit(*q); ++q, ++count)
        digits = digits * 10 + uint64_t(*q - '0');
    if (q != end && *q == '.')
        for (++q; q != end && isDigit(*q); ++q, ++count, ++fraction)
            digits = digits * 10 + uint64_t(*q - '0');
    if (q == end || !isSpace(*q) || count == 0 || count > 15)
        return nullptr;
    const double plain = double(digits) / kPowersOfTen[fraction];
    value = negative ? -plain : plain;
    return q;
}

// Integers take the general path.
const char *quickValue(const char *, const char *, int32_t &)
{
    return nullptr;
}

} // namespace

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

size_t TokenReader::nextValues(double *out, size_t count)
{
    return nextValuesWith(out, count, parseDecimal);
}

size_t TokenReader::nextValues(int32_t *out, size_t count)
{
    return nextValuesWith(out, count, parseDecimalInt32);
}
