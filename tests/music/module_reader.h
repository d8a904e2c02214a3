#pragma once
// A small independent reader of ProTracker files for the checks.
#include <cstdint>
#include <string>
#include <vector>

namespace lumi::musictest {

std::vector<std::uint8_t> readFile(const std::string& path);

struct ModSample {
    std::string name;
    int length = 0;  // bytes
    int finetune = 0;
    int volume = 0;
    int loopStart = 0;
    int loopLength = 0;  // bytes, 2 = no loop
};
struct ModCell {
    int period = 0;
    int sample = 0;
    int effect = 0;
    int param = 0;
};
struct ModFile {
    std::string title;
    ModSample samples[31];
    int songLength = 0;
    std::vector<int> order;
    int patternCount = 0;
    std::vector<std::vector<ModCell>> patterns;  // 64 rows x 4 channels each
    std::size_t sampleDataBytes = 0;
    std::string tag;
    const ModCell& cell(int pattern, int row, int ch) const {
        return patterns[static_cast<std::size_t>(pattern)][static_cast<std::size_t>(row * 4 + ch)];
    }
};
// Throws std::runtime_error when the bytes are not a 31-sample module.
ModFile parseMod(const std::vector<std::uint8_t>& bytes);

// Index 0..35 of a period in the C-1..B-3 table, -1 if it is not one of them.
int periodIndex(int period);

}  // namespace lumi::musictest
