#pragma once
// Finding a module's sound in what the program played. The program renders
// its modules through the audio layer with fixed settings, so the opening of
// a track rendered here with the same settings (openModule) appears in the
// captured output sample for sample, scaled only by the track's channel
// volume and the music volume. A match is a place in the capture where the
// capture equals gain x reference over a stretch past the 20 ms fade-in,
// with a residual that only rounding explains.
#include <cstddef>
#include <string>
#include <vector>

namespace lumi::e2e {

inline constexpr int kRate = 44100;

// Interleaved stereo float samples.
using Sound = std::vector<float>;

inline std::size_t frameCount(const Sound& s) { return s.size() / 2; }

// The first `seconds` of a module file rendered as the program renders it,
// at `rate` frames a second; empty when the file cannot be read or is no
// module.
Sound renderOpening(const std::string& path, double seconds, int rate = kRate);

// Root mean square over the frames [from, to) (both channels).
double rms(const Sound& s, std::size_t from, std::size_t to);
// The first frame at or after `from` whose sample magnitude exceeds
// `threshold` in either channel; frameCount(s) when there is none.
std::size_t firstSound(const Sound& s, std::size_t from, float threshold);

// capture[at + k] against gain x reference[refFrom + k] for k < frames: the
// least-squares gain and the residual energy relative to the capture's.
struct Fit {
  double gain = 0;
  double residual = 1;  // 0 for a perfect match, about 1 for unrelated sound
};
Fit fitAt(const Sound& capture, std::size_t at, const Sound& reference, std::size_t refFrom,
          std::size_t frames);

// Where the reference's opening begins in the capture: the frame p in
// [from, to] such that capture[p + k] matches reference[k] (k counted from
// `skip` on, past the fade-in, over `frames` frames) best. found is false
// when no place matches within `maxResidual`.
struct Placement {
  bool found = false;
  std::size_t frame = 0;
  Fit fit;
};
Placement findOpening(const Sound& capture, const Sound& reference, std::size_t from,
                      std::size_t to, double maxResidual = 1e-4, std::size_t skip = 1024,
                      std::size_t frames = 4096);

}  // namespace lumi::e2e
