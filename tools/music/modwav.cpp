// Renders a module to a 16-bit stereo WAV file with the player's settings.
// Usage: lumi_modwav <module> <out.wav> [volume 0..100]
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "audio/sound_settings.h"

namespace {
// Sends the lowest byte first whatever the host's byte order, as WAV requires: 0x00010203 goes out
// as 03 02 01 00.
void put32(std::ofstream& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::ofstream& o, std::uint32_t v) {
    for (int i = 0; i < 2; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: lumi_modwav <module> <out.wav> [volume 0..100]\n";
        return 2;
    }
    // Text that is not a number makes atof return 0, which gives a silent file rather than an
    // error; 150 is held at 100 and so gives gain 1.
    const double gain = argc > 3 ? std::clamp(std::atof(argv[3]), 0.0, 100.0) / 100.0 : 1.0;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unopenable file and an empty one both end here, since the stream then yields no
    // characters.
    if (bytes.empty()) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    try {
        openmpt::module mod(bytes.data(), bytes.size());
        lumi::sound::applySoundSettings(mod);
        std::vector<float> all;
        std::vector<float> buf(2 * 4096);
        // The module is drained until the library returns 0 frames, so the settings applied above
        // must leave it with an end. n counts stereo frames, hence 2 * n floats per block.
        for (;;) {
            const std::size_t n = mod.read_interleaved_stereo(lumi::sound::kSampleRate, 4096, buf.data());
            if (n == 0) break;
            all.insert(all.end(), buf.begin(), buf.begin() + static_cast<long>(2 * n));
        }
        // Peak and RMS are taken before the gain, so the printed levels describe the module and do
        // not change with the volume argument.
        double peak = 0, sum = 0;
        for (float v : all) {
            peak = std::max(peak, std::abs(static_cast<double>(v)));
            sum += static_cast<double>(v) * v;
        }
        const double rms = all.empty() ? 0 : std::sqrt(sum / all.size());
        std::ofstream o(argv[2], std::ios::binary);
        const std::uint32_t dataBytes = static_cast<std::uint32_t>(all.size() * 2);
        o.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data chunk's header make 36.
        put32(o, 36 + dataBytes);
        o.write("WAVEfmt ", 8);
        put32(o, 16);
        put16(o, 1);
        put16(o, 2);
        put32(o, lumi::sound::kSampleRate);
        put32(o, lumi::sound::kSampleRate * 4);
        put16(o, 4);
        put16(o, 16);
        o.write("data", 4);
        put32(o, dataBytes);
        for (float v : all) {
            // Clamping comes before scaling, so a loud float such as 1.2 becomes 32767 instead of
            // wrapping round to a negative value.
            const long s = std::lround(std::clamp(static_cast<double>(v) * gain, -1.0, 1.0) * 32767.0);
            put16(o, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(s))));
        }
        // The floor of 1e-9 keeps log10 away from zero; silence prints as -180 dBFS.
        std::printf("%s: type %s, %.1f s, peak %.3f (%.2f dBFS), rms %.2f dBFS\n", argv[1],
                    mod.get_metadata("type").c_str(), all.size() / 2.0 / lumi::sound::kSampleRate, peak,
                    20 * std::log10(std::max(peak, 1e-9)), 20 * std::log10(std::max(rms, 1e-9)));
        // An output file that could not be opened shows up here, after the summary has been
        // printed.
        return o ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "libopenmpt: " << e.what() << "\n";
        return 1;
    }
}
