#include "core/TextFile.h"

#include "core/FileError.h"

#include <cerrno>
#include <cstring>

bool closeWrittenFile(FILE *file, bool ok)
{
    if (!file)
        return false;
    if (std::fflush(file) != 0 || std::ferror(file))
        ok = false;
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}

FilePtr openForReading(const std::string &path)
{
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
