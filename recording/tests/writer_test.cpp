// The movie writer's protocol, settings and stream layout, read back with the Theora
// decoding library.
#include "recording/MovieWriterFailure.h"
#include "recording/tests/OggTestSupport.h"
#include "recording/vtkOggVideoWriter.h"

#include <vtkErrorCode.h>
#include <vtkNew.h>

#include <theora/codec.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace qorvel::test;

namespace {

// Each test gets a writer whose error events go to ErrorLog and whose output is movie.ogv in a
// fresh temporary directory. A test that changes neither setting just calls Start,
// writeBufferedFrames and End, then reads that file back.
class WriterTest : public ::testing::Test {
protected:
    WriterTest()
    {
        writer->AddObserver(vtkCommand::ErrorEvent, errors);
        writer->SetFileName(dir.file("movie.ogv").c_str());
    }

    // Queues count pattern frames of one size; first offsets the pattern index, so count 2 with
    // first 3 queues patterns 3 and 4.
    void addFrames(int count, int width, int height, int first = 0)
    {
        for (int i = 0; i < count; ++i) {
            writer->addFrame(patternImage(width, height, first + i));
        }
    }

    TempDir dir;
    vtkNew<vtkOggVideoWriter> writer;
    vtkNew<ErrorLog> errors;
};

TEST(OggVideoWriterSettings, ClampsQualityAndRate)
{
    // quality chooses which setter a row calls; stored is what the getter must return after
    // clamping into the range checked at the end.
    struct Case {
        bool quality;
        int value;
        int stored;
    };
    // Rows run in order on one writer: quality 5 and −1 clamp to 2 and 0, and rate 0 and 6000
    // clamp to 1 and 5000.
    const Case cases[] = {{true, 5, 2},  {true, -1, 0},       {true, 1, 1},
                          {false, 0, 1}, {false, 6000, 5000}, {false, 30, 30}};
    vtkNew<vtkOggVideoWriter> writer;
    // Defaults before any setter runs.
    EXPECT_EQ(writer->GetQuality(), 2);
    EXPECT_EQ(writer->GetRate(), 25);
    EXPECT_EQ(writer->GetSubsampling(), 0);
    for (const Case &c : cases) {
        if (c.quality) {
            writer->SetQuality(c.value);
            EXPECT_EQ(writer->GetQuality(), c.stored) << "quality " << c.value;
        } else {
            writer->SetRate(c.value);
            EXPECT_EQ(writer->GetRate(), c.stored) << "rate " << c.value;
        }
    }
    EXPECT_EQ(writer->GetQualityMinValue(), 0);
    EXPECT_EQ(writer->GetQualityMaxValue(), 2);
    EXPECT_EQ(writer->GetRateMinValue(), 1);
    EXPECT_EQ(writer->GetRateMaxValue(), 5000);
}

TEST(OggVideoWriterSettings, SettersModifyOnlyOnChangeAndPrint)
{
    vtkNew<vtkOggVideoWriter> writer;
    writer->SetRate(6000);
    // Rate is now clamped to 5000, so each of the next three calls stores the value already held.
    const vtkMTimeType after = writer->GetMTime();
    writer->SetRate(7000); // clamps to the stored value
    writer->SetQuality(2);
    writer->SubsamplingOff();
    // None of those calls changed a value, so the modification time stayed put; SubsamplingOn is
    // the first real change.
    EXPECT_EQ(writer->GetMTime(), after);
    writer->SubsamplingOn();
    EXPECT_GT(writer->GetMTime(), after);

    std::ostringstream printed;
    writer->Print(printed);
    EXPECT_NE(printed.str().find("Quality: 2\n"), std::string::npos);
    EXPECT_NE(printed.str().find("Rate: 5000\n"), std::string::npos);
    EXPECT_NE(printed.str().find("Subsampling: 1\n"), std::string::npos);
}

TEST_F(WriterTest, StartRefusesMissingInputOrFileName)
{
    // With nothing queued, Start refuses before it looks at the file name, sets Error and stores
    // the missing-input code.
    writer->Start();
    EXPECT_TRUE(errors->contains("Please specify an input."));
    EXPECT_EQ(writer->GetErrorCode(), 40002u);
    EXPECT_EQ(writer->GetError(), 1);

    addFrames(1, 16, 16);
    // A frame is now queued, so this refusal comes from the null file name instead.
    writer->SetFileName(nullptr);
    writer->Start();
    EXPECT_TRUE(errors->contains("Please specify a filename."));
    EXPECT_EQ(writer->GetErrorCode(), static_cast<unsigned long>(vtkErrorCode::NoFileNameError));

    // The queued frame survives the failed starts.
    EXPECT_TRUE(writer->hasPendingFrames());
    writer->SetFileName(dir.file("late.ogv").c_str());
    // A successful Start clears both the Error flag and the error code left by the refusals.
    writer->Start();
    EXPECT_EQ(writer->GetError(), 0);
    EXPECT_EQ(writer->GetErrorCode(), 0u);
    // End writes the still-queued frame itself, so no writeBufferedFrames call is needed.
    writer->End();
    EXPECT_EQ(readTheora(dir.file("late.ogv")).frames, 1);
}

TEST_F(WriterTest, WriteBeforeStartReportsAndReleasesFrames)
{
    addFrames(2, 16, 16);
    // The first frame reports the missing Start and sets Error; the second is then skipped
    // silently, and both copies are deleted.
    writer->writeBufferedFrames();
    EXPECT_TRUE(errors->contains("Movie not started."));
    EXPECT_EQ(writer->GetErrorCode(), 40001u);
    EXPECT_FALSE(writer->hasPendingFrames());
    // The file is opened only when the encoder starts, so nothing was created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("movie.ogv")));
}

TEST_F(WriterTest, SecondStartFailsWithoutHarmingTheMovie)
{
    addFrames(2, 32, 24);
    writer->Start();
    writer->writeBufferedFrames();
    // After two frames, one is encoded and one is held. The repeated Start only sets the error
    // code; Error stays 0, so later frames are still written.
    writer->Start();
    EXPECT_TRUE(errors->contains("Movie already started."));
    EXPECT_EQ(writer->GetErrorCode(), 40001u);

    // Pattern index 2 continues the first batch's sequence.
    addFrames(1, 32, 24, 2);
    writer->writeBufferedFrames();
    writer->End();
    const TheoraFile movie = readTheora(dir.file("movie.ogv"));
    EXPECT_TRUE(movie.valid);
    EXPECT_EQ(movie.frames, 3);
}

TEST_F(WriterTest, FrameSizeRoundsUpAndCentresThePicture)
{
    struct Case {
        int width, height, quality, subsampling;
        unsigned frameWidth, frameHeight, x, y;
        int theoraQuality;
    };
    // 100x75 gives a 112x80 frame with offsets (12 >> 1) & ~1 = 6 and (5 >> 1) & ~1 = 2. 33x17
    // gives a 48x32 frame with (15 >> 1) & ~1 = 6 both ways. Quality settings 0, 1 and 2 become
    // Theora 42, 52 and 63.
    const Case cases[] = {
        {100, 75, 2, 0, 112, 80, 6, 2, 63},
        {64, 48, 1, 1, 64, 48, 0, 0, 52},
        {33, 17, 0, 1, 48, 32, 6, 6, 42},
        {1, 1, 2, 0, 16, 16, 6, 6, 63},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string name = dir.file(std::to_string(c.width) + ".ogv");
        // A separate writer per row keeps each row's settings in its own file.
        vtkNew<vtkOggVideoWriter> movie;
        movie->SetFileName(name.c_str());
        movie->SetQuality(c.quality);
        movie->SetSubsampling(c.subsampling);
        movie->SetRate(7);
        movie->addFrame(patternImage(c.width, c.height, 0));
        movie->Start();
        movie->writeBufferedFrames();
        movie->End();
        EXPECT_EQ(movie->GetErrorCode(), 0u);

        const TheoraFile file = readTheora(name);
        ASSERT_TRUE(file.valid);
        EXPECT_EQ(file.frameWidth, c.frameWidth);
        EXPECT_EQ(file.frameHeight, c.frameHeight);
        EXPECT_EQ(file.pictureWidth, static_cast<unsigned>(c.width));
        EXPECT_EQ(file.pictureHeight, static_cast<unsigned>(c.height));
        EXPECT_EQ(file.pictureX, c.x);
        EXPECT_EQ(file.pictureY, c.y);
        // Subsampling on selects 4:2:0; off selects 4:4:4.
        EXPECT_EQ(file.pixelFormat, c.subsampling ? TH_PF_420 : TH_PF_444);
        EXPECT_EQ(file.quality, c.theoraQuality);
        // Rate 7 is stored as a 7/1 frame rate.
        EXPECT_EQ(file.fpsNumerator, 7u);
        EXPECT_EQ(file.fpsDenominator, 1u);
    }
}

TEST_F(WriterTest, OnlyTheLastFrameEndsTheStream)
{
    // One frame: it waits for End, which encodes it as the last one.
    addFrames(1, 48, 32);
    writer->Start();
    writer->writeBufferedFrames();
    writer->End();
    TheoraFile movie = readTheora(dir.file("movie.ogv"));
    EXPECT_TRUE(movie.valid);
    EXPECT_EQ(movie.frames, 1);
    // Only the packet encoded by End carries the end-of-stream mark.
    EXPECT_EQ(movie.endOfStreamPackets, 1);
    EXPECT_TRUE(movie.lastPacketEndsStream);

    // Several batches.
    const int batches[] = {2, 3, 1};
    // The same writer records a second movie to the same path. Start runs only before the first
    // batch, and reopening the file replaces the one-frame movie.
    int first = 0;
    for (int count : batches) {
        addFrames(count, 48, 32, first);
        if (first == 0) {
            writer->Start();
        }
        writer->writeBufferedFrames();
        first += count;
    }
    writer->End();
    movie = readTheora(dir.file("movie.ogv"));
    EXPECT_TRUE(movie.valid);
    // 2 + 3 + 1 frames across the batches, still with a single end-of-stream packet.
    EXPECT_EQ(movie.frames, 6);
    EXPECT_EQ(movie.endOfStreamPackets, 1);
    EXPECT_TRUE(movie.lastPacketEndsStream);
    EXPECT_TRUE(errors->messages.empty());
}

TEST_F(WriterTest, EndEncodesFramesStillQueued)
{
    addFrames(3, 32, 32);
    writer->Start();
    // End drains the queue before finishing, so all three frames are encoded.
    writer->End();
    EXPECT_FALSE(writer->hasPendingFrames());
    EXPECT_EQ(readTheora(dir.file("movie.ogv")).frames, 3);
}

TEST_F(WriterTest, DeletingAStartedWriterFinishesTheMovie)
{
    {
        // The writer is destroyed while started, with one frame held by the encoder and one still
        // queued; its destructor runs End, which writes both.
        vtkNew<vtkOggVideoWriter> movie;
        movie->SetFileName(dir.file("dropped.ogv").c_str());
        movie->addFrame(patternImage(20, 20, 0));
        movie->Start();
        movie->writeBufferedFrames();
        movie->addFrame(patternImage(20, 20, 1));
    }
    const TheoraFile movie = readTheora(dir.file("dropped.ogv"));
    EXPECT_TRUE(movie.valid);
    EXPECT_EQ(movie.frames, 2);
    EXPECT_TRUE(movie.lastPacketEndsStream);
}

TEST_F(WriterTest, SizeChangeStopsTheMovieAndKeepsItsFrames)
{
    addFrames(2, 40, 30);
    // This 30x40 frame differs from the 40x30 size fixed by the first frame, so it stops the
    // movie, and the fourth frame is skipped.
    writer->addFrame(patternImage(30, 40, 2));
    addFrames(1, 40, 30, 3);
    writer->Start();
    writer->writeBufferedFrames();
    EXPECT_TRUE(errors->contains("Image not of the same size."));
    EXPECT_EQ(writer->GetErrorCode(), 40005u);
    EXPECT_EQ(movieWriterFailure(writer->GetErrorCode()), MovieWriterFailure::SizeChanged);
    EXPECT_EQ(writer->GetError(), 1);
    // The whole batch is released, though only the first two frames were accepted.
    EXPECT_FALSE(writer->hasPendingFrames());

    // Later batches are released unencoded, with no further report.
    const size_t reported = errors->messages.size();
    addFrames(2, 40, 30, 4);
    writer->writeBufferedFrames();
    EXPECT_FALSE(writer->hasPendingFrames());
    EXPECT_EQ(errors->messages.size(), reported);

    // End encodes the held second frame as the last one and keeps the size-change code.
    writer->End();
    EXPECT_EQ(writer->GetErrorCode(), 40005u);
    const TheoraFile movie = readTheora(dir.file("movie.ogv"));
    EXPECT_TRUE(movie.valid);
    // Only frames 0 and 1 are in the file; the mismatched frame and everything after it were
    // dropped.
    EXPECT_EQ(movie.frames, 2);
    EXPECT_TRUE(movie.lastPacketEndsStream);
}

TEST_F(WriterTest, FramesOtherThanRgbBytes)
{
    // RGBA is read as RGB; anything else stops the movie instead of being misread.
    addFrames(1, 24, 24);
    // A four-component pattern passes because Write needs at least three components, and the
    // conversion steps over the extra byte.
    writer->addFrame(patternImage(24, 24, 1, 4));
    writer->Start();
    writer->writeBufferedFrames();
    EXPECT_EQ(writer->GetError(), 0);

    // A one-component image fails the RGB check before any conversion.
    auto grey = vtkSmartPointer<vtkImageData>::New();
    grey->SetDimensions(24, 24, 1);
    grey->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    writer->addFrame(grey);
    writer->writeBufferedFrames();
    EXPECT_EQ(writer->GetError(), 1);
    EXPECT_EQ(writer->GetErrorCode(), 40004u);
    EXPECT_EQ(movieWriterFailure(writer->GetErrorCode()), MovieWriterFailure::Other);
    writer->End();
    // The RGB and RGBA frames are both there; End still finishes the movie after the format error.
    EXPECT_EQ(readTheora(dir.file("movie.ogv")).frames, 2);
}

TEST_F(WriterTest, UnopenableFileIsReportedOnceWithItsCode)
{
    const std::string missing = dir.file("no-such-folder/movie.ogv");
    writer->SetFileName(missing.c_str());
    addFrames(2, 16, 16);
    // Start only checks that a name is set, so it succeeds; the open happens with the first valid
    // frame, and that is where it fails.
    writer->Start();
    EXPECT_EQ(writer->GetError(), 0);
    writer->writeBufferedFrames();
    addFrames(2, 16, 16);
    // With Error set, this batch is released without another message.
    writer->writeBufferedFrames();
    EXPECT_EQ(writer->GetError(), 1);
    EXPECT_EQ(writer->GetErrorCode(), static_cast<unsigned long>(vtkErrorCode::CannotOpenFileError));
    EXPECT_EQ(movieWriterFailure(writer->GetErrorCode()), MovieWriterFailure::CannotOpen);
    // The encoder's own messages are generic warnings, not error events on the writer, so ErrorLog
    // holds only the writer's one report.
    EXPECT_EQ(errors->messages.size(), 1u);
    EXPECT_TRUE(errors->contains("Error initializing video stream."));
    writer->End();
    // End has nothing to encode and keeps the open-failure code.
    EXPECT_EQ(writer->GetErrorCode(), static_cast<unsigned long>(vtkErrorCode::CannotOpenFileError));

    // The writer records the next movie normally.
    writer->SetFileName(dir.file("movie.ogv").c_str());
    addFrames(2, 16, 16);
    // Start clears the earlier failure, and End writes the two queued frames.
    writer->Start();
    writer->End();
    EXPECT_EQ(writer->GetErrorCode(), 0u);
    EXPECT_EQ(readTheora(dir.file("movie.ogv")).frames, 2);
}

TEST_F(WriterTest, FullDiskIsNotReportedAsSuccess)
{
    // Writes to /dev/full fail with ENOSPC; systems without that device skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    writer->SetFileName("/dev/full");
    addFrames(4, 64, 64);
    writer->Start();
    writer->writeBufferedFrames();
    // Small writes can sit in the stdio buffer until fclose, so the failure may only appear in
    // End; either way the code must be the disk-full one.
    writer->End();
    EXPECT_EQ(writer->GetError(), 1);
    EXPECT_EQ(writer->GetErrorCode(), static_cast<unsigned long>(vtkErrorCode::OutOfDiskSpaceError));
    EXPECT_EQ(movieWriterFailure(writer->GetErrorCode()), MovieWriterFailure::DiskFull);
}

} // namespace
