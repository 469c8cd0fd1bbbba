#pragma once

// Files replaced whole: written under a temporary name beside the target,
// flushed to disk and renamed over it, so that a reader, or a run killed at
// any moment, sees the old file or the new one and never half of one.

#include <cstddef>
#include <string>

// The temporary name beside `path` that this process writes first
// ("dir/.name.tmp-<pid>").
std::string temporaryNameFor(const std::string &path);

// Flushes a written file to disk; false with errno set when it cannot.
bool syncFile(const std::string &path);

// Writes `size` bytes as `path`. False with "path: cannot be written: reason"
// or "path: cannot be replaced: reason"; the temporary is removed then.
bool replaceFile(const std::string &path, const void *data, size_t size, std::string &error);

// For a file another library wrote under `temporary`: flushed and renamed
// over `path`, or removed with `error` set as above.
bool commitTemporary(const std::string &temporary, const std::string &path, std::string &error);
