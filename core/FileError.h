#pragma once

// The reason the last file operation of this thread failed, a read or a
// write, for messages that say more than "Errors in Morphology File!": which
// file, which line or key, what was expected and what was found. Readers and
// writers still report only 1/0; this is read afterwards by whoever shows the
// failure.

#include <string>

const std::string &lastFileError();
void clearFileError();
// Records a reason; the first reason of a failing operation wins until cleared,
// so an outer caller does not hide the precise inner cause.
void setFileError(const std::string &reason);

// Marks a top-level file operation: the outermost scope of a thread clears the
// previous reason, nested ones (a configuration load reading its companions)
// keep what the operation has collected so far.
class FileErrorScope {
public:
    FileErrorScope();
    ~FileErrorScope();
    FileErrorScope(const FileErrorScope &) = delete;
    FileErrorScope &operator=(const FileErrorScope &) = delete;
};
