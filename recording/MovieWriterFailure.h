#pragma once

// Why the movie writer stopped, read from its error code. The desktop window
// and the runner word the reasons for their own users; the mapping from the
// code is the same for both.

#include <string>

enum class MovieWriterFailure {
    CannotOpen,  // the file could not be created
    DiskFull,    // a write ran out of space: the movie is incomplete
    SizeChanged, // a frame of another size than the first
    Other,
};

MovieWriterFailure movieWriterFailure(unsigned long errorCode);

// VTK's name of the error code, for the reasons with no wording of their own.
std::string movieWriterErrorName(unsigned long errorCode);
