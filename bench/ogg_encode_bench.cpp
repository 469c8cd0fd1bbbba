// Encoding time of the Ogg/Theora movie writer against ffmpeg's libtheora encoder on the
// same raw frames.
//
//   ogg_encode_bench [--frames N] [--quality 0|1|2] [--subsampling 0|1]
//
// Both sides use the same Theora quality (writer Quality 0/1/2 = Theora 42/52/63; ffmpeg's
// -q:v is scaled by 6.3 and truncated, so -q:v (Q + 0.5) / 6.3 lands on the same Q), the
// same chroma layout, a keyframe every 64 frames (-g 64, the writer's granule shift 6) and
// no bitrate target. The writer's time covers colour conversion, encoding and writing
// (writeBufferedFrames + End); its frame queueing is shown apart. ffmpeg's time is the
// whole process: start-up, reading the raw file (just written, so cached) and its own
// RGB to Y'CbCr conversion.
#include "recording/vtkOggVideoWriter.h"

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Top-down RGB: gradients, a moving wave and a moving box, so that frames differ.
std::vector<std::uint8_t> frameRgb(int frame)
{
    std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    const int boxX = (frame * 11) % (kWidth - 200);
    const int boxY = (frame * 5) % (kHeight - 150);
    size_t k = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool box = x >= boxX && x < boxX + 200 && y >= boxY && y < boxY + 150;
            const double wave = std::sin((x + 2 * y) / 37.0 + 0.3 * frame);
            rgb[k++] = static_cast<std::uint8_t>(box ? 240 : x * 255 / (kWidth - 1));
            rgb[k++] = static_cast<std::uint8_t>(box ? 40 : y * 255 / (kHeight - 1));
            rgb[k++] = static_cast<std::uint8_t>(127.5 + 100.0 * wave);
        }
    }
    return rgb;
}

vtkSmartPointer<vtkImageData> toImage(const std::vector<std::uint8_t> &rgb)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(kWidth, kHeight, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto *out = static_cast<std::uint8_t *>(image->GetScalarPointer());
    const size_t row = static_cast<size_t>(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y) {
        std::copy_n(rgb.data() + static_cast<size_t>(kHeight - 1 - y) * row, row, out + y * row);
    }
    return image;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    int frames = 100;
    int quality = 1;
    int subsampling = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--frames")
            frames = value;
        else if (option == "--quality")
            quality = value;
        else if (option == "--subsampling")
            subsampling = value;
        else {
            std::cerr << "usage: ogg_encode_bench [--frames N] [--quality 0|1|2] [--subsampling 0|1]\n";
            return 2;
        }
    }
    const int theoraQuality = quality <= 0 ? 42 : quality == 1 ? 52 : 63;
    const double ffmpegQ = (theoraQuality + 0.5) / 6.3;

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qorvel-ogg-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string raw = (dir / "frames.rgb").string();
    const std::string ours = (dir / "writer.ogv").string();
    const std::string theirs = (dir / "ffmpeg.ogv").string();

    std::vector<vtkSmartPointer<vtkImageData>> images;
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < frames; ++i) {
            const std::vector<std::uint8_t> rgb = frameRgb(i);
            out.write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
            images.push_back(toImage(rgb));
        }
    }

    vtkNew<vtkOggVideoWriter> writer;
    writer->SetFileName(ours.c_str());
    writer->SetQuality(quality);
    writer->SetSubsampling(subsampling);
    writer->SetRate(25);
    const auto queueStart = std::chrono::steady_clock::now();
    for (const auto &image : images) {
        writer->addFrame(image);
    }
    const auto encodeStart = std::chrono::steady_clock::now();
    writer->Start();
    writer->writeBufferedFrames();
    writer->End();
    const auto encodeEnd = std::chrono::steady_clock::now();
    if (writer->GetError()) {
        std::cerr << "writer failed with error code " << writer->GetErrorCode() << "\n";
        return 1;
    }
    const double queueTime = seconds(encodeStart - queueStart);
    const double writerTime = seconds(encodeEnd - encodeStart);

    std::cout << std::fixed << std::setprecision(3);
    std::cout << frames << " frames " << kWidth << "x" << kHeight << ", Theora quality " << theoraQuality
              << ", " << (subsampling ? "4:2:0" : "4:4:4") << "\n";
    std::cout << "writer queue (deep copies):  " << queueTime << " s\n";
    std::cout << "writer encode + write:       " << writerTime << " s  (" << std::filesystem::file_size(ours)
              << " bytes)\n";
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        std::cout << "ffmpeg is not installed (Debian package ffmpeg): no comparison\n";
        std::filesystem::remove_all(dir);
        return 0;
    }

    std::ostringstream command;
    command << "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " << kWidth << "x" << kHeight
            << " -framerate 25 -i '" << raw << "' -c:v libtheora -q:v " << std::fixed << std::setprecision(4)
            << ffmpegQ << " -g 64 -pix_fmt " << (subsampling ? "yuv420p" : "yuv444p") << " '" << theirs
            << "'";
    const auto ffmpegStart = std::chrono::steady_clock::now();
    const int status = std::system(command.str().c_str());
    const double ffmpegTime = seconds(std::chrono::steady_clock::now() - ffmpegStart);

    if (status != 0) {
        std::cout << "ffmpeg failed: " << command.str() << "\n";
    } else {
        std::cout << "ffmpeg -c:v libtheora:       " << ffmpegTime << " s  ("
                  << std::filesystem::file_size(theirs) << " bytes)\n";
        std::cout << "ratio writer / ffmpeg:       " << writerTime / ffmpegTime << "\n";
    }
    std::filesystem::remove_all(dir);
    return status == 0 ? 0 : 1;
}
