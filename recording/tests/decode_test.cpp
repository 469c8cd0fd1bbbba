// Movies written by the writer, read back by outside tools: ffprobe for the stream
// layout, ffmpeg for the pictures, oggz-validate for the Ogg layer.
#include "recording/tests/OggTestSupport.h"
#include "recording/vtkOggVideoWriter.h"

#include <vtkNew.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace qorvel::test;

namespace {

// Checked over a whole frame's bytes.
constexpr double kMinimumPsnr = 30.0;
// Per row, so that one wrong row (say, chroma left out at an edge) cannot hide in the mean.
constexpr double kMinimumRowPsnr = 25.0;

struct CommandResult {
    int status = -1;
    std::string output;
};

// Only the command's standard output is captured unless it redirects stderr itself. Status is -1
// when popen fails or the child did not exit normally.
CommandResult run(const std::string &command)
{
    CommandResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveTool(const std::string &tool)
{
    // command -v exits 0 only when the shell finds the tool.
    return run("command -v " + tool + " >/dev/null 2>&1").status == 0;
}

std::string quoted(const std::string &path)
{
    // Single quotes make a path with spaces reach the shell command as one argument.
    return "'" + path + "'";
}

// A macro rather than a function, because GTEST_SKIP returns from the test body it is written in.
#define REQUIRE_TOOLS()                                                                                      \
    for (const char *tool : {"ffmpeg", "ffprobe", "oggz-validate"}) {                                        \
        if (!haveTool(tool)) {                                                                               \
            GTEST_SKIP() << tool << " is not installed (Debian packages ffmpeg, oggz-tools)";                \
        }                                                                                                    \
    }

// PSNR = 10 * log10(255² / mean squared error). Example: an MSE of 65.025 gives 10 * log10(1000) =
// 30 dB, exactly kMinimumPsnr. Identical bytes give infinity, which passes any minimum.
double psnr(const std::uint8_t *expected, const char *actual, size_t count)
{
    double squares = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double d = double(expected[i]) - double(static_cast<std::uint8_t>(actual[i]));
        squares += d * d;
    }
    if (squares == 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    const double mse = squares / static_cast<double>(count);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Checks one written movie against the pattern frames first..first+count-1.
void expectMovie(const std::string &path, int width, int height, int count, int first = 0)
{
    // stderr is merged into the output, so oggz-validate's complaints appear in the failure
    // message.
    const CommandResult validation = run("oggz-validate " + quoted(path) + " 2>&1");
    EXPECT_EQ(validation.status, 0) << validation.output;

    // -count_frames makes ffprobe decode the stream to report nb_read_frames, and the output must
    // be exactly one CSV line.
    const CommandResult probe = run("ffprobe -v error -select_streams v:0 -count_frames "
                                    "-show_entries stream=codec_name,width,height,nb_read_frames "
                                    "-of csv=p=0 " +
                                    quoted(path));
    ASSERT_EQ(probe.status, 0);
    EXPECT_EQ(probe.output, "theora," + std::to_string(width) + "," + std::to_string(height) + "," +
                                std::to_string(count) + "\n");

    // Unaligned cropping keeps the picture where the stream puts it.
    const CommandResult decoded = run("ffmpeg -v error -threads 1 -flags unaligned -i " + quoted(path) +
                                      " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(decoded.status, 0);
    const size_t frameBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // The size is asserted before the comparisons, so the frame pointers below stay inside the
    // output.
    ASSERT_EQ(decoded.output.size(), frameBytes * static_cast<size_t>(count));
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> expected = patternRgb(width, height, first + i);
        const char *actual = decoded.output.data() + frameBytes * i;
        // Checked both per frame and per row, against the pattern frame first + i.
        EXPECT_GE(psnr(expected.data(), actual, frameBytes), kMinimumPsnr) << "frame " << i;
        for (int row = 0; row < height; ++row) {
            const size_t at = rowBytes * static_cast<size_t>(row);
            EXPECT_GE(psnr(expected.data() + at, actual + at, rowBytes), kMinimumRowPsnr)
                << "frame " << i << " row " << row;
        }
    }
}

// subsampling 1 is named _420 and 0 _444 in the test names.
struct MovieCase {
    int width, height, subsampling, quality, frames;
};

class DecodeTest : public ::testing::TestWithParam<MovieCase> {};

TEST_P(DecodeTest, OutsideDecoderSeesTheSourceFrames)
{
    REQUIRE_TOOLS();
    const MovieCase c = GetParam();
    TempDir dir;
    const std::string path = dir.file("movie.ogv");
    vtkNew<vtkOggVideoWriter> writer;
    // The first frame is queued before Start. The rest are queued and flushed every third frame,
    // then the last flush writes what is left: with 5 frames, frames 1 to 3 go at i = 3 and frame
    // 4 at the end.
    writer->SetFileName(path.c_str());
    writer->SetSubsampling(c.subsampling);
    writer->SetQuality(c.quality);
    writer->SetRate(1);
    writer->addFrame(patternImage(c.width, c.height, 0));
    writer->Start();
    for (int i = 1; i < c.frames; ++i) {
        writer->addFrame(patternImage(c.width, c.height, i));
        if (i % 3 == 0) {
            writer->writeBufferedFrames();
        }
    }
    writer->writeBufferedFrames();
    writer->End();
    ASSERT_EQ(writer->GetError(), 0);
    expectMovie(path, c.width, c.height, c.frames);
}

// The cases cover odd and small sizes such as 33x17 and 19x3, both subsamplings and qualities 0 to
// 2.
INSTANTIATE_TEST_SUITE_P(Sizes, DecodeTest,
                         ::testing::Values(MovieCase{64, 48, 0, 2, 4}, MovieCase{64, 48, 1, 2, 4},
                                           MovieCase{100, 75, 0, 2, 5}, MovieCase{100, 75, 1, 1, 5},
                                           MovieCase{33, 17, 0, 2, 3}, MovieCase{33, 17, 1, 2, 3},
                                           MovieCase{161, 97, 1, 0, 7}, MovieCase{19, 3, 1, 2, 2}),
                         [](const ::testing::TestParamInfo<MovieCase> &param) {
                             // Builds names such as 64x48_420_q2; every case's name differs.
                             const MovieCase &c = param.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    (c.subsampling ? "_420" : "_444") + "_q" + std::to_string(c.quality);
                         });

TEST(DecodeTwoMovies, OneWriterRecordsTwoSizesInTurn)
{
    REQUIRE_TOOLS();
    TempDir dir;
    // One writer records three movies in turn with different sizes and subsampling. Every file is
    // checked only after all three are written, so a later recording that disturbed an earlier
    // file would show.
    vtkNew<vtkOggVideoWriter> writer;
    struct Movie {
        std::string path;
        int width, height, subsampling;
    };
    const Movie movies[] = {{dir.file("wide.ogv"), 100, 75, 1},
                            {dir.file("small.ogv"), 47, 90, 1},
                            {dir.file("full.ogv"), 70, 31, 0}};
    for (const Movie &movie : movies) {
        writer->SetFileName(movie.path.c_str());
        writer->SetSubsampling(movie.subsampling);
        for (int i = 0; i < 3; ++i) {
            writer->addFrame(patternImage(movie.width, movie.height, i));
        }
        writer->Start();
        writer->writeBufferedFrames();
        writer->End();
        ASSERT_EQ(writer->GetError(), 0);
    }
    for (const Movie &movie : movies) {
        // Labels any failure below with the movie's path.
        SCOPED_TRACE(movie.path);
        expectMovie(movie.path, movie.width, movie.height, 3);
    }
}

} // namespace
