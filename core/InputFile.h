#pragma once

// The programs read their inputs from regular files only. A folder fails
// late with a misleading reason, and a device or a FIFO (/dev/zero, a pipe)
// can be endless or block forever: both are refused before anything is
// opened. Readers that take a whole file into memory also cap its size, so
// that a wrong path cannot exhaust memory before the first parse error.

#include <cstdint>
#include <string>

// The cap of the readers that take a whole text file into memory (a SPEC, a
// vents or rates table): far above any real one (a SPEC of 100 000 candidate
// vents is about 5 MB).
constexpr uint64_t kMaxWholeFileBytes = uint64_t(256) << 20;

// Why `path` cannot be read as an input, or "" when it can: "a folder, not a
// file", "not a regular file (a device, a FIFO or a socket)", errno's text when
// it cannot be examined, or its size when maxBytes > 0 and it holds more.
std::string inputFileProblem(const std::string &path, uint64_t maxBytes = 0);

// The same for a path a raster library opens: only an existing folder,
// device, FIFO or socket is refused; a path that does not exist is left to the
// library, which reads virtual paths too.
std::string rasterFileProblem(const std::string &path);

// The whole regular file at `path`, at most maxBytes. False with one line,
// "path: cannot be read: why".
bool readWholeFile(const std::string &path, uint64_t maxBytes, std::string &bytes, std::string &error);
