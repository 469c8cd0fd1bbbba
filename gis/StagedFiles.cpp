/*
 * Stages a configuration's files under a temporary base name in their target folder and renames
 * them onto their real names together. begin creates the folder and reserves a unique placeholder
 * name with mkstemp. add derives each file's temporary and target names, so it needs begin to have
 * run first. commit renames the files in order and keeps a hard link to each file it overwrites,
 * so rollBack can restore them if a later rename fails. The destructor removes uncommitted
 * temporaries, leftover backups, the placeholder and the folders begin made, if they are empty.
 */
#include "gis/StagedFiles.h"

#include "core/Configuration.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace gis {

namespace fs = std::filesystem;

StagedFiles::StagedFiles(std::string baseName) : base_(std::move(baseName)) {}

StagedFiles::~StagedFiles()
{
    for (const Entry &entry : entries_) {
        // A committed temporary now carries the target's name, so only uncommitted ones are
        // unlinked.
        if (!entry.committed)
            unlink(entry.temporary.c_str());
        if (!entry.backup.empty())
            unlink(entry.backup.c_str());
    }
    if (!placeholder_.empty())
        unlink(placeholder_.c_str());
    std::error_code ignored;
    for (const std::string &folder : createdFolders_)
        fs::remove(folder, ignored); // only when empty
}

bool StagedFiles::begin(std::string &error)
{
    const fs::path folder = fs::path(base_).parent_path();
    std::error_code status;
    // The folders to make, so that a failure can take them away again.
    for (fs::path missing = folder; !missing.empty() && !fs::exists(missing, status);
         missing = missing.parent_path())
        createdFolders_.push_back(missing.string());
    // create_directories also returns false when the folder already exists, so only a set status
    // counts as failure.
    if (!folder.empty() && !fs::create_directories(folder, status) && status) {
        error = base_ + ": cannot create the folder " + folder.string() + ": " + status.message();
        return false;
    }
    std::string pattern = (folder / ".qorvel-init-XXXXXX").string();
    // mkstemp fills in XXXXXX in place and creates the file, which makes the name unique in that
    // folder.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = base_ + ": cannot create a file in its folder: " + std::strerror(errno);
        return false;
    }
    close(fd);
    placeholder_ = pattern;
    return true;
}

std::string StagedFiles::add(const std::string &substate, const std::string &extension)
{
    Entry entry;
    // Both names come from the same step, substate and extension, so they differ only in their
    // base.
    stepFileName(placeholder_, 0, substate, extension, entry.temporary);
    stepFileName(base_, 0, substate, extension, entry.target);
    entries_.push_back(entry);
    return entry.temporary;
}

std::string StagedFiles::aboutTarget(const std::string &message) const
{
    std::string text = message;
    // Only the first occurrence of the placeholder is replaced.
    const size_t at = placeholder_.empty() ? std::string::npos : text.find(placeholder_);
    if (at != std::string::npos)
        text.replace(at, placeholder_.size(), base_);
    return text;
}

bool StagedFiles::commit(std::string &error)
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry &entry = entries_[i];
        // A file replaced keeps a second name until every rename went through.
        struct stat info {};
        // lstat does not follow a symbolic link, so a link at the target counts as existing.
        entry.existed = lstat(entry.target.c_str(), &info) == 0;
        if (entry.existed) {
            const std::string backup = placeholder_ + "-previous-" + std::to_string(i);
            // If link fails, no backup is recorded and rollBack cannot bring this file back.
            if (link(entry.target.c_str(), backup.c_str()) == 0)
                entry.backup = backup;
        }
        if (std::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) {
            error = entry.target + ": cannot be written: " + std::strerror(errno);
            rollBack();
            return false;
        }
        entry.committed = true;
    }
    for (Entry &entry : entries_) {
        if (!entry.backup.empty())
            unlink(entry.backup.c_str());
        entry.backup.clear();
    }
    // The folders now hold committed files, so the destructor must not try to remove them.
    createdFolders_.clear();
    return true;
}

void StagedFiles::rollBack()
{
    for (Entry &entry : entries_) {
        if (!entry.committed)
            continue;
        // Without a second name (a file system without hard links) the file
        // replaced cannot come back; the new one is kept then.
        if (!entry.backup.empty())
            std::rename(entry.backup.c_str(), entry.target.c_str());
        else if (!entry.existed)
            unlink(entry.target.c_str());
        entry.backup.clear();
        entry.committed = false;
    }
}

std::vector<std::string> StagedFiles::targets() const
{
    std::vector<std::string> names;
    for (const Entry &entry : entries_)
        names.push_back(entry.target);
    return names;
}

} // namespace gis
