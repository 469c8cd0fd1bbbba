#pragma once

// Opening and closing the program's text files. Their failures go on the
// error channel (FileError.h), which carries write failures as well as read
// ones: a failed open is recorded here, with the path and errno's reason.

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(FILE *file) const
    {
        if (file)
            std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// fopen(path, "r") / fopen(path, "w"); on failure the reason ("path: cannot
// open for reading: No such file or directory") is recorded with setFileError.
FilePtr openForReading(const std::string &path);
FILE *openForWriting(const std::string &path);

// Flushes and closes a file that was written; false when either step fails,
// so a full disk is not reported as success. The file is closed in any case.
// Records nothing: the caller, who knows the file's name, reports the write
// failure on the error channel, with the reason this leaves in errno.
bool closeWrittenFile(FILE *file, bool ok);
