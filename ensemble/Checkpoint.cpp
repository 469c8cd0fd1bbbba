#include "ensemble/Checkpoint.h"

#include "core/InputFile.h"
#include "core/MemoryBudget.h"
#include "core/ReplaceFile.h"
#include "ensemble/ByteCodec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ensemble {

namespace {

constexpr char kMagic[8] = {'Q', 'O', 'R', 'V', 'E', 'N', 'S', 'B'};
// Version 1 held one key over the study file's text and the grid's size, which
// missed changed input files: its checkpoints cannot show what they were for.
constexpr uint32_t kVersion = 2;
// No study reads more files than this; a larger count is damage.
constexpr uint64_t kMaxInputs = 4096;

} // namespace

bool writeCheckpoint(const std::string &path, const StudyIdentity &identity,
                     const std::map<int64_t, MemberResult> &results, std::string &error)
{
    ByteWriter out;
    for (char c : kMagic)
        out.u8(uint8_t(c));
    out.u32(kVersion);
    out.u64(identity.inputs().size());
    for (const StudyInput &input : identity.inputs()) {
        out.text(input.role);
        out.text(input.path);
        out.u64(input.digest);
    }
    out.u64(results.size());
    for (const auto &entry : results)
        writeResult(out, entry.second);
    // A checksum over everything before it: a damaged file is refused rather
    // than resumed into wrong maps.
    out.u64(fingerprintBytes(out.bytes().data(), out.bytes().size()));

    return replaceFile(path, out.bytes().data(), out.bytes().size(), error);
}

bool readCheckpoint(const std::string &path, const StudyIdentity &identity,
                    std::map<int64_t, MemberResult> &results, std::string &error)
{
    std::error_code code;
    if (!std::filesystem::exists(path, code) && !code) {
        error = path + ": there is no checkpoint to resume from";
        return false;
    }
    // A checkpoint holds every footprint of a study, so it has no fixed cap;
    // one larger than the memory left could not be resumed anyway.
    const double available = currentMemoryLimits().availableBytes;
    const uint64_t cap = available > 0 && available < 0x1p63 ? uint64_t(available) : UINT64_MAX;
    std::string text;
    if (!readWholeFile(path, cap, text, error))
        return false;
    const auto *data = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    const std::string damaged = path + ": the checkpoint is damaged; remove it to start the study again";
    if (size < sizeof(kMagic) + 8 || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
        error = path + ": not a checkpoint of a study";
        return false;
    }
    ByteReader tail(data + size - 8, 8);
    uint64_t checksum = 0;
    tail.u64(checksum);
    if (checksum != fingerprintBytes(data, size - 8)) {
        error = damaged;
        return false;
    }
    ByteReader in(data + sizeof(kMagic), size - sizeof(kMagic) - 8);
    uint32_t version = 0;
    if (!in.u32(version)) {
        error = damaged;
        return false;
    }
    if (version != kVersion) {
        error = path + ": a checkpoint of another version of this program, which cannot tell whether the "
                       "study's inputs changed; use another --out folder or remove the checkpoint";
        return false;
    }
    uint64_t inputCount = 0;
    if (!in.u64(inputCount) || inputCount > kMaxInputs) {
        error = damaged;
        return false;
    }
    std::vector<StudyInput> stored(inputCount);
    for (StudyInput &input : stored) {
        if (!in.text(input.role) || !in.text(input.path) || !in.u64(input.digest)) {
            error = damaged;
            return false;
        }
    }
    const std::string change = identityChange(stored, identity.inputs());
    if (!change.empty()) {
        error = path + ": the checkpoint belongs to another study: " + change +
                "; use another --out folder or remove the checkpoint";
        return false;
    }
    uint64_t count = 0;
    if (!in.u64(count)) {
        error = damaged;
        return false;
    }
    std::map<int64_t, MemberResult> read;
    for (uint64_t i = 0; i < count; ++i) {
        MemberResult result;
        if (!readResult(in, result)) {
            error = damaged;
            return false;
        }
        const int64_t id = result.id;
        read[id] = std::move(result);
    }
    if (!in.atEnd() || read.size() != count) {
        error = damaged;
        return false;
    }
    results = std::move(read);
    return true;
}

} // namespace ensemble
