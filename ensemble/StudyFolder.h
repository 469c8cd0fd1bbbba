#pragma once

// The output folder of a study, held by one job at a time: a second job on
// the same folder is refused at once instead of mixing its files with the
// first one's. The lock is an flock on a file in the folder, so the system
// releases it when the job ends however it ends; a job that takes it also
// removes what killed jobs left there (files written under temporary names,
// configurations half saved). Results written before every member is in go
// to partial/, so that a file under a final name is always a finished one.

#include <string>

namespace ensemble {

class StudyFolder {
public:
    explicit StudyFolder(std::string path) : path_(std::move(path)) {}
    ~StudyFolder();
    StudyFolder(const StudyFolder &) = delete;
    StudyFolder &operator=(const StudyFolder &) = delete;

    // Makes the folder, takes its lock and clears what dead jobs left. False
    // with one line when the folder cannot be made or another job holds it.
    bool open(std::string &error);

    const std::string &path() const { return path_; }

private:
    std::string path_;
    int lockFd_ = -1;
};

// Where a study in `study` writes its results: partial/ (made when missing)
// until `complete`, the folder itself then. False with one line when
// partial/ cannot be made.
bool resultsFolder(const std::string &study, bool complete, std::string &folder, std::string &error);
// Once the final results are written: partial/ is gone.
void removePartialResults(const std::string &study);

} // namespace ensemble
