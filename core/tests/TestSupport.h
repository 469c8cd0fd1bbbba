#pragma once

// Shared helpers of the automaton's tests: one tolerance for floating-point
// comparisons, temporary folders and small files.

#include <string>

#include <gtest/gtest.h>

// Relative tolerance used wherever results should agree to rounding.
constexpr double kRelativeTolerance = 1e-12;

// |a - b| <= kRelativeTolerance * max(1, |a|, |b|).
::testing::AssertionResult nearlyEqual(double a, double b, double tolerance = kRelativeTolerance);

// A fresh empty directory removed (with its contents) when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // path()/name
    std::string file(const std::string &name) const;
    // Writes text to path()/name and returns the full path.
    std::string write(const std::string &name, const std::string &text) const;

private:
    std::string path_;
};

std::string readWholeFile(const std::string &path);
// The project's source folder (for data/ and testdata files).
std::string sourcePath(const std::string &relative);
