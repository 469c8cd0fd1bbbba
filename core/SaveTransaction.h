#pragma once

// The files of one save (a configuration and its companions), written under a
// private temporary base in the target folder and moved into place only when
// every one of them is complete and on disk. Until commit() succeeds the files
// it replaces are untouched; a failure, or the end of the object without a
// commit, removes every temporary file. Failures are reported through
// setFileError (core/FileError.h) and name the file the user asked for.

#include <string>
#include <vector>

class SaveTransaction {
public:
    enum class Folder {
        MustExist, // a missing folder fails begin()
        Create,    // made when missing, and taken away again unless the save commits
    };

    explicit SaveTransaction(std::string baseName);
    ~SaveTransaction();
    SaveTransaction(const SaveTransaction &) = delete;
    SaveTransaction &operator=(const SaveTransaction &) = delete;

    // Reserves a unique temporary base beside the target files.
    bool begin(Folder folder = Folder::MustExist);

    // The base name the files are written under until the commit.
    const std::string &temporaryBase() const { return placeholder_; }

    // The file of `step` (substate "" for the .cfg) under the temporary base,
    // which becomes the same file of the real base at commit. Registered
    // before it is written, so that a half-written file is removed too.
    std::string add(const std::string &substate, const std::string &extension, int step);

    // A file of an earlier save that this one does not have (a real event
    // that is no longer loaded): removed with the commit, so the saved family
    // never mixes two states.
    void remove(const std::string &substate, const std::string &extension, int step);

    // A message of a writer about a temporary file, said of the real one.
    std::string aboutTarget(const std::string &message) const;

    bool commit();

    // The real names of the files added, in the order added.
    std::vector<std::string> targets() const;

private:
    struct Entry {
        std::string temporary; // empty for a removal, or once renamed
        std::string target;
        std::string backup;
        bool removal = false;
        bool existed = false;
        bool committed = false;
    };

    void rollBack();
    void discard();
    void syncFolder() const;

    std::string base_;
    std::string placeholder_;
    std::vector<Entry> entries_;
    std::vector<std::string> createdFolders_; // deepest first
};
