// Measures the shipped music as the musicdisk plays it and prints one column
// per piece, then the targets each piece misses.
// Usage: lumi_musicstats <source root> [--no-channels]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/music/measure.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumi_musicstats <source root> [--no-channels]\n");
        return 2;
    }
    const std::string root = argv[1];
    lumi::music::MeasureOptions opt;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-channels") == 0) opt.channelsAlone = false;
    std::vector<lumi::music::Figures> all;
    int missed = 0;
    for (const auto& p : lumi::music::kPlayedPieces) {
        std::ifstream in(root + "/" + p.path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            std::fprintf(stderr, "cannot read %s\n", p.path);
            return 1;
        }
        all.push_back(lumi::music::measurePiece(bytes, p, opt));
    }
    auto row = [&](const char* label, auto get) {
        std::printf("| %-34s |", label);
        for (const auto& f : all) std::printf(" %s |", get(f).c_str());
        std::printf("\n");
    };
    auto num = [](double v, int decimals = 1) {
        char b[32];
        std::snprintf(b, sizeof b, "%.*f", decimals, v);
        return std::string(b);
    };
    std::printf("| %-34s |", "measure");
    for (const auto& p : lumi::music::kPlayedPieces) std::printf(" %s |", p.name);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < all.size(); ++i) std::printf("---|");
    std::printf("\n");
    row("length (s)", [&](const auto& f) { return num(f.seconds, 0); });
    row("distinct rhythms per minute", [&](const auto& f) { return num(f.rhythmsPerMinute); });
    row("rhythms per channel", [&](const auto& f) {
        std::string s;
        for (const auto& c : f.channels) s += (s.empty() ? "" : "/") + std::to_string(c.patterns);
        return s;
    });
    row("commonest rhythm share, worst ch. (%)", [&](const auto& f) { return num(100 * f.commonestShare, 0); });
    row("channels alone (LUFS)", [&](const auto& f) {
        std::string s;
        for (const auto& c : f.channels) s += (s.empty() ? "" : "/") + num(c.loudness, 0);
        return s;
    });
    row("channel spread (LU)", [&](const auto& f) { return num(f.channelSpread); });
    row("lead over harmony (LU)", [&](const auto& f) { return num(f.harmonyUnderLead); });
    row("integrated, full volume (LUFS)", [&](const auto& f) { return num(f.integrated); });
    row("integrated, target volume (LUFS)", [&](const auto& f) { return num(f.atTargetVolume); });
    row("true peak (dBTP)", [&](const auto& f) { return num(f.truePeak); });
    row("first 20 s vs body (LU)", [&](const auto& f) { return num(f.openingVsBody); });
    row("last 20 s vs body (LU)", [&](const auto& f) { return num(f.endingVsBody); });
    row("loudness range (LU)", [&](const auto& f) { return num(f.loudnessRange); });
    row("build rise into climax (LU)", [&](const auto& f) { return f.buildRise != 0 ? num(f.buildRise) : std::string("-"); });
    row("effect kinds", [&](const auto& f) { return std::to_string(f.effectKinds.size()) + (f.pitchSlides ? " (slides)" : ""); });
    row("side/mid (dB)", [&](const auto& f) { return num(f.sideToMid); });
    row("L/R correlation", [&](const auto& f) { return num(f.correlation, 2); });
    std::printf("\n");
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& p = lumi::music::kPlayedPieces[i];
        std::printf("%s: effects:", p.name);
        for (const auto& e : all[i].effectKinds) std::printf(" [%s]", e.c_str());
        std::printf("\n");
        if (!opt.channelsAlone) continue;
        for (const auto& m : lumi::music::missedTargets(all[i], p)) {
            std::printf("  misses: %s\n", m.c_str());
            ++missed;
        }
    }
    return missed ? 3 : 0;
}
