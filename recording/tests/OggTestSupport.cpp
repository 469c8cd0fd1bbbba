/*
 * Builds the frames, temporary folders and Theora reader that the recording tests share.
 * patternRgb makes top-down RGB bytes, and patternImage copies them bottom-up into a VTK image,
 * setting any fourth component to 255. readTheora feeds the file in chunks through libogg's page
 * and packet parsing into libtheora's header parser and decoder, then copies the header info and
 * packet counts into a TheoraFile. ErrorLog::contains searches the collected error texts for a
 * substring.
 */
#include "recording/tests/OggTestSupport.h"

#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace qorvel::test {

std::vector<std::uint8_t> patternRgb(int width, int height, int frame)
{
    // Slopes of a few levels per pixel: picked 4:2:0 chroma can follow them.
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    size_t k = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The amplitudes keep every channel within 17.5..237.5, so lround never leaves 0..255
            // and the cast cannot wrap. Example, x = 32 at frame 0: r = 127.5 + 110 * sin(pi/2) =
            // 237.5, which rounds to 238.
            const double r = 127.5 + 110.0 * std::sin(2.0 * M_PI * x / 128.0 + 0.2 * frame);
            const double g = 127.5 + 110.0 * std::sin(2.0 * M_PI * y / 96.0 + 1.0 + 0.3 * frame);
            const double b = 127.5 + 100.0 * std::sin(2.0 * M_PI * (x + y) / 112.0 + 0.5 * frame);
            rgb[k++] = static_cast<std::uint8_t>(std::lround(r));
            rgb[k++] = static_cast<std::uint8_t>(std::lround(g));
            rgb[k++] = static_cast<std::uint8_t>(std::lround(b));
        }
    }
    return rgb;
}

vtkSmartPointer<vtkImageData> patternImage(int width, int height, int frame, int components)
{
    const std::vector<std::uint8_t> rgb = patternRgb(width, height, frame);
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(width, height, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, components);
    auto *out = static_cast<std::uint8_t *>(image->GetScalarPointer());
    for (int y = 0; y < height; ++y) {
        // Image row 0 is the bottom of the picture.
        const std::uint8_t *in = rgb.data() + static_cast<size_t>(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x, in += 3) {
            for (int c = 0; c < components; ++c) {
                *out++ = c < 3 ? in[c] : 255;
            }
        }
    }
    return image;
}

TempDir::TempDir()
{
    // The process id and a per-process counter keep names apart across processes running at once
    // and within one process. remove_all first clears any folder left behind under the same name.
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("qorvel-ogg-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path, ignored);
}

TheoraFile readTheora(const std::string &path)
{
    TheoraFile result;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the default result, with valid false.
    if (!in) {
        return result;
    }

    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    bool haveStream = false;
    th_info info;
    th_info_init(&info);
    th_comment comment;
    th_comment_init(&comment);
    th_setup_info *setup = nullptr;
    th_dec_ctx *decoder = nullptr;
    bool failed = false;

    auto handlePacket = [&](ogg_packet &packet) {
        if (!decoder) {
            // th_decode_headerin returns a positive value for each header packet and 0 at the
            // first data packet. On 0 the decoder is made, and that same packet falls through to
            // be decoded.
            const int header = th_decode_headerin(&info, &comment, &setup, &packet);
            if (header > 0) {
                return;
            }
            if (header < 0) {
                failed = true;
                return;
            }
            decoder = th_decode_alloc(&info, setup);
            if (!decoder) {
                failed = true;
                return;
            }
        }
        ogg_int64_t granule = 0;
        if (th_decode_packetin(decoder, &packet, &granule) < 0) {
            failed = true;
        }
        // A packet the decoder rejects is still counted, after failed is set.
        ++result.frames;
        result.endOfStreamPackets += packet.e_o_s ? 1 : 0;
        result.lastPacketEndsStream = packet.e_o_s != 0;
    };

    char buffer[4096];
    while (!failed) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            break;
        }
        // Each chunk of up to 4096 bytes goes into libogg's sync buffer, and every page it
        // completes is handed on at once.
        char *target = ogg_sync_buffer(&sync, static_cast<long>(got));
        std::copy(buffer, buffer + got, target);
        ogg_sync_wrote(&sync, static_cast<long>(got));
        ogg_page page;
        while (!failed && ogg_sync_pageout(&sync, &page) == 1) {
            if (!haveStream) {
                // The stream follows the first page's serial number; a page from another stream
                // makes ogg_stream_pagein fail and ends the read.
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                haveStream = true;
            }
            if (ogg_stream_pagein(&stream, &page) != 0) {
                failed = true;
                break;
            }
            ogg_packet packet;
            while (!failed && ogg_stream_packetout(&stream, &packet) == 1) {
                handlePacket(packet);
            }
        }
    }

    // Valid needs no failure and a decoder, so a file whose headers end before any data packet is
    // invalid.
    result.valid = !failed && decoder != nullptr;
    // The header fields are copied even when invalid: what the headers gave, or th_info_init's
    // defaults.
    result.frameWidth = info.frame_width;
    result.frameHeight = info.frame_height;
    result.pictureWidth = info.pic_width;
    result.pictureHeight = info.pic_height;
    result.pictureX = info.pic_x;
    result.pictureY = info.pic_y;
    result.pixelFormat = info.pixel_fmt;
    result.quality = info.quality;
    result.fpsNumerator = info.fps_numerator;
    result.fpsDenominator = info.fps_denominator;

    if (decoder) {
        th_decode_free(decoder);
    }
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (haveStream) {
        ogg_stream_clear(&stream);
    }
    ogg_sync_clear(&sync);
    return result;
}

bool ErrorLog::contains(const std::string &text) const
{
    // Matches a substring anywhere in any collected message.
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string &message) { return message.find(text) != std::string::npos; });
}

} // namespace qorvel::test
