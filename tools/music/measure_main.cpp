// Measures the shipped music as the musicdisk plays it and prints one column
// per piece, then each piece's instruments and the targets it misses.
// Usage: lumi_musicstats <source root> [--no-channels] [--compose] [--only N]
//   --no-channels  leaves out the channels rendered alone (and the targets)
//   --compose      measures what the composer makes now instead of the files
//   --only N       measures only the N-th column (0-based)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/music/composer.h"
#include "tools/music/measure.h"

// Turns the command line into a set of measured pieces, then prints them as a Markdown-style table
// followed by details for each piece. Measuring finishes before the first table line is printed,
// so a piece without bytes ends the run with status 1 and no partial table. The table walks the
// figures by row while the details walk them by piece, and both rely on two lists filled in step.
// The exit status is 2 for bad arguments, 3 when a target is missed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumi_musicstats <source root> [--no-channels] [--compose] [--only N]\n");
        return 2;
    }
    const std::string root = argv[1];
    lumi::music::MeasureOptions opt;
    bool compose = false;
    // A negative value means no selection, so all nine pieces are measured.
    int only = -1;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-channels") == 0) {
            opt.channelsAlone = false;
        } else if (std::strcmp(argv[i], "--compose") == 0) {
            compose = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            // The increment consumes the number, so the loop does not take it for an option. An
            // "--only" without a number after it fails the test above and is reported as unknown.
            only = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "lumi_musicstats: unknown option '%s'\n", argv[i]);
            return 2;
        }
    }
    // Composing makes all the files in one call, so it happens once before the loop, which then
    // picks its bytes by path.
    const std::vector<lumi::music::MusicFile> composed =
        compose ? lumi::music::buildAllMusic() : std::vector<lumi::music::MusicFile>{};
    std::vector<lumi::music::Figures> all;
    // Runs parallel to the figures: entry i of both belongs to the same column. With "--only 4"
    // the fifth piece sits at index 0, so later code must look here and not in kPlayedPieces.
    std::vector<lumi::music::PlayedPiece> pieces;
    int missed = 0;
    for (int pi = 0; pi < 9; ++pi) {
        const auto& p = lumi::music::kPlayedPieces[pi];
        if (only >= 0 && pi != only) continue;
        pieces.push_back(p);
        std::vector<std::uint8_t> bytes;
        if (compose) {
            // The composer's file of the same path.
            for (const auto& file : composed)
                if (file.path == p.path) bytes = file.bytes;
        } else {
            // Binary mode keeps the module's bytes unchanged. A file that does not open yields no
            // characters, so the check below handles it along with an empty file.
            std::ifstream in(root + "/" + p.path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // With "--compose" this also catches a path that matches none of the composed files.
        if (bytes.empty()) {
            std::fprintf(stderr, "cannot read %s\n", p.path);
            return 1;
        }
        all.push_back(lumi::music::measurePiece(bytes, p, opt));
    }
    // Calls get once for each measured piece and prints the results as one table line. The getter
    // must return a std::string: the temporary lives until printf has returned, so its c_str()
    // stays valid.
    auto row = [&](const char* label, auto get) {
        std::printf("| %-34s |", label);
        for (const auto& f : all) std::printf(" %s |", get(f).c_str());
        std::printf("\n");
    };
    // Rounds to a fixed number of decimals: 12.34 gives "12.3" by default and "12" with decimals
    // 0.
    auto num = [](double v, int decimals = 1) {
        char b[32];
        std::snprintf(b, sizeof b, "%.*f", decimals, v);
        return std::string(b);
    };
    std::printf("| %-34s |", "measure");
    for (const auto& p : pieces) std::printf(" %s |", p.name);
    // The separator needs one cell for the label column and one per piece, or the table's columns
    // do not line up.
    std::printf("\n|---|");
    for (std::size_t i = 0; i < all.size(); ++i) std::printf("---|");
    std::printf("\n");
    row("length (s)", [&](const auto& f) { return num(f.seconds, 0); });
    row("distinct rhythms per minute", [&](const auto& f) { return num(f.rhythmsPerMinute); });
    // Joins the channels in order with slashes, so pattern counts of 5, 3 and 8 print as "5/3/8".
    // The slash goes before each entry except the first.
    row("rhythms per channel", [&](const auto& f) {
        std::string s;
        for (const auto& c : f.channels) s += (s.empty() ? "" : "/") + std::to_string(c.patterns);
        return s;
    });
    row("commonest rhythm share per ch. (%)", [&](const auto& f) {
        std::string s;
        // Shares are stored as fractions and printed as percentages: 0.256 becomes "26".
        for (const auto& c : f.channels) s += (s.empty() ? "" : "/") + num(100 * c.commonestShare, 0);
        return s;
    });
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
    // Zero stands for a piece without a build, so a dash is printed instead of a rise of 0.0.
    row("build rise into climax (LU)", [&](const auto& f) { return f.buildRise != 0 ? num(f.buildRise) : std::string("-"); });
    row("effect kinds", [&](const auto& f) { return std::to_string(f.effectKinds.size()) + (f.pitchSlides ? " (slides)" : ""); });
    row("side/mid (dB)", [&](const auto& f) { return num(f.sideToMid); });
    row("L/R correlation", [&](const auto& f) { return num(f.correlation, 2); });
    row("clicks in the mix", [&](const auto& f) { return std::to_string(f.clicks); });
    row("clicks at note starts", [&](const auto& f) { return std::to_string(f.startClicks); });
    row("pitched instruments", [&](const auto& f) { return std::to_string(f.pitchedInstruments); });
    row("flux, note-weighted", [&](const auto& f) { return num(f.timbreFlux, 3); });
    row("flux of the lead", [&](const auto& f) { return num(f.leadFlux, 3); });
    row("chip loops (% of pitched)", [&](const auto& f) { return num(100 * f.chipLoopShare, 0); });
    row("distinct chords (>= 2 % of beats)", [&](const auto& f) { return std::to_string(f.chords); });
    row("chord changes per minute", [&](const auto& f) { return num(f.chordChangesPerMinute); });
    row("notes outside the key (%)", [&](const auto& f) { return num(100 * f.outsideKeyShare); });
    row("bars identical to earlier (%)", [&](const auto& f) { return num(100 * f.repeatedBarShare); });
    row("channel-bars copied (%)", [&](const auto& f) { return num(100 * f.copiedChannelBarShare); });
    row("patterns replayed (%)", [&](const auto& f) { return num(100 * f.replayedPatternShare); });
    row("8-bar blocks: largest step (dB)", [&](const auto& f) { return num(f.largestBlockStep); });
    row("8-bar blocks: median step (dB)", [&](const auto& f) { return num(f.medianBlockStep); });
    row("volume-slide fades at sections", [&](const auto& f) { return std::to_string(f.volumeFades); });
    row("lead notes that slide (%)", [&](const auto& f) { return num(100 * f.leadSlideShare); });
    row("above 12 kHz vs rest (dB)", [&](const auto& f) { return num(f.above12kVsRest); });
    // Two decimals keep small shares visible: 0.0004 prints as 0.04, where one decimal would show
    // 0.0.
    row("above 8 kHz (% of energy)", [&](const auto& f) { return num(100 * f.above8kShare, 2); });
    std::printf("\n");
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& p = pieces[i];
        std::printf("%s: effects:", p.name);
        // The brackets keep effect names apart even when a name contains spaces.
        for (const auto& e : all[i].effectKinds) std::printf(" [%s]", e.c_str());
        std::printf("\n");
        if (!all[i].clickSeconds.empty()) {
            std::printf("  clicks at (s):");
            for (double t : all[i].clickSeconds) std::printf(" %.3f", t);
            std::printf("\n");
        }
        for (const auto& why : all[i].startClickWhy) std::printf("  click at a note start: %s\n", why.c_str());
        std::printf("  chords:");
        for (const auto& c : all[i].chordNames) std::printf(" %s", c.c_str());
        std::printf("\n  8-bar blocks (LUFS):");
        for (double v : all[i].blockLoudness) std::printf(" %.1f", v);
        std::printf("\n");
        for (const auto& in : all[i].instruments) {
            // A plain note prints as {0}; a sample that sounds a major triad prints as {0,4,7}.
            std::string iv;
            for (int v : in.intervals) iv += (iv.empty() ? "" : ",") + std::to_string(v);
            std::printf("  %2d %-22s %s notes %4d at %3d  flux %.3f  loop %5d  holds {%s}%s\n", in.sample,
                        in.name.c_str(), in.pitched ? "pitched" : "drum   ", in.notes, in.medianNote, in.flux,
                        in.loopLength, iv.c_str(), in.lead ? "  lead" : "");
        }
        // The targets include balance figures that need the channels rendered alone, so without
        // them nothing is judged and the missed count stays 0. The continue skips the rest of this
        // piece's block, so output that does not depend on those renders belongs above it.
        if (!opt.channelsAlone) continue;
        for (const auto& m : lumi::music::missedTargets(all[i], p)) {
            std::printf("  misses: %s (%s)\n", m.text.c_str(), m.id.c_str());
            ++missed;
        }
    }
    // A miss has its own status, so a calling script can tell it from a piece without bytes (1) or
    // bad arguments (2).
    return missed ? 3 : 0;
}
