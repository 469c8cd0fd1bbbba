/*
 * Replaces a file whole. replaceFile writes the bytes to a per-process temporary file beside the
 * target, then commitTemporary flushes that file to disk and renames it over the target. Every
 * failure removes the temporary file and fills `error` with the path and the reason.
 */
#include "core/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

std::string temporaryNameFor(const std::string &path)
{
    const std::filesystem::path target(path);
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system; for example, "out/grid.txt" becomes "out/.grid.txt.tmp-1234" for process 1234.
    return (target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(getpid())))
        .string();
}

bool syncFile(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    // errno is saved across close so that the caller reports the reason fsync failed.
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

bool commitTemporary(const std::string &temporary, const std::string &path, std::string &error)
{
    if (!syncFile(temporary)) {
        error = path + ": cannot be written: " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": cannot be replaced: " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool replaceFile(const std::string &path, const void *data, size_t size, std::string &error)
{
    const std::string temporary = temporaryNameFor(path);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    const auto *at = static_cast<const char *>(data);
    size_t left = size;
    int reason = 0;
    while (left > 0) {
        const ssize_t n = write(fd, at, left);
        // An interrupted write is retried. A write of zero bytes counts as EIO, so the loop cannot
        // spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = n < 0 ? errno : EIO;
            break;
        }
        at += n;
        left -= size_t(n);
    }
    // A failing close counts only when no write failed before it, so the first reason is kept.
    if (close(fd) != 0 && reason == 0)
        reason = errno;
    if (reason != 0) {
        error = path + ": cannot be written: " + std::strerror(reason);
        std::remove(temporary.c_str());
        return false;
    }
    return commitTemporary(temporary, path, error);
}
