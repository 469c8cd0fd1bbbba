/*
 * Holds the command-line and lifecycle steps that the study programs share around their own study.
 * start, or startInProcess, sets the transport and options that every later call reads, so one of
 * them must come first. run hands the engine the thread count, checkpoint interval, worker
 * factory, stop check and rank timeout. writeFinal and finish then turn the engine's end and any
 * error into the exit status, and finish ends the other processes when the job did not finish or
 * lost a rank. Messages go to stderr from rank 0 only, apart from a follower's own failure in
 * followerStatus.
 */
#include "tools/study/StudyProgram.h"

#include "core/NumberText.h"
#include "ensemble/SpecReading.h"
#include "ensemble/StudyCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <sstream>
#include <thread>

namespace study {

namespace {

// A 365-day year, 31536000 s, the upper bound of every seconds option.
constexpr double kYearSeconds = 365 * 86400.0;

// CLI11's number checks let nan through, which would turn checkpoints off.
// Seconds above 0 and at most a year (nan, inf and 1e308 are not durations).
CLI::Validator secondsUpToAYear()
{
    // Parses in the classic locale and needs the whole text consumed, so "30s" or "1,5" are
    // refused; the range test is written so that a nan compares false and fails. "60" passes,
    // while "0", "inf" and "1e308" do not.
    return CLI::Validator(
        [](std::string &text) {
            double seconds = 0;
            std::istringstream in(text);
            in.imbue(std::locale::classic());
            if (!(in >> seconds) || !in.eof() || !(seconds > 0 && seconds <= kYearSeconds))
                return "must be a number of seconds above 0 and at most " + formatShortest(kYearSeconds) +
                       ", not \"" + text + "\"";
            return std::string();
        },
        "");
}

} // namespace

// With 8 hardware threads this gives 32; a hardware_concurrency of 0 counts as 1, which gives 4.
int maxWorkerThreads()
{
    // More workers than this never run faster, and each holds a copy of the
    // terrain; far more fail to start.
    return 4 * int(std::max(1u, std::thread::hardware_concurrency()));
}

// The transport is opened before the parse because leads() needs a rank: only rank 0 prints help
// or a parse error, while every rank returns the same status.
int StudyProgram::start(int argc, char **argv, CLI::App &app, StudyOptions &options)
{
    std::string error;
    transport_ = ensemble::openTransport(argc, argv, error);
    // MPI failing to start is printed by every process, since no rank is known yet.
    if (!transport_) {
        std::fprintf(stderr, "%s: %s\n", texts_.program, error.c_str());
        return 1;
    }
    const std::string counted = texts_.counted;
    app.add_option("SPEC", options.spec, texts_.specHelp)->required()->option_text("FILE");
    app.add_option("--out", options.out, texts_.outHelp)->required()->option_text("DIR REQUIRED");
    const int maxThreads = maxWorkerThreads();
    app.add_option("--threads", options.threads,
                   counted + " at once in each process (default: the cores; at most " +
                       std::to_string(maxThreads) + ", four per hardware thread)")
        ->check(CLI::Range(1, maxThreads))
        ->option_text("N");
    app.add_flag("--resume", options.resume,
                 std::string("continue the ") + texts_.study + " from DIR's checkpoint");
    app.add_flag("--json", options.json, "print the summary as JSON");
    app.add_flag("--quiet", options.quiet, "no progress and no summary (with --json: the JSON only)");
    app.add_option("--checkpoint-every", options.checkpointSeconds,
                   "seconds between checkpoints (default 300, at most a year)")
        ->check(secondsUpToAYear())
        ->option_text("SECONDS");
    app.add_option("--progress-every", options.progressSeconds,
                   "seconds between progress lines when stderr is not a terminal (default 30; a front end "
                   "that shows " +
                       counted + " done reads them)")
        ->check(secondsUpToAYear())
        ->option_text("SECONDS");
    app.add_option("--rank-timeout", options.rankTimeoutSeconds,
                   std::string("seconds a process may hold ") + counted + " without a word before its " +
                       counted + " go to the others (default: five times the slowest so far, at least 60)")
        ->check(secondsUpToAYear())
        ->option_text("SECONDS");
    // A bad extent throws a ValidationError from inside the parse, so it is reported and ends in
    // status 2 like any other parse error.
    app.add_option_function<std::string>(
           "--extent",
           [&options](const std::string &text) {
               MapExtent extent;
               std::string problem;
               if (!parseMapExtent(text, extent, problem))
                   throw CLI::ValidationError("--extent", problem);
               options.extent = extent;
           },
           "the part of the terrain the pictures show, in map coordinates (default: what the " +
               std::string(texts_.study) + " reached and its vents, with a margin)")
        ->option_text("XMIN,YMIN,XMAX,YMAX");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (leads())
            app.exit(e);
        // A --help request arrives as a ParseError with exit code 0 and returns 0; every other
        // parse error returns 2, not CLI11's own code.
        return e.get_exit_code() == 0 ? 0 : 2;
    }
    // The copy kept here is what threads(), prepareFolder() and run() read.
    options_ = options;
    // -1 tells main to go on with the study.
    return -1;
}

void StudyProgram::startInProcess(const StudyOptions &options)
{
    // The in-process transport is a single process, so leads() is true and rank 0's duties all
    // fall to it.
    transport_ = ensemble::singleProcessTransport();
    options_ = options;
    // A stop left over from an earlier run in the same process would otherwise end this one at
    // once.
    ensemble::clearStopSignal();
}

int StudyProgram::threads() const
{
    // 0, the default, means the engine's default worker count.
    return options_.threads > 0 ? options_.threads : ensemble::defaultWorkerThreads();
}

int StudyProgram::fail(const std::string &message) const
{
    // failure_ is mutable so this const method can record the line; it is recorded on every rank
    // but printed only on rank 0.
    failure_ = message;
    if (leads())
        std::fprintf(stderr, "%s: %s\n", texts_.program, message.c_str());
    return 1;
}

bool StudyProgram::prepareFolder(const std::string &checkpointPath, std::string &error)
{
    // The folder object is kept as a member so it stays open for the rest of the job.
    folder_ = std::make_unique<ensemble::StudyFolder>(options_.out);
    if (!folder_->open(error))
        return false;
    // The checkpoint test comes after open so it runs only on a folder that opened; without
    // --resume an existing checkpoint refuses the start.
    if (!options_.resume && std::filesystem::exists(checkpointPath)) {
        error = options_.out + " holds a " + texts_.study +
                "'s checkpoint: add --resume to continue it, or choose another --out folder";
        return false;
    }
    return true;
}

ensemble::EngineEnd StudyProgram::run(const std::function<std::unique_ptr<ensemble::Worker>()> &makeWorker,
                                      ensemble::Coordinator *coordinator,
                                      ensemble::EnsembleProgress &progress, std::string &error)
{
    // Signals are caught only from here on, so a stop during the parse or the input checks ends
    // the program as usual.
    ensemble::catchStopSignals();
    ensemble::EngineOptions engine;
    engine.threads = threads();
    engine.checkpointSeconds = options_.checkpointSeconds;
    engine.makeWorker = makeWorker;
    // The engine polls this between its steps; any signal number other than 0 asks it to stop.
    engine.stopRequested = [] { return ensemble::stopSignal() != 0; };
    engine.progress = &progress;
    engine.rankTimeoutSeconds = options_.rankTimeoutSeconds;
    // A lost rank is counted and warned about; a non-zero count later makes finish abort the job
    // even when it succeeded.
    engine.rankLost = [this](int, const std::string &why) {
        ++lostRanks_;
        warn({why});
    };
    return ensemble::runEnsemble(*transport_, engine, coordinator, error);
}

bool StudyProgram::writeFinal(const std::function<bool(const std::function<bool()> &stopped)> &write,
                              ensemble::EngineEnd &end, std::string &error)
{
    // The writer is given the same stop test, so it can give up part way through.
    if (write([] { return ensemble::stopSignal() != 0; }))
        return true;
    // A write failure caused by a stop is reported as a stop with the error cleared, so finish
    // prints the stop message instead of the failure.
    if (ensemble::stopSignal() != 0) {
        end = ensemble::EngineEnd::Stopped;
        error.clear();
    }
    return false;
}

void StudyProgram::warn(const std::vector<std::string> &warnings) const
{
    if (!leads())
        return;
    for (const std::string &warning : warnings)
        std::fprintf(stderr, "%s: warning: %s\n", texts_.program, warning.c_str());
}

int StudyProgram::followerStatus(ensemble::EngineEnd end, const std::string &error) const
{
    // Only a failed follower prints, naming its rank, since the leader cannot see its error.
    if (end == ensemble::EngineEnd::Failed)
        std::fprintf(stderr, "%s: process %d: %s\n", texts_.program, transport_->rank(), error.c_str());
    return end == ensemble::EngineEnd::Finished ? 0 : 1;
}

int StudyProgram::finish(ensemble::EngineEnd end, const std::string &error, int64_t finished, int64_t total)
{
    // Finished with an error set means the run ended but the final writing failed, so status 1;
    // otherwise exitStatus maps the end.
    const int status = end == ensemble::EngineEnd::Finished && !error.empty() ? 1 : ensemble::exitStatus(end);
    // Stopped with every member finished means the stop came during the final writing, after all
    // members were in.
    if (end == ensemble::EngineEnd::Stopped && finished == total)
        std::fprintf(stderr,
                     "%s: stopped while writing the results; all %lld %s are in the checkpoint, and --resume "
                     "writes the results\n",
                     texts_.program, (long long)total, texts_.counted);
    else if (end == ensemble::EngineEnd::Stopped)
        std::fprintf(stderr,
                     "%s: stopped; %lld of %lld %s are in the checkpoint, and --resume continues the %s\n",
                     texts_.program, (long long)finished, (long long)total, texts_.counted, texts_.study);
    else if (status != 0)
        fail(error);
    // The other processes may be in the middle of members: end them all. A
    // process given up on may never reach the end of the job: end it too.
    if ((status != 0 || lostRanks_ > 0) && transport_->size() > 1)
        transport_->abort(status);
    // The status is returned on every path, after any abort call above.
    return status;
}

} // namespace study
