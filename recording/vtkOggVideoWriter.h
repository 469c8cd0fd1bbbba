// Writes RGB frames to an Ogg file holding one Theora video stream.
//
// Frames are not pulled from the pipeline: addFrame() deep-copies each picture into a
// queue so that capture stays cheap, and writeBufferedFrames() encodes the queue later,
// possibly in a worker thread. The writer has no lock of its own; callers serialise
// every call (queuing and encoding must never overlap).
//
// Errors are reported through VTK's error output and left in GetError() and
// GetErrorCode(), so a caller can tell the user once: a file that cannot be opened
// gives vtkErrorCode::CannotOpenFileError, a failed write to disk
// vtkErrorCode::OutOfDiskSpaceError or vtkErrorCode::UnknownError.
#ifndef QORVEL_RECORDING_VTKOGGVIDEOWRITER_H
#define QORVEL_RECORDING_VTKOGGVIDEOWRITER_H

#include <vtkGenericMovieWriter.h>
#include <vtkSetGet.h>

#include <vector>

class vtkImageData;
class OggVideoEncoder;

class vtkOggVideoWriter : public vtkGenericMovieWriter {
public:
    static vtkOggVideoWriter *New();
    vtkTypeMacro(vtkOggVideoWriter, vtkGenericMovieWriter)
    void PrintSelf(ostream &os, vtkIndent indent) override;

    // 0, 1 or 2: Theora quality 42, 52 or 63.
    vtkSetClampMacro(Quality, int, 0, 2);
    vtkGetMacro(Quality, int);

    // Frames per second of the movie.
    vtkSetClampMacro(Rate, int, 1, 5000);
    vtkGetMacro(Rate, int);

    // Non-zero: chroma at half resolution (4:2:0); zero: full resolution (4:4:4).
    vtkSetMacro(Subsampling, int);
    vtkGetMacro(Subsampling, int);
    vtkBooleanMacro(Subsampling, int);

    void Start() override;
    // Encodes the frame of the current batch that writeBufferedFrames() is at.
    void Write() override;
    // Encodes what is still queued, marks the last frame as the end of the stream and
    // closes the file.
    void End() override;

    // Queues a deep copy of an RGB (3 or 4 unsigned-char components) image whose rows are
    // stored bottom-up, as vtkWindowToImageFilter produces them.
    void addFrame(vtkImageData *image);
    bool hasPendingFrames() const;
    // Encodes every queued frame; after an error they are released unencoded.
    void writeBufferedFrames();

protected:
    vtkOggVideoWriter();
    ~vtkOggVideoWriter() override;

    OggVideoEncoder *Internals = nullptr;
    int Initialized = 0;
    int Quality = 2;
    int Rate = 25;
    int Subsampling = 0;
    std::vector<vtkImageData *> framesToWrite;
    std::vector<vtkImageData *> pendingFrames;
    unsigned int currentFrame = 0;

private:
    // Stops the movie: Write does nothing more until the next successful Start.
    void fail(unsigned long code);

    vtkOggVideoWriter(const vtkOggVideoWriter &) = delete;
    void operator=(const vtkOggVideoWriter &) = delete;
};

#endif
