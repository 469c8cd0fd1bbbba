#pragma once

#include <string>

// Command line of qorvel-batch.
struct BatchOptions {
    std::string config;         // a .cfg path or a base name
    long long steps = -1;       // -1: run until every emission sequence is over
    std::string saveBase;       // empty: do not save
    double saveEverySeconds = 0;// 0: save only at the end
    std::string realEventFile;  // empty: the configuration's own, if any
    bool json = false;
    bool quiet = false;
    bool help = false;
};

// Fills options from argv; on a usage error returns false with a message.
bool parseBatchOptions(int argc, const char *const *argv, BatchOptions &options, std::string &error);

const char *batchUsage();
