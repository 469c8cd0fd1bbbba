#pragma once

// Plain values to bytes and back, for messages between processes and for
// checkpoint files: little-endian fixed-size integers and IEEE doubles, so a
// checkpoint reads the same on every machine of a cluster. The reader checks
// every length against what is left, so a truncated or damaged file is
// refused instead of read past its end.

#include "ensemble/MemberResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ensemble {

class ByteWriter {
public:
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u32(uint32_t value);
    void u64(uint64_t value);
    void i64(int64_t value) { u64(uint64_t(value)); }
    void f32(float value);
    void f64(double value);
    void text(const std::string &value);
    void doubles(const std::vector<double> &values);
    std::vector<unsigned char> &bytes() { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

class ByteReader {
public:
    ByteReader(const unsigned char *data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const std::vector<unsigned char> &bytes) : ByteReader(bytes.data(), bytes.size()) {}
    // Each returns false, and reads nothing more, once the data ran out.
    bool u8(uint8_t &value);
    bool u32(uint32_t &value);
    bool u64(uint64_t &value);
    bool i64(int64_t &value);
    bool f32(float &value);
    bool f64(double &value);
    bool text(std::string &value);
    bool doubles(std::vector<double> &values);
    bool atEnd() const { return at_ == size_; }
    size_t left() const { return size_ - at_; }

private:
    bool take(size_t count, const unsigned char *&from);
    const unsigned char *data_;
    size_t size_;
    size_t at_ = 0;
};

void writeResult(ByteWriter &out, const MemberResult &result);
// False for data that is not a whole result (footprint arrays of unequal
// lengths, cells out of order, an unknown status).
bool readResult(ByteReader &in, MemberResult &result);

} // namespace ensemble
