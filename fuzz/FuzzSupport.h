#pragma once

// Helpers shared by the fuzz targets: a private scratch folder for the files
// a target feeds to the readers, and a loud failure for broken properties.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A folder created once per process and removed at exit; on a RAM disk when
// there is one, because every execution writes files.
const std::string &scratchDir();
// Writes bytes to scratchDir()/name and returns the full path.
std::string writeScratch(const std::string &name, std::string_view bytes);
// Removes every file in scratchDir() (not sub-folders' contents).
void clearScratch();
// Creates (or empties) scratchDir()/name as a folder and returns its path.
std::string scratchSubdir(const std::string &name);

// A property that must hold for every input: prints why and aborts, so the
// fuzzer records the input as a crash.
[[noreturn]] void propertyFailed(const char *what, const std::string &detail);
#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            propertyFailed(#condition, detail);                                                              \
    } while (0)
