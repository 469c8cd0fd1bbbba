/*
 * Keeps one failure reason per thread. The first reason set sticks until cleared, and only a
 * thread's outermost ReadErrorScope clears it.
 */
#include "core/ReadError.h"

namespace {

thread_local std::string reason;
thread_local int scopeDepth = 0;

} // namespace

const std::string &lastReadError() { return reason; }

void clearReadError() { reason.clear(); }

void setReadError(const std::string &text)
{
    if (reason.empty())
        reason = text;
}

ReadErrorScope::ReadErrorScope()
{
    // Only the step from depth 0 to 1 clears the reason, so nested scopes keep it.
    if (scopeDepth++ == 0)
        reason.clear();
}

ReadErrorScope::~ReadErrorScope() { --scopeDepth; }
