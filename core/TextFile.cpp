#include "core/TextFile.h"

#include "core/FileError.h"
#include "core/InputFile.h"

#include <cerrno>
#include <cstring>

bool closeWrittenFile(FILE *file, bool ok)
{
    if (!file)
        return false;
    // A buffered write fails at a later call (a flush, the close), which
    // sets errno; the first failure's reason is the one to keep.
    int code = ok ? 0 : errno;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        code = code ? code : errno;
        ok = false;
    }
    if (std::fclose(file) != 0) {
        code = code ? code : errno;
        ok = false;
    }
    if (!ok)
        errno = code ? code : EIO;
    return ok;
}

FilePtr openForReading(const std::string &path)
{
    // fopen would block on a FIFO and a reader would not end on /dev/zero.
    if (const std::string problem = inputFileProblem(path); !problem.empty()) {
        setFileError(path + ": cannot open for reading: " + problem);
        return nullptr;
    }
    FilePtr file(std::fopen(path.c_str(), "r"));
    if (!file)
        setFileError(path + ": cannot open for reading: " + std::strerror(errno));
    return file;
}

FILE *openForWriting(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        setFileError(path + ": cannot open for writing: " + std::strerror(errno));
    return file;
}
