/*
 * Records a sequence of VTK images as a Theora video inside an Ogg file. vtkOggVideoWriter keeps
 * deep copies of frames in a queue through addFrame. writeBufferedFrames passes each queued frame
 * to Write, which checks it, fixes the movie size from the first valid frame, starts the
 * OggVideoEncoder on that frame and hands the frame over. The encoder converts each frame into
 * Y'CbCr planes and holds one frame back, so that End can encode the final frame with the
 * end-of-stream flag. The expected call order is addFrame, Start, any number of
 * writeBufferedFrames calls, then End; the destructor calls End. Any failure sets Error, which
 * makes later Write calls return at once until the next Start; the encoder reports its cause
 * through failureCode.
 */
#include "recording/vtkOggVideoWriter.h"

#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkImageData.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

// Encoder state of one movie: the Theora context, the Ogg stream and the output file.
class OggVideoEncoder {
public:
    // The owner supplies the file name, quality, subsampling and the writer being reported on; the
    // encoder never deletes it.
    explicit OggVideoEncoder(vtkOggVideoWriter *owner) : writer(owner) {}
    // closedFile is false from the moment start() runs until end() runs, so an encoder that was
    // started but never ended still flushes, frees and closes here.
    ~OggVideoEncoder()
    {
        if (!this->closedFile) {
            this->end();
        }
    }
    OggVideoEncoder(const OggVideoEncoder &) = delete;
    OggVideoEncoder &operator=(const OggVideoEncoder &) = delete;

    bool start();
    bool write(vtkImageData *frame);
    bool end();

    // Both stay 0 until Write copies in the first valid frame's size, and Write treats 0 x 0 as
    // "not yet set".
    int width = 0;
    int height = 0;
    int frameRate = 25;
    vtkOggVideoWriter *writer;
    // Picture position inside the 16-aligned frame; start() computes it and convert uses it.
    int offsetX = 0;
    int offsetY = 0;
    th_enc_ctx *context = nullptr;
    // Plane descriptors handed to Theora; their data pointers point into planeData.
    th_ycbcr_buffer planes{};
    FILE *file = nullptr;
    ogg_stream_state stream{};
    // True while a converted frame sits in planes and has not been encoded yet.
    bool haveImageData = false;
    // openedFile is set only after fopen succeeds and decides whether end() flushes and closes the
    // file; closedFile tracks whether end() is still owed.
    bool openedFile = false;
    bool closedFile = true;
    // Why the last start or write failed, as a vtkErrorCode; NoError when unknown.
    unsigned long failureCode = vtkErrorCode::NoError;

private:
    bool writeHeaders();
    bool encode(int last);
    bool writePage(const ogg_page &page);
    void convert(vtkImageData *frame);

    // Backing storage for the three planes. It is sized once in start(), so the pointers in planes
    // stay valid until end() releases it.
    std::vector<unsigned char> planeData[3];
};

namespace {
int roundUpTo16(int value)
{
    // Theora frames must be multiples of 16: 100 becomes 115 & ~15 = 112, and 16 stays 16.
    return (value + 15) & ~15;
}

// Centred, on an even position so that 4:2:0 chroma blocks line up with the picture.
int centredOffset(int frameSize, int pictureSize)
{
    // Examples: frame 112 with picture 100 gives 6 >> ... (12 >> 1) & ~1 = 6; frame 80 with
    // picture 75 gives 2; frame 48 with picture 33 gives (15 >> 1) & ~1 = 6.
    return ((frameSize - pictureSize) >> 1) & ~1;
}

unsigned long knownOr(unsigned long code, unsigned long fallback)
{
    // Prefers the encoder's specific cause, such as a failed open, over the caller's generic code.
    return code != vtkErrorCode::NoError ? code : fallback;
}

// Truncation toward zero keeps the studio range (Y 16..235, chroma 16..240).
unsigned char toByte(int value)
{
    // Inputs from convert stay within 16..240, so the narrowing cast never wraps.
    return static_cast<unsigned char>(value);
}
} // namespace

bool OggVideoEncoder::start()
{
    // Cleared first so that end() still runs cleanup if start fails partway; failureCode is reset
    // so that a cause from an earlier movie cannot leak into this one.
    this->closedFile = false;
    this->failureCode = vtkErrorCode::NoError;

    // The Ogg stream serial number comes from rand() seeded with the current time.
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    if (ogg_stream_init(&this->stream, std::rand()) != 0) {
        vtkGenericWarningMacro("Could not initialize ogg stream state.");
        return false;
    }

    const bool subsampled = this->writer->GetSubsampling() != 0;
    // Worked example: a 100x75 picture gives a 112x80 frame with the picture placed at (6, 2).
    const int frameWidth = roundUpTo16(this->width);
    const int frameHeight = roundUpTo16(this->height);
    this->offsetX = centredOffset(frameWidth, this->width);
    this->offsetY = centredOffset(frameHeight, this->height);

    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>(frameWidth);
    info.frame_height = static_cast<ogg_uint32_t>(frameHeight);
    info.pic_width = static_cast<ogg_uint32_t>(this->width);
    info.pic_height = static_cast<ogg_uint32_t>(this->height);
    info.pic_x = static_cast<ogg_uint32_t>(this->offsetX);
    info.pic_y = static_cast<ogg_uint32_t>(this->offsetY);
    info.colorspace = TH_CS_ITU_REC_470BG;
    info.pixel_fmt = subsampled ? TH_PF_420 : TH_PF_444;
    info.target_bitrate = 0;
    // Maps the writer's 0..2 setting onto Theora's 0..63 quality scale. The default branch covers
    // 2 and any other value.
    switch (this->writer->GetQuality()) {
    case 0:
        info.quality = 42;
        break;
    case 1:
        info.quality = 52;
        break;
    default:
        info.quality = 63;
        break;
    }
    // The granule position keeps 6 low bits for the count of frames since the last keyframe.
    info.keyframe_granule_shift = 6;
    // Write copies the writer's Rate into frameRate just before start, so the frame rate is Rate/1
    // (for example, 7/1).
    info.fps_numerator = static_cast<ogg_uint32_t>(this->frameRate);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;

    this->context = th_encode_alloc(&info);
    // The info struct is needed only for allocation and is cleared whether or not allocation
    // succeeded.
    th_info_clear(&info);
    // On failure the context stays null, and end() skips freeing it.
    if (!this->context) {
        vtkGenericWarningMacro("Could not allocate the Video context.");
        return false;
    }

    for (int p = 0; p < 3; ++p) {
        // In 4:2:0 the two chroma planes are half size in each direction; a 112x80 frame gives
        // 56x40 chroma planes.
        const int divisor = (p > 0 && subsampled) ? 2 : 1;
        th_img_plane &plane = this->planes[p];
        plane.width = frameWidth / divisor;
        plane.height = frameHeight / divisor;
        // Rows are tightly packed, so a row's offset is just row * width.
        plane.stride = plane.width;
        // Black outside the picture keeps the output deterministic and cheap to code.
        this->planeData[p].assign(static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height),
                                  static_cast<unsigned char>(p == 0 ? 16 : 128));
        plane.data = this->planeData[p].data();
    }

    const char *fileName = this->writer->GetFileName();
    // "wb" truncates any existing file, so a second movie to the same name replaces the first.
    this->file = std::fopen(fileName, "wb");
    if (!this->file) {
        vtkGenericWarningMacro("Could not open " << fileName << ".");
        this->failureCode = vtkErrorCode::CannotOpenFileError;
        return false;
    }
    // From here on end() must flush and close the file.
    this->openedFile = true;

    return this->writeHeaders();
}

bool OggVideoEncoder::writeHeaders()
{
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    bool ok = th_encode_flushheader(this->context, &comment, &packet) > 0 &&
              ogg_stream_packetin(&this->stream, &packet) == 0;
    ogg_page page;
    // The identification header must sit alone on the first page.
    ok = ok && ogg_stream_pageout(&this->stream, &page) == 1 && this->writePage(page);
    while (ok) {
        const int result = th_encode_flushheader(this->context, &comment, &packet);
        if (result == 0) {
            break;
        }
        // A negative result is a codec error and ends the loop with ok false.
        ok = result > 0 && ogg_stream_packetin(&this->stream, &packet) == 0;
    }
    // The flush forces the remaining headers onto pages, so the first frame's data starts on a
    // fresh page.
    while (ok && ogg_stream_flush(&this->stream, &page) != 0) {
        ok = this->writePage(page);
    }
    th_comment_clear(&comment);
    // A failed write has already warned and set failureCode, so only codec or stream failures get
    // this message.
    if (!ok && this->failureCode == vtkErrorCode::NoError) {
        vtkGenericWarningMacro("Internal Video library error.");
    }
    return ok;
}

bool OggVideoEncoder::writePage(const ogg_page &page)
{
    // A short write of either part fails the page. stdio buffering can delay the error until a
    // later write or until fclose in end().
    const size_t headerLength = static_cast<size_t>(page.header_len);
    const size_t bodyLength = static_cast<size_t>(page.body_len);
    if (std::fwrite(page.header, 1, headerLength, this->file) == headerLength &&
        std::fwrite(page.body, 1, bodyLength, this->file) == bodyLength) {
        return true;
    }
    vtkGenericWarningMacro("Could not write to " << this->writer->GetFileName() << ".");
    // ENOSPC is reported as disk full; any other errno becomes UnknownError.
    this->failureCode = errno == ENOSPC ? vtkErrorCode::OutOfDiskSpaceError : vtkErrorCode::UnknownError;
    return false;
}

// The previous frame is encoded only when the next one arrives, so that the final
// frame can carry the end-of-stream mark.
bool OggVideoEncoder::write(vtkImageData *frame)
{
    // With frames A, B, C: A is only converted; B encodes A and holds B; C encodes B; end()
    // encodes C as the last frame. The result therefore concerns the previous frame, not this one.
    bool result = true;
    if (this->haveImageData) {
        result = this->encode(0);
        // Cleared even when encoding failed, so the new frame replaces the old one in the planes.
        this->haveImageData = false;
    }
    this->convert(frame);
    this->haveImageData = true;
    return result;
}

bool OggVideoEncoder::encode(int last)
{
    if (th_encode_ycbcr_in(this->context, this->planes) < 0) {
        vtkGenericWarningMacro("Error encoding frame.");
        return false;
    }
    ogg_packet packet;
    for (;;) {
        // last = 1 makes the packet for this frame carry end-of-stream. A result of 0 means the
        // frame has produced all its packets.
        const int result = th_encode_packetout(this->context, last, &packet);
        if (result == 0) {
            return true;
        }
        if (result < 0) {
            vtkGenericWarningMacro("Error retrieving packet from codec.");
            return false;
        }
        if (ogg_stream_packetin(&this->stream, &packet) < 0) {
            vtkGenericWarningMacro("Error inserting packet into stream.");
            return false;
        }
        ogg_page page;
        // pageout emits only complete pages; partial data stays in the stream until more packets
        // arrive or end() flushes it.
        while (ogg_stream_pageout(&this->stream, &page) > 0) {
            if (!this->writePage(page)) {
                return false;
            }
        }
    }
}

// ITU-R BT.601, studio range; the source rows are bottom-up, Theora's top-down.
void OggVideoEncoder::convert(vtkImageData *frame)
{
    // Write has already checked that the scalars are unsigned char, have at least 3 components and
    // match width x height. Only the first three bytes of each pixel are read, so an alpha byte is
    // skipped.
    vtkDataArray *scalars = frame->GetPointData()->GetScalars();
    const int components = scalars->GetNumberOfComponents();
    const auto *source = static_cast<const unsigned char *>(scalars->GetVoidPointer(0));
    const size_t rowLength = static_cast<size_t>(components) * static_cast<size_t>(this->width);
    const bool subsampled = this->writer->GetSubsampling() != 0;

    constexpr double kr = 0.299;
    constexpr double kb = 0.114;
    constexpr double kg = 1.0 - kr - kb;
    // Scaling maps full-range 0..255 into studio range: luma to 16..235, and Cb or Cr to 128 ± 112
    // (for example, pure blue gives (255 − 29.07) × cbScale ≈ 112).
    constexpr double yScale = 219.0 / 255.0;
    constexpr double cbScale = 224.0 / 255.0 / (2.0 * (1.0 - kb));
    constexpr double crScale = 224.0 / 255.0 / (2.0 * (1.0 - kr));

    th_img_plane &yPlane = this->planes[0];
    th_img_plane &cbPlane = this->planes[1];
    th_img_plane &crPlane = this->planes[2];
    for (int i = 0; i < this->height; ++i) {
        // Output row i reads source row height − 1 − i; with height 75, output row 0 comes from
        // source row 74.
        const unsigned char *in = source + static_cast<size_t>(this->height - 1 - i) * rowLength;
        unsigned char *yOut =
            yPlane.data + static_cast<ptrdiff_t>(this->offsetY + i) * yPlane.stride + this->offsetX;
        // 4:2:0 takes one pixel per 2x2 block: the even column of the block's second row.
        // A lone last row (odd height) is its own block's only row.
        const bool chromaRow = !subsampled || (i & 1) == 1 || i == this->height - 1;
        const int chromaStep = subsampled ? 2 : 1;
        const int chromaRowIndex = subsampled ? (this->offsetY + i) >> 1 : this->offsetY + i;
        // Both offsets are even, so halving them is exact.
        const int chromaColumn = subsampled ? this->offsetX >> 1 : this->offsetX;
        unsigned char *cbOut =
            cbPlane.data + static_cast<ptrdiff_t>(chromaRowIndex) * cbPlane.stride + chromaColumn;
        unsigned char *crOut =
            crPlane.data + static_cast<ptrdiff_t>(chromaRowIndex) * crPlane.stride + chromaColumn;

        for (int j = 0; j < this->width; ++j, in += components) {
            const double r = in[0];
            const double g = in[1];
            const double b = in[2];
            const double luma = kr * r + kg * g + kb * b;
            yOut[j] = toByte(16 + static_cast<int>(luma * yScale));
            // With subsampling and width 33, columns 0, 2, ..., 32 give 17 chroma samples, which
            // fit the 24-wide chroma plane of a 48-wide frame.
            if (chromaRow && j % chromaStep == 0) {
                *cbOut++ = toByte(128 + static_cast<int>((b - luma) * cbScale));
                *crOut++ = toByte(128 + static_cast<int>((r - luma) * crScale));
            }
        }
    }
}

bool OggVideoEncoder::end()
{
    bool ok = true;
    if (this->haveImageData) {
        // The held frame is encoded as the last one, so its packet carries end-of-stream.
        ok = this->encode(1);
        if (!ok) {
            vtkGenericWarningMacro("Failed to finish writing movie");
        }
    }
    // Cleared even after a failed encode, so a second end() cannot encode again.
    this->haveImageData = false;
    // Packets still held by the stream (a movie that stopped on an error) are not dropped.
    ogg_page page;
    // Only a file that was opened gets flushed, and only while nothing has failed yet.
    while (ok && this->openedFile && ogg_stream_flush(&this->stream, &page) != 0) {
        ok = this->writePage(page);
    }
    for (int p = 0; p < 3; ++p) {
        // Swapping with an empty vector releases the memory, which clear() would keep.
        std::vector<unsigned char>().swap(this->planeData[p]);
        this->planes[p].data = nullptr;
    }
    if (this->context) {
        th_encode_free(this->context);
        this->context = nullptr;
    }
    ogg_stream_clear(&this->stream);
    if (this->openedFile) {
        // Data still buffered by stdio reaches the disk only here.
        if (std::fclose(this->file) != 0 && ok) {
            vtkGenericWarningMacro("Could not write to " << this->writer->GetFileName() << ".");
            this->failureCode =
                errno == ENOSPC ? vtkErrorCode::OutOfDiskSpaceError : vtkErrorCode::UnknownError;
            ok = false;
        }
        this->file = nullptr;
        this->openedFile = false;
    }
    // Marks cleanup as done, so the destructor does not call end() a second time.
    this->closedFile = true;
    return ok;
}

vtkObjectFactoryNewMacro(vtkOggVideoWriter);

vtkOggVideoWriter::vtkOggVideoWriter() = default;

// End finishes a started movie and consumes the queue. The loop then deletes frames queued on a
// writer that was never started.
vtkOggVideoWriter::~vtkOggVideoWriter()
{
    if (this->Internals) {
        this->End();
    }
    for (vtkImageData *frame : this->pendingFrames) {
        frame->Delete();
    }
}

// Setting Error makes every later Write return at once, so each movie reports at most one failure
// from Write.
void vtkOggVideoWriter::fail(unsigned long code)
{
    this->Error = 1;
    this->SetErrorCode(code);
}

void vtkOggVideoWriter::Start()
{
    // The repeated Start only changes the error code and leaves Error as it was, so frames keep
    // being written to the current movie.
    if (this->Internals) {
        // The movie being recorded stays intact.
        vtkErrorMacro("Movie already started.");
        this->SetErrorCode(vtkGenericMovieWriter::InitError);
        return;
    }
    // Error is set before the checks so that each refusal below leaves it at 1; it is cleared only
    // on success.
    this->Error = 1;
    if (this->pendingFrames.empty()) {
        vtkErrorMacro("Please specify an input.");
        this->SetErrorCode(vtkGenericMovieWriter::NoInputError);
        return;
    }
    // Rejects both a null and an empty name.
    if (!this->FileName || !*this->FileName) {
        vtkErrorMacro("Please specify a filename.");
        this->SetErrorCode(vtkErrorCode::NoFileNameError);
        return;
    }
    // The encoder is created without opening anything; the file is opened only when Write starts
    // the encoder on the first valid frame, so an unopenable path still passes Start.
    this->Internals = new OggVideoEncoder(this);
    this->Error = 0;
    // Tells Write to start the encoder on the next frame.
    this->Initialized = 0;
    this->SetErrorCode(vtkErrorCode::NoError);
}

// Reads its frame from framesToWrite[currentFrame], which writeBufferedFrames sets for each call.
void vtkOggVideoWriter::Write()
{
    if (this->Error) {
        return;
    }
    if (!this->Internals) {
        vtkErrorMacro("Movie not started.");
        this->fail(vtkGenericMovieWriter::InitError);
        return;
    }
    // Only happens when Write is called outside writeBufferedFrames' loop.
    if (this->currentFrame >= this->framesToWrite.size()) {
        vtkWarningMacro("No queued frame to write.");
        return;
    }

    vtkImageData *frame = this->framesToWrite[this->currentFrame];
    int dimensions[3];
    frame->GetDimensions(dimensions);
    vtkDataArray *scalars = frame->GetPointData()->GetScalars();
    // Accepts RGB or RGBA bytes; a one-component grey image or another scalar type fails here,
    // before any conversion.
    if (!scalars || scalars->GetDataType() != VTK_UNSIGNED_CHAR || scalars->GetNumberOfComponents() < 3 ||
        dimensions[0] < 1 || dimensions[1] < 1) {
        vtkErrorMacro("Image is not an RGB image of unsigned char.");
        this->fail(vtkGenericMovieWriter::CanNotFormat);
        return;
    }

    OggVideoEncoder &encoder = *this->Internals;
    // The first valid frame fixes the movie size; because sizes below 1 are rejected above, a set
    // size is never 0 x 0.
    if (encoder.width == 0 && encoder.height == 0) {
        encoder.width = dimensions[0];
        encoder.height = dimensions[1];
    }
    if (encoder.width != dimensions[0] || encoder.height != dimensions[1]) {
        vtkErrorMacro("Image not of the same size.");
        this->fail(vtkGenericMovieWriter::ChangedResolutionError);
        return;
    }

    // Starting waits until the size is known, because the frame size, offsets and planes depend on
    // it.
    if (!this->Initialized) {
        encoder.frameRate = this->Rate;
        if (!encoder.start()) {
            vtkErrorMacro("Error initializing video stream.");
            // A failed open is reported as CannotOpenFileError; any other start failure falls back
            // to InitError.
            this->fail(knownOr(encoder.failureCode, vtkGenericMovieWriter::InitError));
            return;
        }
        this->Initialized = 1;
    }

    // A failure here comes from encoding the previous frame, since write() only converts the new
    // one.
    if (!encoder.write(frame)) {
        vtkErrorMacro("Error storing image.");
        this->fail(knownOr(encoder.failureCode, vtkErrorCode::UnknownError));
    }
}

void vtkOggVideoWriter::End()
{
    if (!this->Internals) {
        return;
    }
    // Frames still queued belong to this movie.
    if (!this->pendingFrames.empty()) {
        // Queued frames are written before the encoder finishes, so they belong to this movie;
        // after a failure they are released without being encoded.
        this->writeBufferedFrames();
    }
    OggVideoEncoder *encoder = this->Internals;
    // Internals is cleared before finishing, so a later Start can create a fresh encoder.
    this->Internals = nullptr;
    // An encoder that never started (no valid frame reached it) has nothing to flush or close.
    const bool wasOpen = !encoder->closedFile;
    // The encoder has warned already; the code tells the caller the file is incomplete.
    if (wasOpen && !encoder->end() && !this->Error) {
        this->fail(knownOr(encoder->failureCode, vtkErrorCode::UnknownError));
    }
    delete encoder;
}

void vtkOggVideoWriter::addFrame(vtkImageData *image)
{
    if (!image) {
        return;
    }
    // The deep copy lets the caller reuse or change the image. The queue owns the copy until
    // writeBufferedFrames or the destructor deletes it.
    vtkImageData *copy = vtkImageData::New();
    copy->DeepCopy(image);
    this->pendingFrames.push_back(copy);
}

bool vtkOggVideoWriter::hasPendingFrames() const
{
    return !this->pendingFrames.empty();
}

void vtkOggVideoWriter::writeBufferedFrames()
{
    // After the swap, pendingFrames holds the old framesToWrite contents, and clear() discards
    // them.
    this->framesToWrite.swap(this->pendingFrames);
    this->pendingFrames.clear();
    for (vtkImageData *frame : this->framesToWrite) {
        this->Write();
        // Each copy is deleted right after its Write call, even when Write skipped it because of
        // an earlier error.
        frame->Delete();
        ++this->currentFrame;
    }
    this->framesToWrite.clear();
    // Resets the index so that a stray Write outside this loop finds no frame.
    this->currentFrame = 0;
}

void vtkOggVideoWriter::PrintSelf(ostream &os, vtkIndent indent)
{
    this->Superclass::PrintSelf(os, indent);
    // One line per setting, such as "Rate: 5000", after the superclass output.
    os << indent << "Quality: " << this->Quality << endl;
    os << indent << "Rate: " << this->Rate << endl;
    os << indent << "Subsampling: " << this->Subsampling << endl;
}
