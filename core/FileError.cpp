/*
 * Keeps one failure reason per thread: setFileError keeps only the first, and only the outermost
 * FileErrorScope clears it.
 */
#include "core/FileError.h"

namespace {

thread_local std::string reason;
thread_local int scopeDepth = 0;

} // namespace

const std::string &lastFileError()
{
    return reason;
}

void clearFileError()
{
    reason.clear();
}

void setFileError(const std::string &text)
{
    if (reason.empty())
        reason = text;
}

FileErrorScope::FileErrorScope()
{
    if (scopeDepth++ == 0)
        reason.clear();
}

FileErrorScope::~FileErrorScope()
{
    --scopeDepth;
}
