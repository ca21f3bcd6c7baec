/*
 * Makes audio clips in memory: Tone and Level produce interleaved 16-bit samples, and MakeWav and
 * MakeOgg turn such samples into the bytes of a file. The sample vector does not carry its layout,
 * so the same channel count and rate must be passed to both steps. The Ogg path feeds the encoder
 * in pieces and collects the finished pages in order.
 */
#include "tests/support/ClipFiles.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include <vorbis/vorbisenc.h>

namespace testsupport {
namespace {

// Writes the lowest byte first whatever the machine's own order, as WAV needs: 0x0102 in two bytes
// becomes 02 01. At most 4 bytes may be asked for, since a larger shift of a 32-bit value is
// undefined.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The page points into memory that libogg reuses, so both parts are copied before the next call on
// the stream.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<int16_t> Tone(double hz, double seconds, int rate, int channels, double amplitude) {
    // The cast drops a part frame: 0.0101 seconds at 8000 is 80.8 and gives 80 frames.
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            // With a factor of 32767 an amplitude of 1 still fits in 16 bits; a larger amplitude
            // may not.
            out[i * channels + c] = static_cast<int16_t>(std::lround(v * 32767));
        }
    }
    return out;
}

std::vector<int16_t> Level(int16_t value, double seconds, int rate, int channels) {
    return std::vector<int16_t>(static_cast<size_t>(seconds * rate) * channels, value);
}

std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, int channels, int rate) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    // Started with its first bytes: GCC's -O3 misreads an insert into an empty vector.
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    out.reserve(44 + dataBytes);
    // This size leaves out the 8 bytes up to its own end, so it is 36 of the 44 header bytes plus
    // the data: 236 for 100 samples.
    PutLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format chunk has 16 bytes: 1 for plain PCM, channels, rate, bytes per second, bytes per
    // frame and bits per sample. Stereo at 44100 gives 176400 bytes per second and 4 per frame.
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * channels * 2, 4);
    PutLe(out, channels * 2, 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    for (int16_t s : samples) {
        PutLe(out, static_cast<uint16_t>(s), 2);
    }
    return out;
}

std::vector<uint8_t> MakeOgg(const std::vector<int16_t>& samples, int channels, int rate,
                             float quality) {
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, quality);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::vector<uint8_t> out;
    ogg_packet header, headerComment, headerCode;
    // The three header packets must go in first and in this order, as a decoder needs them before
    // any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing closes the page even if it is not full, so the audio starts on a fresh page, as
    // Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        Append(out, page);
    }
    const size_t frames = samples.size() / channels;
    size_t at = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452; the pass after that has n at 0 and ends the
        // input.
        const size_t n = std::min<size_t>(1024, frames - at);
        if (n == 0) {
            // Zero frames tell the encoder that the input is over, so it marks the last packet as
            // the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        // One piece of input may give no block or several, so each stage is emptied before more is
        // fed.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
                    Append(out, page);
                    eos = ogg_page_eos(&page) != 0;
                }
            }
        }
        if (n == 0) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                Append(out, page);
                eos = true;
            }
            // Ends the loop even when no page was left to flush.
            eos = true;
        }
    }
    // Cleared in reverse order of set-up, because the later objects refer to the earlier ones;
    // info goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace testsupport
