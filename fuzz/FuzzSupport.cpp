/*
 * Gives each fuzz process one private folder, made on the first call to scratchDir() through a
 * function-local static and removed with its contents when the process exits normally.
 * writeScratch, clearScratch and scratchSubdir all work inside that folder. A folder that cannot
 * be made, or a failed write, aborts the process, as does propertyFailed after printing to stderr.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

struct Scratch {
    Scratch()
    {
        std::error_code error;
        // The error_code overload means a failed check picks the system temporary folder instead
        // of throwing.
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "qorvel-fuzz-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~Scratch()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string path;
};

Scratch &scratch()
{
    static Scratch instance;
    return instance;
}

} // namespace

const std::string &scratchDir()
{
    return scratch().path;
}

std::string writeScratch(const std::string &name, std::string_view bytes)
{
    const std::string path = scratchDir() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    // fclose is checked too, because buffered bytes may fail to reach the file only when it is
    // closed.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

void clearScratch()
{
    std::error_code error;
    // The error_code overloads never throw, so an entry that vanishes mid-loop is skipped; folders
    // are left in place.
    for (const auto &entry : std::filesystem::directory_iterator(scratchDir(), error))
        if (entry.is_regular_file(error) || entry.is_symlink(error))
            std::filesystem::remove(entry.path(), error);
}

std::string scratchSubdir(const std::string &name)
{
    const std::string path = scratchDir() + "/" + name;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directory(path, error);
    return path;
}

void propertyFailed(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "fuzz property broken: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}
