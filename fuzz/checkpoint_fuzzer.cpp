// The study checkpoint's reader on arbitrary bytes. Most inputs would fail
// the checksum or name another study, so an input that does not start with
// the checkpoint's magic is taken as its results (their count, then each
// result), and the magic, the version, the identity of the study below and a
// correct checksum are added around it. A refused file gives one line that
// starts with its path and leaves the results as they were; an accepted one
// is written again and reads back the same.

#include "ensemble/ByteCodec.h"
#include "ensemble/Checkpoint.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace {

const char kMagic[] = "QORVENSB";

// The study every input is checked against.
const ensemble::StudyIdentity &study()
{
    static const ensemble::StudyIdentity identity = [] {
        ensemble::StudyIdentity made;
        made.addValue("SPEC", "{}");
        made.addValue("DEM", "dem.tif");
        return made;
    }();
    return identity;
}

// The checkpoint's header for study(): version and identity, as the writer lays them out.
std::string headerOfStudy()
{
    ensemble::ByteWriter out;
    out.u32(2);
    out.u64(study().inputs().size());
    for (const ensemble::StudyInput &input : study().inputs()) {
        out.text(input.role);
        out.text(input.path);
        out.u64(input.digest);
    }
    return std::string(out.bytes().begin(), out.bytes().end());
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool sameResults(const std::map<int64_t, ensemble::MemberResult> &a,
                 const std::map<int64_t, ensemble::MemberResult> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        const ensemble::MemberResult &x = i->second;
        const ensemble::MemberResult &y = j->second;
        const auto &f = x.footprint;
        const auto &g = y.footprint;
        if (i->first != j->first || x.id != y.id || x.status != y.status || x.message != y.message ||
            !sameBits(x.values, y.values) ||
            std::memcmp(&x.wallSeconds, &y.wallSeconds, sizeof(double)) != 0 || f.cells != g.cells ||
            f.thickness.size() != g.thickness.size() || f.arrival.size() != g.arrival.size() ||
            (!f.thickness.empty() &&
             std::memcmp(f.thickness.data(), g.thickness.data(), f.thickness.size() * sizeof(float)) != 0) ||
            (!f.arrival.empty() &&
             std::memcmp(f.arrival.data(), g.arrival.data(), f.arrival.size() * sizeof(float)) != 0))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string file(reinterpret_cast<const char *>(data), size);
    if (file.compare(0, 8, kMagic) != 0) {
        file = std::string(kMagic, 8) + headerOfStudy() + file;
        const uint64_t checksum =
            ensemble::fingerprintBytes(reinterpret_cast<const unsigned char *>(file.data()), file.size());
        for (int i = 0; i < 8; ++i)
            file += static_cast<char>((checksum >> (8 * i)) & 0xff);
    }
    const std::string path = writeScratch("checkpoint.bin", file);
    const ensemble::StudyIdentity &key = study();

    std::map<int64_t, ensemble::MemberResult> results;
    results[-7].message = "left as it was";
    std::string error;
    if (!ensemble::readCheckpoint(path, key, results, error)) {
        FUZZ_CHECK(error.rfind(path + ": ", 0) == 0 && error.find('\n') == std::string::npos, error);
        FUZZ_CHECK(results.size() == 1 && results.count(-7) == 1, "a refused checkpoint changed the results");
        return 0;
    }
    for (const auto &[id, result] : results)
        FUZZ_CHECK(id == result.id, "a result under another id");
    const std::string again = scratchDir() + "/again.bin";
    FUZZ_CHECK(ensemble::writeCheckpoint(again, key, results, error), error);
    std::map<int64_t, ensemble::MemberResult> reread;
    FUZZ_CHECK(ensemble::readCheckpoint(again, key, reread, error), error);
    FUZZ_CHECK(sameResults(results, reread), "the results changed on a second write and read");
    return 0;
}
