// Frames, files and readers shared by the recording tests.
#ifndef QORVEL_RECORDING_TESTS_OGGTESTSUPPORT_H
#define QORVEL_RECORDING_TESTS_OGGTESTSUPPORT_H

#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qorvel::test {

// Top-down RGB bytes of a smooth colour pattern that moves with `frame`.
std::vector<std::uint8_t> patternRgb(int width, int height, int frame);

// The same pattern as a writer input: unsigned-char image, rows bottom-up.
vtkSmartPointer<vtkImageData> patternImage(int width, int height, int frame, int components = 3);

// A fresh directory removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return (path / name).string(); }
    std::filesystem::path path;
};

// What the Theora decoding library finds in a file.
struct TheoraFile {
    bool valid = false; // headers complete and every data packet accepted
    unsigned frameWidth = 0, frameHeight = 0;
    unsigned pictureWidth = 0, pictureHeight = 0;
    unsigned pictureX = 0, pictureY = 0; // from the top-left corner of the frame
    int pixelFormat = -1;
    int quality = -1;
    unsigned fpsNumerator = 0, fpsDenominator = 0;
    int frames = 0;             // data packets
    int endOfStreamPackets = 0; // packets carrying the end-of-stream mark
    bool lastPacketEndsStream = false;
};
TheoraFile readTheora(const std::string &path);

// Collects the texts of the ErrorEvents an object reports.
class ErrorLog : public vtkCommand {
public:
    static ErrorLog *New() { return new ErrorLog; }
    void Execute(vtkObject *, unsigned long, void *callData) override
    {
        messages.emplace_back(callData ? static_cast<const char *>(callData) : "");
    }
    bool contains(const std::string &text) const;
    std::vector<std::string> messages;
};

} // namespace qorvel::test

#endif
