/*
 * Checks that AudioClip turns WAV and Ogg Vorbis bytes into 16-bit samples, and that it refuses
 * damaged input with a reason. Well-formed files come from the testsupport makers, while RawWav
 * writes headers whose fields may contradict each other. The later tests wrap a file in the packed
 * form, tamper with its header, and load clips through a bundle, where a bad payload shows up only
 * when the asset is loaded.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/audio/AudioClip.h"

#include "tests/support/ClipFiles.h"

using engine::AudioClip;
using engine::AudioFormat;

namespace {

// Overwrites bytes in place, lowest first, so the buffer must already reach past at + bytes. With
// value 8000 (0x1F40) and four bytes it stores 40 1F 00 00.
void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A WAV file whose format fields are given as they are, whatever they say.
std::vector<uint8_t> RawWav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                            std::vector<uint8_t> data, uint16_t blockAlign = 0) {
    // The 44 bytes are 12 for the RIFF header, 24 for the format chunk and 8 for the header of the
    // data chunk.
    std::vector<uint8_t> out(44);
    std::memcpy(out.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the data.
    PutLe(out, 4, static_cast<uint32_t>(36 + data.size()), 4);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    PutLe(out, 16, 16, 4);
    PutLe(out, 20, format, 2);
    PutLe(out, 22, channels, 2);
    PutLe(out, 24, rate, 4);
    PutLe(out, 28, rate * channels * bits / 8, 4);
    // Zero asks for the matching block size, so 16-bit stereo gets 2 * 16 / 8 = 4. Other values go
    // in as they are. The 12-bit case needs that, because 12 / 8 would be cut down to 1.
    PutLe(out, 32, blockAlign != 0 ? blockAlign : channels * bits / 8, 2);
    PutLe(out, 34, bits, 2);
    std::memcpy(out.data() + 36, "data", 4);
    PutLe(out, 40, static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(AudioClipTest, WavSampleFormatsDecodeTo16Bits) {
    struct Case {
        const char* what;
        uint16_t format;
        uint16_t bits;
        std::vector<uint8_t> data;
        std::vector<int16_t> expected;
    };
    float half = 0.5f, minusOne = -1.0f;
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), &half, 4);
    std::memcpy(floats.data() + 4, &minusOne, 4);
    // 8-bit samples are centred on 0x80, so 0xFF becomes 127 << 8 and 0x00 becomes -32768. Wider
    // integers lose their low bytes: AA 34 12 is 0x1234AA and leaves 0x1234. Floats scale by
    // 32767, so -1 gives -32767 and 0.5 gives 16383.5, rounded to 16384.
    const Case cases[] = {
        {"8-bit unsigned", 1, 8, {0x80, 0xFF, 0x00}, {0, 127 << 8, -32768}},
        {"16-bit", 1, 16, {0x34, 0x12, 0x00, 0x80}, {0x1234, -32768}},
        {"24-bit keeps the top 16 bits", 1, 24, {0xAA, 0x34, 0x12}, {0x1234}},
        {"32-bit", 1, 32, {0x00, 0x00, 0xFF, 0x7F}, {32767}},
        {"32-bit float", 3, 32, floats, {16384, -32767}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto clip = AudioClip::Decode(RawWav(c.format, 1, 8000, c.bits, c.data), "c", &error);
        ASSERT_NE(clip, nullptr) << c.what << ": " << error;
        EXPECT_EQ(clip->samples(), c.expected) << c.what;
        EXPECT_EQ(clip->frequency(), 8000) << c.what;
    }
}

TEST(AudioClipTest, WavAndOggKeepShapeAndLength) {
    const auto tone = testsupport::Tone(440, 0.5, 22050, 2, 0.5);
    const auto wav = AudioClip::Decode(testsupport::MakeWav(tone, 2, 22050), "tone.wav");
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->format(), AudioFormat::Wav);
    EXPECT_EQ(wav->channels(), 2);
    // 22050 frames a second for half a second. A frame holds one sample per channel, so the stereo
    // clip has 22050 samples.
    EXPECT_EQ(wav->frames(), 11025u);
    EXPECT_FLOAT_EQ(wav->length(), 0.5f);
    // The WAV path is lossless, so the samples must match exactly.
    EXPECT_EQ(wav->samples(), tone);

    std::string error;
    const auto ogg = AudioClip::Decode(testsupport::MakeOgg(tone, 2, 22050), "tone.ogg", &error);
    ASSERT_NE(ogg, nullptr) << error;
    EXPECT_EQ(ogg->format(), AudioFormat::OggVorbis);
    EXPECT_EQ(ogg->channels(), 2);
    EXPECT_EQ(ogg->frequency(), 22050);
    EXPECT_EQ(ogg->frames(), 11025u);
    // Lossy, but the tone is still the tone.
    double err = 0, energy = 0;
    // Compares a stretch from the middle of the 22050 interleaved samples, leaving out both ends.
    for (size_t i = 1000; i < 10000; ++i) {
        const double d = ogg->samples()[i] - tone[i];
        err += d * d;
        energy += static_cast<double>(tone[i]) * tone[i];
    }
    // The error is measured against the energy of the tone, so the 1% limit does not depend on how
    // loud the tone is.
    EXPECT_LT(err / energy, 0.01);
}

TEST(AudioClipTest, PackedClipCarriesItsShapeAndIsCheckedAgainstIt) {
    const auto wavBytes = testsupport::MakeWav(testsupport::Level(1000, 0.25, 8000, 1), 1, 8000);
    std::string error;
    auto packed = AudioClip::PackClip(wavBytes, &error);
    ASSERT_TRUE(packed) << error;
    // Packing puts a 20-byte header in front and keeps the file's length unchanged.
    ASSERT_EQ(packed->size(), wavBytes.size() + 20);
    EXPECT_EQ(std::string(packed->begin(), packed->begin() + 4), "VCLP");
    const auto clip = AudioClip::Decode(*packed, "packed", &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->frames(), 2000u);
    // Bytes that are already packed are refused, so a clip cannot be wrapped twice.
    EXPECT_FALSE(AudioClip::PackClip(*packed, &error));

    auto lying = *packed;
    // Only the header changes; the WAV behind it still holds 2000 frames, so the two disagree and
    // decoding must fail.
    lying[12] ^= 1;  // the frame count
    EXPECT_EQ(AudioClip::Decode(lying, "lying", &error), nullptr);
    EXPECT_NE(error.find("header says"), std::string::npos) << error;
    auto future = *packed;
    // The version follows the four-letter tag, and any version the decoder does not know must be
    // named in the error.
    future[4] = 2;
    EXPECT_EQ(AudioClip::Decode(future, "future", &error), nullptr);
    EXPECT_NE(error.find("version 2"), std::string::npos) << error;
}

TEST(AudioClipTest, DamagedFilesAreRefusedWithTheReason) {
    const auto good = testsupport::MakeWav(testsupport::Level(5, 0.1, 8000, 1), 1, 8000);
    auto cut = good;
    // The chunk header still promises the full length, so the data now appears to run past the
    // end.
    cut.resize(cut.size() - 10);
    auto noData = good;
    // Renames the chunk id at offset 36 but keeps its size, leaving a file that is well formed
    // apart from having no data chunk.
    std::memcpy(noData.data() + 36, "junk", 4);
    auto ogg = testsupport::MakeOgg(testsupport::Tone(300, 1.0, 8000, 1, 0.5), 1, 8000);
    auto oggCut = ogg;
    // Forty bytes keep the OggS marker, so the input still counts as Ogg, but the stream headers
    // are incomplete.
    oggCut.resize(40);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "neither a WAV file nor an Ogg Vorbis stream"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "neither"},
        {"cut data chunk", cut, "runs past the end of the file"},
        {"no data chunk", noData, "no data chunk"},
        {"three channels", RawWav(1, 3, 8000, 16, {0, 0, 0, 0, 0, 0}), "3 channels"},
        {"rate too low", RawWav(1, 1, 500, 16, {0, 0}), "sample rate 500 Hz"},
        {"12 bits", RawWav(1, 1, 8000, 12, {0, 0}, 2), "12 bits"},
        {"compressed WAV", RawWav(2, 1, 8000, 16, {0, 0}), "neither PCM nor float"},
        {"block size", RawWav(1, 2, 8000, 16, {0, 0, 0, 0}, 3), "block size 3"},
        {"Ogg cut in its headers", oggCut, "Ogg Vorbis:"},
        {"Ogg without Vorbis", {'O', 'g', 'g', 'S', 0, 2, 0, 0}, "Ogg Vorbis:"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(AudioClip::Decode(c.bytes, c.what, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(AudioClipTest, BundlesLoadClipAssets) {
    engine::BundleWriter writer;
    const auto wav = testsupport::MakeWav(testsupport::Level(7, 0.1, 8000, 1), 1, 8000);
    ASSERT_TRUE(writer.Add("assets/audio/hit.wav", engine::AssetType::AudioClip,
                           *AudioClip::PackClip(wav)));
    // Add does not look inside the payload, so these three bytes are stored without complaint. The
    // bundle also opens normally, and only loading this one asset returns null.
    ASSERT_TRUE(writer.Add("assets/audio/bad.wav", engine::AssetType::AudioClip,
                           std::vector<uint8_t>{1, 2, 3}));
    auto bundle = engine::AssetBundle::LoadFromMemory(writer.Finish(), "audio");
    ASSERT_NE(bundle, nullptr);
    const auto clip =
        bundle->LoadAsset<AudioClip>("assets/audio/hit.wav", engine::AssetType::AudioClip);
    ASSERT_NE(clip, nullptr);
    // 0.1 s at 8000 Hz.
    EXPECT_EQ(clip->frames(), 800u);
    EXPECT_EQ(bundle->LoadAsset<AudioClip>("assets/audio/bad.wav", engine::AssetType::AudioClip),
              nullptr);
}

}  // namespace
