/*
 * Takes an exclusive, non-blocking flock on a lock file inside the study folder and, only once it
 * is held, deletes the temporary files that killed jobs left there and in partial/. The lock lasts
 * as long as the StudyFolder's descriptor. resultsFolder and removePartialResults send results
 * through partial/ until a study completes.
 */
#include "ensemble/StudyFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ensemble {

namespace fs = std::filesystem;

namespace {

constexpr const char *kLockFile = ".qorvel-study.lock";
constexpr const char *kPartialFolder = "partial";

// ".probability.tif.tmp-1234" (a file replaced whole) or ".qorvel-save-Ab12Cd..."
// (a configuration being saved): nothing a finished job leaves behind.
bool leftByAJob(const std::string &name)
{
    if (name.rfind(".qorvel-save-", 0) == 0)
        return true;
    const size_t tmp = name.rfind(".tmp-");
    // Needs a leading dot and at least one digit, and only digits, after the last ".tmp-":
    // ".probability.tif.tmp-1234" matches, while ".a.tmp-" and ".a.tmp-x1" do not.
    if (name.empty() || name[0] != '.' || tmp == std::string::npos || tmp + 5 == name.size())
        return false;
    return name.find_first_not_of("0123456789", tmp + 5) == std::string::npos;
}

void removeLeftovers(const fs::path &folder)
{
    std::error_code code;
    // Iteration stops at the first directory error, so a missing folder removes nothing; only
    // regular files are deleted.
    for (fs::directory_iterator entry(folder, code), end; !code && entry != end; entry.increment(code)) {
        std::error_code ignored;
        if (leftByAJob(entry->path().filename().string()) && entry->is_regular_file(ignored))
            fs::remove(entry->path(), ignored);
    }
}

} // namespace

StudyFolder::~StudyFolder()
{
    if (lockFd_ >= 0)
        close(lockFd_); // releases the lock
}

bool StudyFolder::open(std::string &error)
{
    std::error_code made;
    fs::create_directories(fs::u8path(path_), made);
    if (made) {
        error = path_ + ": cannot be created: " + made.message();
        return false;
    }
    const std::string lockPath = (fs::u8path(path_) / kLockFile).string();
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of any program this process
    // executes.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = lockPath + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        close(fd);
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
        if (why == EWOULDBLOCK) {
            error =
                path_ +
                ": another job is writing to this folder; wait until it ends or choose another --out folder";
        } else {
            error = lockPath + ": cannot be locked: " + std::strerror(why);
        }
        return false;
    }
    lockFd_ = fd;
    // Cleanup runs only after the lock is taken, so a live job's temporary files are never
    // removed.
    removeLeftovers(fs::u8path(path_));
    removeLeftovers(fs::u8path(path_) / kPartialFolder);
    return true;
}

bool resultsFolder(const std::string &study, bool complete, std::string &folder, std::string &error)
{
    if (complete) {
        folder = study;
        return true;
    }
    const fs::path partial = fs::u8path(study) / kPartialFolder;
    std::error_code made;
    fs::create_directories(partial, made);
    if (made) {
        error = partial.string() + ": cannot be created: " + made.message();
        return false;
    }
    folder = partial.string();
    return true;
}

void removePartialResults(const std::string &study)
{
    std::error_code ignored;
    fs::remove_all(fs::u8path(study) / kPartialFolder, ignored);
}

} // namespace ensemble
