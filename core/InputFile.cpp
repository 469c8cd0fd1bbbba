/*
 * Checks that a path names a readable regular file within a size cap, and reads such a file whole
 * into a string. stat gives the type and size before anything is opened; readWholeFile repeats the
 * size check while reading and turns every failure into one line prefixed with the path.
 */
#include "core/InputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

std::string sizeText(uint64_t bytes)
{
    return std::to_string(bytes) + " bytes (" + std::to_string(bytes >> 20) + " MiB)";
}

std::string typeProblem(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        return "a folder, not a file";
    if (!S_ISREG(status.st_mode))
        return "not a regular file (a device, a FIFO or a socket)";
    return "";
}

} // namespace

std::string inputFileProblem(const std::string &path, uint64_t maxBytes)
{
    struct stat status;
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(path.c_str(), &status) != 0)
        return std::strerror(errno);
    if (std::string problem = typeProblem(status); !problem.empty())
        return problem;
    const uint64_t size = uint64_t(status.st_size);
    // A maxBytes of zero means no cap here.
    if (maxBytes > 0 && size > maxBytes)
        return "it holds " + sizeText(size) + ", more than the " + sizeText(maxBytes) + " accepted";
    return "";
}

std::string rasterFileProblem(const std::string &path)
{
    struct stat status;
    // A path that cannot be examined is not refused, leaving missing or virtual paths to the
    // raster library.
    if (::stat(path.c_str(), &status) != 0)
        return "";
    return typeProblem(status);
}

bool readWholeFile(const std::string &path, uint64_t maxBytes, std::string &bytes, std::string &error)
{
    const auto fail = [&](const std::string &why) {
        error = path + ": cannot be read: " + why;
        return false;
    };
    if (std::string problem = inputFileProblem(path, maxBytes); !problem.empty())
        return fail(problem);
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return fail(std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // The file may grow after it was examined.
        if (text.size() + got > maxBytes) {
            tooLarge = true;
            break;
        }
        text.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    // errno is captured before fclose, which may overwrite it.
    const int code = errno;
    std::fclose(file);
    if (tooLarge)
        return fail("it holds more than the " + sizeText(maxBytes) + " accepted");
    if (failed)
        return fail(std::strerror(code));
    bytes = std::move(text);
    return true;
}
