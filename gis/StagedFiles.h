#pragma once

// The files of a new configuration, written under a temporary name in their
// target folder and renamed into place together at the end: a failed import
// leaves none of them behind, and a configuration it replaces is never left
// half old, half new.

#include <string>
#include <vector>

namespace gis {

class StagedFiles {
public:
    explicit StagedFiles(std::string baseName);
    // Removes every file not committed (and the folders begin() created).
    ~StagedFiles();
    StagedFiles(const StagedFiles &) = delete;
    StagedFiles &operator=(const StagedFiles &) = delete;

    // Creates the target folder if need be and reserves the temporary name.
    bool begin(std::string &error);
    // The base name the files are written under until the commit.
    const std::string &temporaryBase() const { return placeholder_; }
    // The file of step 0 (substate "" for the .cfg) to write now, under the
    // temporary name; it becomes the same file of the real base at commit.
    std::string add(const std::string &substate, const std::string &extension);
    // A message of a core writer about a temporary file, said of the real one.
    std::string aboutTarget(const std::string &message) const;
    bool commit(std::string &error);
    // The real names, in the order added.
    std::vector<std::string> targets() const;

private:
    struct Entry {
        std::string temporary;
        std::string target;
        std::string backup;
        bool existed = false;
        bool committed = false;
    };
    void rollBack();

    std::string base_;
    std::string placeholder_;
    std::vector<Entry> entries_;
    std::vector<std::string> createdFolders_; // deepest first
};

} // namespace gis
