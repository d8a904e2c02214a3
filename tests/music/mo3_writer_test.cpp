// The MO3 writer: its LZ packing and its lossless sample packings, checked
// against our unpacker and against libopenmpt's reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/music/render.h"
#include "tools/music/mo3.h"
#include "tools/music/module.h"

namespace lumi::musictest {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// Each input goes through mo3Pack and back, and the size checks after the loop catch a packer that
// round-trips but no longer finds repeats.
TEST(Mo3Pack, UnpacksToTheSameBytes) {
    std::vector<std::vector<std::uint8_t>> inputs;
    inputs.push_back({0x42});
    inputs.push_back(bytesOf("abababababababababab"));           // overlapping copies
    inputs.push_back(std::vector<std::uint8_t>(5000, 0));         // distance 1
    std::vector<std::uint8_t> noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        // A linear congruential generator makes the same noise on every run. The top byte is taken
        // because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<std::uint8_t>(x >> 24));
    }
    inputs.push_back(noise);  // mostly literals
    // the same block again after 2000 and after 40000 bytes: the longer
    // distances cost one and two more bytes of length
    std::vector<std::uint8_t> far = noise;
    // The noise is 3000 bytes long, so this 200-byte copy lies 3000 bytes behind its source.
    far.insert(far.end(), noise.begin(), noise.begin() + 200);
    std::vector<std::uint8_t> farther = noise;
    // The filler pushes the next copy of the noise to a distance of 3000 + 40000 = 43000 bytes.
    for (int i = 0; i < 40000; ++i) farther.push_back(static_cast<std::uint8_t>(i * 7 + (i >> 9)));
    // Kept without the final repeat, so that the cost of those 300 bytes alone can be measured
    // below.
    const std::vector<std::uint8_t> fartherBase = farther;
    farther.insert(farther.end(), noise.begin(), noise.begin() + 300);
    inputs.push_back(far);
    inputs.push_back(farther);
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.size());
        const std::vector<std::uint8_t> packed = music::mo3Pack(in);
        std::size_t consumed = 0;
        EXPECT_EQ(music::mo3Unpack(packed.data(), packed.size(), in.size(), &consumed), in);
        EXPECT_EQ(consumed, packed.size()) << "the stream has bytes the reader does not take";
    }
    // repeats pack well, noise expands by at most one control byte in eight
    EXPECT_LT(music::mo3Pack(inputs[2]).size(), 200u);
    // For 3000 bytes the limit is 3000 * 9 / 8 + 2 = 3377.
    EXPECT_LE(music::mo3Pack(noise).size(), noise.size() * 9 / 8 + 2);
    // Stored as literals the repeated 200 bytes would break this limit, so they must have been
    // packed as copies.
    EXPECT_LT(music::mo3Pack(far).size(), music::mo3Pack(noise).size() + 20);
    EXPECT_LT(music::mo3Pack(farther).size(), music::mo3Pack(fartherBase).size() + 20);
}

// A small module with 16-bit samples of different character.
music::Module fixture() {
    music::Module m;
    m.title = "fixture";
    m.channels = 4;
    music::Sample tone;
    tone.name = "tone";
    tone.sixteenBit = true;
    // The two amplitudes add up to 0.95, so the tone stays inside full scale.
    for (int i = 0; i < 6000; ++i)
        tone.data.push_back(static_cast<float>(0.8 * std::sin(i * 0.05) + 0.15 * std::sin(i * 0.71)));
    // The loop ends at 2000 + 4000 = 6000, exactly the end of the data.
    tone.loopStart = 2000;
    tone.loopLength = 4000;
    music::Sample noise;
    noise.name = "noise";
    noise.sixteenBit = true;
    std::uint32_t x = 99;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1664525u + 1013904223u;
        // The upper 16 bits, 0 to 65535, are shifted and scaled to -1 up to just under 1, then
        // fade to about a hundredth by the last frame.
        noise.data.push_back(static_cast<float>((static_cast<int>(x >> 16) - 32768) / 32768.0 * std::exp(-i / 900.0)));
    }
    music::Sample step;  // full-scale jumps exercise the widest codes
    step.name = "steps";
    step.sixteenBit = true;
    for (int i = 0; i < 1000; ++i) step.data.push_back((i / 37) % 2 ? 1.0f : -1.0f);
    m.samples = {tone, noise, step};
    music::Pattern p(4);
    const int notes[4] = {12, 19, 24, 7};
    for (int r = 0; r < 64; r += 8) {
        p.at(r, 0) = {notes[(r / 8) % 4], 1, 0, 0};
        p.at(r + 4, 1) = {24, 2, 0xC, 40};
        if (r % 16 == 0) p.at(r + 2, 2) = {12, 3, 0xC, 20};
    }
    // Note -1 with sample 0 leaves the channel silent; the cell only carries the speed command.
    p.at(0, 3) = {-1, 0, 0xF, 6};
    m.patterns = {p};
    m.order = {0, 0};
    return m;
}

TEST(Mo3Samples, PackedSamplesPlayExactlyLikeRawOnes) {
    const music::Module m = fixture();
    const std::vector<std::uint8_t> raw = music::writeMo3(m, 0, music::Mo3Packing::Raw);
    const Rendered ref = render(raw, false);
    ASSERT_EQ(ref.type, "mo3");
    ASSERT_GT(ref.lr.size(), 44100u);
    // Two silent renders would compare equal, so the reference must be shown to sound before the
    // comparisons mean anything.
    double energy = 0;
    for (float v : ref.lr) energy += double(v) * v;
    ASSERT_GT(energy, 1.0) << "the fixture makes no sound";
    for (music::Mo3Packing k : {music::Mo3Packing::Delta, music::Mo3Packing::Prediction, music::Mo3Packing::Best}) {
        SCOPED_TRACE(static_cast<int>(k));
        const std::vector<std::uint8_t> packed = music::writeMo3(m, 0, k);
        EXPECT_LT(packed.size(), raw.size());
        const Rendered r = render(packed, false);
        // Exact equality of the floats is intended: the packings are lossless, so no tolerance is
        // needed.
        EXPECT_EQ(r.lr, ref.lr);
    }
}

TEST(Mo3Samples, PaddingToAnExactSizeChangesNothingAudible) {
    const music::Module m = fixture();
    const std::vector<std::uint8_t> plain = music::writeMo3(m);
    // The second argument asks for a file of exactly that many bytes.
    const std::vector<std::uint8_t> padded = music::writeMo3(m, plain.size() + 777);
    ASSERT_EQ(padded.size(), plain.size() + 777);
    EXPECT_EQ(render(padded, false).lr, render(plain, false).lr);
    // A size below what the music needs must throw, not yield a cut file.
    EXPECT_THROW(music::writeMo3(m, plain.size() - 1), std::runtime_error);
}

}  // namespace
}  // namespace lumi::musictest
