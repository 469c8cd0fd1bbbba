/*
 * Implements the test helpers: a tolerance check that prints both values on failure, a directory
 * tied to an object's lifetime, whole-file reads, and a scoped file-size cap. The cap restores the
 * earlier limit and signal handler when it is destroyed.
 */
#include "core/tests/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

::testing::AssertionResult nearlyEqual(double a, double b, double tolerance)
{
    // The scale never drops below 1, so near zero the tolerance is absolute: 1e-15 against 0
    // passes.
    const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
    if (std::fabs(a - b) <= tolerance * scale)
        return ::testing::AssertionSuccess();
    std::ostringstream message;
    message.precision(17);
    message << a << " and " << b << " differ by " << std::fabs(a - b);
    return ::testing::AssertionFailure() << message.str();
}

TempDir::TempDir()
{
    // mkdtemp replaces the trailing X's in place and creates the directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "qorvel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string &name) const
{
    return path_ + "/" + name;
}

std::string TempDir::write(const std::string &name, const std::string &text) const
{
    const std::string full = file(name);
    std::ofstream out(full, std::ios::binary);
    out << text;
    return full;
}

std::string readWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    struct rlimit previous {};
    // If the limit cannot be read, nothing is saved, ok() stays false and the destructor does
    // nothing.
    if (getrlimit(RLIMIT_FSIZE, &previous) != 0)
        return;
    previousSoft_ = previous.rlim_cur;
    previousHard_ = previous.rlim_max;
    saved_ = true;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    // Only the soft limit changes. A value above the hard limit makes setrlimit fail and leaves
    // ok() false.
    limited.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!saved_)
        return;
    struct rlimit previous {};
    previous.rlim_cur = previousSoft_;
    previous.rlim_max = previousHard_;
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler_);
}

std::string sourcePath(const std::string &relative)
{
    return std::string(QORVEL_SOURCE_DIR) + "/" + relative;
}
