/*
 * Turns values into little-endian bytes in a growing buffer, and reads them back from a borrowed
 * one, whatever the host's byte order. Floats travel as their bit patterns, and strings and double
 * lists follow a u64 length or count. The reader moves a single cursor through take and refuses
 * any length larger than what is left, before it allocates. writeResult and readResult lay out a
 * member's result in one fixed order, so a change to one must be made to the other.
 */
#include "ensemble/ByteCodec.h"

#include <cstring>

namespace ensemble {

// Byte i holds bits 8i to 8i+7, so 0x01020304 goes out as 04 03 02 01.
void ByteWriter::u32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(uint8_t(value >> (8 * i)));
}

void ByteWriter::u64(uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes_.push_back(uint8_t(value >> (8 * i)));
}

void ByteWriter::f32(float value)
{
    // memcpy moves the float's bits unchanged, NaN payloads included, without breaking aliasing
    // rules.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    u32(bits);
}

void ByteWriter::f64(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    u64(bits);
}

void ByteWriter::text(const std::string &value)
{
    // There is no terminator: the length says where the text ends, so zero bytes inside it
    // survive.
    u64(value.size());
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void ByteWriter::doubles(const std::vector<double> &values)
{
    u64(values.size());
    for (double value : values)
        f64(value);
}

bool ByteReader::take(size_t count, const unsigned char *&from)
{
    // Comparing with what is left, rather than adding at_ and count, cannot overflow for a huge
    // count. A short read moves the cursor to the end, so every later read fails as well.
    if (count > size_ - at_) {
        at_ = size_;
        return false;
    }
    from = data_ + at_;
    at_ += count;
    return true;
}

bool ByteReader::u8(uint8_t &value)
{
    const unsigned char *from;
    if (!take(1, from))
        return false;
    value = from[0];
    return true;
}

bool ByteReader::u32(uint32_t &value)
{
    const unsigned char *from;
    if (!take(4, from))
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(from[i]) << (8 * i);
    return true;
}

bool ByteReader::u64(uint64_t &value)
{
    const unsigned char *from;
    if (!take(8, from))
        return false;
    value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(from[i]) << (8 * i);
    return true;
}

bool ByteReader::i64(int64_t &value)
{
    uint64_t bits;
    if (!u64(bits))
        return false;
    // Reverses ByteWriter::i64's cast, so eight 0xFF bytes give -1.
    value = int64_t(bits);
    return true;
}

bool ByteReader::f32(float &value)
{
    uint32_t bits;
    if (!u32(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool ByteReader::f64(double &value)
{
    uint64_t bits;
    if (!u64(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool ByteReader::text(std::string &value)
{
    uint64_t length;
    const unsigned char *from;
    // The length is checked against what is left while still 64-bit, so a damaged length cannot
    // wrap when cast to size_t.
    if (!u64(length) || length > left() || !take(size_t(length), from))
        return false;
    value.assign(reinterpret_cast<const char *>(from), size_t(length));
    return true;
}

bool ByteReader::doubles(std::vector<double> &values)
{
    uint64_t count;
    // Each double takes eight bytes, so a count above left()/8 is refused before resize could
    // allocate for it.
    if (!u64(count) || count > left() / 8)
        return false;
    values.resize(size_t(count));
    for (double &value : values)
        if (!f64(value))
            return false;
    return true;
}

void writeResult(ByteWriter &out, const MemberResult &result)
{
    // The field order here is the order readResult reads. Each cell is a u32 and two f32s, 12
    // bytes. thickness and arrival are indexed by the cells' positions, so they must be at least
    // as long as cells.
    out.i64(result.id);
    out.u32(uint32_t(result.status));
    out.text(result.message);
    out.doubles(result.values);
    out.f64(result.wallSeconds);
    const MemberFootprint &footprint = result.footprint;
    out.u64(footprint.cells.size());
    for (size_t i = 0; i < footprint.cells.size(); ++i) {
        out.u32(footprint.cells[i]);
        out.f32(footprint.thickness[i]);
        out.f32(footprint.arrival[i]);
    }
}

bool readResult(ByteReader &in, MemberResult &result)
{
    uint32_t status;
    uint64_t cells;
    // Status values above Failed, and cell counts over left()/12, are refused before any footprint
    // array grows.
    if (!in.i64(result.id) || !in.u32(status) || status > uint32_t(MemberStatus::Failed) ||
        !in.text(result.message) || !in.doubles(result.values) || !in.f64(result.wallSeconds) ||
        !in.u64(cells) || cells > in.left() / 12)
        return false;
    result.status = MemberStatus(status);
    MemberFootprint &footprint = result.footprint;
    footprint.cells.resize(size_t(cells));
    footprint.thickness.resize(size_t(cells));
    footprint.arrival.resize(size_t(cells));
    for (size_t i = 0; i < cells; ++i) {
        if (!in.u32(footprint.cells[i]) || !in.f32(footprint.thickness[i]) || !in.f32(footprint.arrival[i]))
            return false;
        // Cell numbers must rise strictly, so a repeat such as 5 after 5 is refused too.
        if (i > 0 && footprint.cells[i] <= footprint.cells[i - 1])
            return false;
    }
    return true;
}

} // namespace ensemble
