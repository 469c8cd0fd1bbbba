#pragma once

// The reason the last file operation of this thread failed, for messages that
// say more than "Errors in Morphology File!": which file, which line or key,
// what was expected and what was found. Readers and writers still report only
// 1/0; this is read afterwards by whoever shows the failure.

#include <string>

const std::string &lastReadError();
void clearReadError();
// Records a reason; the first reason of a failing operation wins until cleared,
// so an outer caller does not hide the precise inner cause.
void setReadError(const std::string &reason);

// Marks a top-level file operation: the outermost scope of a thread clears the
// previous reason, nested ones (a configuration load reading its companions)
// keep what the operation has collected so far.
class ReadErrorScope {
public:
    ReadErrorScope();
    ~ReadErrorScope();
    ReadErrorScope(const ReadErrorScope &) = delete;
    ReadErrorScope &operator=(const ReadErrorScope &) = delete;
};
