// The engine's scheduling on one process, with a stand-in study: every member
// runs once whatever the thread count, a search that waits on results is
// served, a stop saves a checkpoint, and checkpoints refuse what is not theirs.

#include "ensemble/ByteCodec.h"
#include "ensemble/Checkpoint.h"
#include "ensemble/EnsembleEngine.h"
#include "ensemble/Transport.h"

#include "core/tests/TestSupport.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace ensemble;

// A member's result is made of its id alone, so any schedule must give the same map.
class SquareWorker : public Worker {
public:
    // Returns false without filling the result when the stop is already raised. Otherwise the
    // values are the id squared, then the payload's first number if there is one: id 3 with
    // payload {1.5} gives {9, 1.5}. The footprint fields give the checkpoint's encoder something
    // to carry.
    bool run(const Ticket &ticket, const std::atomic<bool> &stop, MemberResult &result) override
    {
        if (stop)
            return false;
        result.id = ticket.id;
        result.values = {double(ticket.id * ticket.id)};
        if (!ticket.payload.empty())
            result.values.push_back(ticket.payload[0]);
        result.footprint.cells = {uint32_t(ticket.id), uint32_t(ticket.id + 1)};
        result.footprint.thickness = {1.5f, 2.5f};
        result.footprint.arrival = {10.0f, 20.0f};
        return true;
    }
};

// Hands out ids 0 to total-1 in order and keeps each accepted result under its id. It counts
// accepts and checkpoints so the tests can check what the engine delivered.
class CountingStudy : public Coordinator {
public:
    explicit CountingStudy(int64_t total, int64_t waitUntilDone = 0)
        : total_(total), waitUntil_(waitUntilDone)
    {
    }
    // Answers Done once every id is out, even while results are still pending. With waitUntil 7,
    // ids 0 to 6 go out, then Wait comes back until seven results have arrived. With waitUntil 0
    // it never waits, since the map's size cannot be below 0.
    Next next(Ticket &ticket) override
    {
        if (handedOut_ >= total_)
            return Next::Done;
        // The second half depends on the first, as a search's next points do.
        if (handedOut_ >= waitUntil_ && int64_t(results.size()) < waitUntil_)
            return Next::Wait;
        // Resetting clears whatever the caller's ticket held, so only the id and payload set here
        // reach the worker.
        ticket = Ticket();
        ticket.id = handedOut_++;
        ticket.payload = {0.5 * double(ticket.id)};
        return Next::Ticket;
    }
    void accept(MemberResult &&result) override
    {
        // Counted apart from the map: a member delivered twice overwrites its entry but still
        // raises this count.
        ++accepted;
        results[result.id] = std::move(result);
    }
    // Always succeeds and only counts calls; the stop test expects exactly one.
    bool checkpoint(std::string &) override
    {
        ++checkpoints;
        return true;
    }
    // Distinct ids received, not accepts, so a repeated member does not inflate progress.
    int64_t finishedMembers() const override { return int64_t(results.size()); }
    int64_t totalMembers() const override { return total_; }

    std::map<int64_t, MemberResult> results;
    int accepted = 0;
    int checkpoints = 0;

private:
    int64_t total_;
    int64_t waitUntil_;
    int64_t handedOut_ = 0;
};

// A factory that makes a fresh SquareWorker on each call, with the given thread count.
EngineOptions optionsFor(int threads)
{
    EngineOptions options;
    options.threads = threads;
    options.makeWorker = [] { return std::make_unique<SquareWorker>(); };
    return options;
}

// Four runs: 1 or 3 threads, each with no waiting and with a wait after 7 ids. Each run must
// finish, and each of the 40 members must arrive once with its payload carried through.
TEST(Engine, EveryMemberRunsOnceWhateverTheThreadsAndWaits)
{
    for (int threads : {1, 3}) {
        for (int64_t waitUntil : {int64_t(0), int64_t(7)}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", waiting after " +
                         std::to_string(waitUntil));
            auto transport = singleProcessTransport();
            CountingStudy study(40, waitUntil);
            std::string error;
            EXPECT_EQ(runEnsemble(*transport, optionsFor(threads), &study, error), EngineEnd::Finished)
                << error;
            // Together with the size check, this rules out both a missing member and a repeated
            // one.
            EXPECT_EQ(study.accepted, 40);
            ASSERT_EQ(study.results.size(), 40u);
            for (const auto &[id, result] : study.results) {
                ASSERT_EQ(result.values.size(), 2u);
                EXPECT_EQ(result.values[0], double(id * id));
                EXPECT_EQ(result.values[1], 0.5 * double(id));
            }
        }
    }
}

TEST(Engine, StopSavesACheckpointAndAWorkerThatCannotStartFails)
{
    auto transport = singleProcessTransport();
    CountingStudy study(1000000);
    EngineOptions options = optionsFor(2);
    std::atomic<int> polls{0};
    // A stop is requested from the sixth poll on. With a million members the run is stopped before
    // it ends, which the last check asserts.
    options.stopRequested = [&] { return ++polls > 5; };
    std::string error;
    EXPECT_EQ(runEnsemble(*transport, options, &study, error), EngineEnd::Stopped);
    EXPECT_EQ(study.checkpoints, 1);
    EXPECT_LT(study.results.size(), 1000000u);

    options = optionsFor(2);
    // The factory throws, so no worker exists. The run must return Failed with a reason that
    // mentions memory.
    options.makeWorker = []() -> std::unique_ptr<Worker> { throw std::bad_alloc(); };
    CountingStudy other(10);
    EXPECT_EQ(runEnsemble(*transport, options, &other, error), EngineEnd::Failed);
    EXPECT_NE(error.find("memory"), std::string::npos) << error;
}

// Runs ids 0, 3 and 9 directly, without payloads, so each has one value. Member 3 then gets a
// failed status and message, and member 9 a wall time, so the round trip covers those fields.
std::map<int64_t, MemberResult> someResults()
{
    std::map<int64_t, MemberResult> results;
    SquareWorker worker;
    std::atomic<bool> stop{false};
    for (int64_t id : {0, 3, 9}) {
        Ticket ticket;
        ticket.id = id;
        worker.run(ticket, stop, results[id]);
    }
    results[3].status = MemberStatus::Failed;
    results[3].message = "Pr(Tvent) must lie in (0, 1]";
    results[9].wallSeconds = 1.25;
    return results;
}

StudyIdentity identityOf(const std::string &spec, const std::string &dem)
{
    StudyIdentity identity;
    identity.addValue("SPEC", spec);
    identity.addValue("DEM", dem);
    return identity;
}

// A round trip is judged by re-encoding each result with writeResult, so every field the encoder
// writes must survive.
TEST(Checkpoint, RoundTripsAndRefusesWhatIsNotItsOwn)
{
    TempDir dir;
    const std::string path = dir.file("checkpoint.bin");
    const auto results = someResults();
    const StudyIdentity own = identityOf("{}", "dem bytes");
    std::string error;
    ASSERT_TRUE(writeCheckpoint(path, own, results, error)) << error;

    std::map<int64_t, MemberResult> read;
    ASSERT_TRUE(readCheckpoint(path, own, read, error)) << error;
    ASSERT_EQ(read.size(), results.size());
    for (const auto &[id, result] : results) {
        ByteWriter a, b;
        writeResult(a, result);
        writeResult(b, read[id]);
        EXPECT_EQ(a.bytes(), b.bytes()) << "member " << id;
    }

    const std::string whole = readWholeFile(path);
    struct Case {
        const char *what;
        std::string bytes;
        StudyIdentity identity;
        const char *expected;
    };
    std::string flipped = whole;
    // Flipping one bit in the middle byte must be caught as damage, as the truncated case is.
    flipped[whole.size() / 2] ^= 0x10;
    StudyIdentity withRaster = own;
    withRaster.addValue("vent raster", "r");
    StudyIdentity specOnly;
    specOnly.addValue("SPEC", "{}");
    const Case cases[] = {
        {"another SPEC", whole, identityOf("{\"seed\":1}", "dem bytes"), "another study: its SPEC"},
        {"the DEM changed", whole, identityOf("{}", "raised 50 m"),
         "another study: its DEM (raised 50 m) changed"},
        {"an input more", whole, withRaster, "did not read its vent raster"},
        {"an input less", whole, specOnly, "it read a DEM (dem bytes) this one does not"},
        {"truncated", whole.substr(0, whole.size() - 9), own, "damaged"},
        {"a flipped byte", flipped, own, "damaged"},
        {"not a checkpoint", "hello", own, "not a checkpoint"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("bad.bin", c.bytes);
        // Every refused read must leave the caller's map exactly as it was, here one entry at id
        // 7.
        std::map<int64_t, MemberResult> untouched = {{7, MemberResult()}};
        EXPECT_FALSE(readCheckpoint(dir.file("bad.bin"), c.identity, untouched, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(untouched.size(), 1u);
    }
    EXPECT_FALSE(readCheckpoint(dir.file("missing.bin"), own, read, error));
    // A folder where the file should be gets its own message, unlike the missing file above, whose
    // message is not checked.
    std::filesystem::create_directory(dir.file("folder.bin"));
    EXPECT_FALSE(readCheckpoint(dir.file("folder.bin"), own, read, error));
    EXPECT_NE(error.find("a folder, not a file"), std::string::npos) << error;
}

// Reformatting a study's file keeps its identity; changing a value does not,
// unless it is under a key the study reads only once its members are in.
TEST(StudyIdentity, IsTheSpecsMeaningNotItsText)
{
    TempDir dir;
    // The spec is written to a file and hashed through addSpec, with the given keys left out.
    auto keyOf = [&](const std::string &text, const std::vector<std::string> &ignored = {}) {
        dir.write("spec.json", text);
        StudyIdentity identity;
        std::string error;
        EXPECT_TRUE(identity.addSpec(dir.file("spec.json"), error, ignored)) << error;
        return identity.key();
    };
    const uint64_t plain = keyOf(R"({"members": 1000, "seed": 18446744073709551615, "b": [1.5]})");
    // Reordered keys, other spacing and 1e3 for 1000 give the same key, so numbers are compared by
    // value.
    EXPECT_EQ(keyOf("{\n  \"b\" : [ 1.5 ],\n  \"seed\": 18446744073709551615,\n  \"members\": 1e3\n}\n"),
              plain);
    EXPECT_NE(keyOf(R"({"members": 1001, "seed": 18446744073709551615, "b": [1.5]})"), plain);
    // As doubles, 2^64-1 and 2^64-2 both round to 2^64, so this inequality requires large integers
    // to be kept exact.
    EXPECT_NE(keyOf(R"({"members": 1000, "seed": 18446744073709551614, "b": [1.5]})"), plain);
    EXPECT_NE(keyOf(R"({"members": 1000, "seed": 18446744073709551615, "b": [1.25]})"), plain);
    // A value under an ignored key, here a whole object, leaves the key unchanged.
    EXPECT_EQ(
        keyOf(R"({"members": 1000, "seed": 18446744073709551615, "b": [1.5], "tol": {"x": 2}})", {"tol"}),
        plain);
    // Ignoring b removes b, and the extra tol still counts, so the key differs.
    EXPECT_NE(keyOf(R"({"members": 1000, "seed": 18446744073709551615, "b": [1.5], "tol": 2})", {"b"}),
              plain);
}

} // namespace
