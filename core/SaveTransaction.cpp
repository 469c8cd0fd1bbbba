/*
 * Saves a family of files all at once. begin reserves a unique placeholder file with mkstemp in
 * the target folder, optionally creating missing folders first. add maps each file's temporary
 * name, derived from the placeholder, to its real name, and remove schedules an existing regular
 * file for deletion. commit flushes every temporary file, then renames or unlinks the entries in
 * order, keeping a hard-linked backup of each replaced file so that a failure part-way through can
 * be rolled back. The destructor discards what is left: temporary files, backups, the placeholder,
 * and any folders begin created, unless a commit cleared that list.
 */
#include "core/SaveTransaction.h"

#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

SaveTransaction::SaveTransaction(std::string baseName) : base_(std::move(baseName)) {}

SaveTransaction::~SaveTransaction()
{
    discard();
}

bool SaveTransaction::begin(Folder folder)
{
    // For a bare file name the parent is empty, and the placeholder is then made in the current
    // folder.
    const fs::path parent = fs::path(base_).parent_path();
    if (folder == Folder::Create) {
        std::error_code status;
        // The folders to make, so that a failure can take them away again.
        for (fs::path missing = parent; !missing.empty() && !fs::exists(missing, status);
             missing = missing.parent_path())
            createdFolders_.push_back(missing.string());
        // create_directories also returns false when nothing needed making, so only a set error
        // code counts as a failure.
        if (!parent.empty() && !fs::create_directories(parent, status) && status) {
            setFileError(base_ + ": cannot create the folder " + parent.string() + ": " + status.message());
            return false;
        }
    }
    std::string pattern = (parent / ".qorvel-save-XXXXXX").string();
    // mkstemp fills in the X's in place, which is why the pattern's buffer is passed. The file it
    // creates is kept on disk, which reserves the name for this save.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        const int code = errno;
        if (code != ENOENT) {
            setFileError(base_ + ": cannot create a file in its folder: " + std::strerror(code));
            return false;
        }
        // "No such file or directory" alone would hide why the folder is
        // missing for good: the nearest folder that exists may not take one.
        std::string why =
            base_ + ": cannot create a file in its folder: the folder " + parent.string() + " does not exist";
        std::error_code status;
        fs::path existing = parent;
        // The nearest existing ancestor is the folder whose write permission is then tested; "."
        // stands for a relative path with none.
        while (!existing.empty() && !fs::exists(existing, status))
            existing = existing.parent_path();
        if (existing.empty())
            existing = ".";
        if (access(existing.c_str(), W_OK) != 0)
            why += ", and " + existing.string() + " cannot take one: " + std::strerror(errno);
        setFileError(why);
        return false;
    }
    close(fd);
    placeholder_ = pattern;
    return true;
}

std::string SaveTransaction::add(const std::string &substate, const std::string &extension, int step)
{
    Entry entry;
    // Built from the placeholder, each temporary name carries the unique prefix that aboutTarget
    // later maps back to the real base.
    stepFileName(placeholder_, step, substate, extension, entry.temporary);
    stepFileName(base_, step, substate, extension, entry.target);
    entries_.push_back(entry);
    return entry.temporary;
}

void SaveTransaction::remove(const std::string &substate, const std::string &extension, int step)
{
    Entry entry;
    entry.removal = true;
    stepFileName(base_, step, substate, extension, entry.target);
    struct stat info {};
    // lstat does not follow links, so only an existing regular file is scheduled; a missing file
    // needs nothing done.
    if (lstat(entry.target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        entries_.push_back(std::move(entry));
}

std::string SaveTransaction::aboutTarget(const std::string &message) const
{
    std::string text = message;
    // An empty placeholder would match at position 0 of any message, so it is skipped.
    const size_t at = placeholder_.empty() ? std::string::npos : text.find(placeholder_);
    if (at != std::string::npos)
        text.replace(at, placeholder_.size(), base_);
    return text;
}

bool SaveTransaction::commit()
{
    for (const Entry &entry : entries_) {
        // Every file is flushed before any rename, so a flush failure leaves all the targets
        // untouched.
        if (!entry.removal && !syncFile(entry.temporary)) {
            setFileError(entry.target + ": cannot be flushed to disk: " + std::strerror(errno));
            return false;
        }
    }
    // Each replaced file is kept under a second name until every rename
    // went through, so that a rename failing half-way can be undone.
    size_t done = 0;
    for (; done < entries_.size(); ++done) {
        Entry &entry = entries_[done];
        struct stat info {};
        entry.existed = lstat(entry.target.c_str(), &info) == 0;
        if (entry.existed) {
            // A backup is named after the placeholder and the entry's index (placeholder +
            // "-previous-2" for the third). If link fails, the backup stays empty and the rename
            // still goes ahead.
            const std::string backup = placeholder_ + "-previous-" + std::to_string(done);
            if (link(entry.target.c_str(), backup.c_str()) == 0)
                entry.backup = backup;
        }
        const int moved = entry.removal ? unlink(entry.target.c_str())
                                        : std::rename(entry.temporary.c_str(), entry.target.c_str());
        if (moved != 0) {
            setFileError(entry.target + (entry.existed ? ": cannot be replaced: " : ": cannot be written: ") +
                         std::strerror(errno));
            break;
        }
        // Clearing the temporary name keeps discard from unlinking a name that has already been
        // moved into place.
        entry.temporary.clear();
        entry.committed = true;
    }
    // After a break, `done` is the index of the entry that failed.
    if (done < entries_.size()) {
        rollBack();
        return false;
    }
    // On success the backups are dropped, and clearing createdFolders_ keeps the destructor from
    // removing the folders that now hold the saved files.
    for (Entry &entry : entries_) {
        if (!entry.backup.empty())
            unlink(entry.backup.c_str());
        entry.backup.clear();
    }
    createdFolders_.clear();
    syncFolder();
    return true;
}

std::vector<std::string> SaveTransaction::targets() const
{
    std::vector<std::string> names;
    for (const Entry &entry : entries_)
        if (!entry.removal)
            names.push_back(entry.target);
    return names;
}

// Makes the renames themselves durable.
void SaveTransaction::syncFolder() const
{
    std::string folder = fs::path(base_).parent_path().string();
    if (folder.empty())
        folder = ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void SaveTransaction::rollBack()
{
    for (Entry &entry : entries_) {
        // A committed entry gets its old file back from the backup, or is unlinked when it did not
        // exist before. An entry that was not committed only loses its backup link.
        if (entry.committed) {
            // Without a second name (a file system without hard links) a
            // replaced file cannot come back; the new one is kept then.
            if (!entry.backup.empty())
                std::rename(entry.backup.c_str(), entry.target.c_str());
            else if (!entry.existed)
                unlink(entry.target.c_str());
            entry.backup.clear();
            entry.committed = false;
        } else if (!entry.backup.empty()) {
            unlink(entry.backup.c_str());
            entry.backup.clear();
        }
    }
    syncFolder();
}

void SaveTransaction::discard()
{
    for (const Entry &entry : entries_) {
        if (!entry.temporary.empty())
            unlink(entry.temporary.c_str());
        if (!entry.backup.empty())
            unlink(entry.backup.c_str());
    }
    entries_.clear();
    if (!placeholder_.empty())
        unlink(placeholder_.c_str());
    std::error_code ignored;
    // Folders are removed deepest first, so an inner folder goes before its parent; a folder that
    // is not empty stays, and the error is ignored.
    for (const std::string &folder : createdFolders_)
        fs::remove(folder, ignored); // only when empty
}
