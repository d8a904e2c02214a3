/*
 * Renders the start of a module through libopenmpt and measures how well captured sound agrees
 * with it. Sound holds interleaved stereo, so frame f sits at samples 2f and 2f + 1, and positions
 * are passed in frames. findOpening slides the reference along the capture and scores each place
 * with fitAt, while rms and firstSound look at one sound alone.
 */
#include "tests/e2e/sound_match.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>

#include "audio/backend/module_mixer.h"

namespace lumi::e2e {

Sound renderOpening(const std::string& path, double seconds, int rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<openmpt::module> module = audio::openModule(bytes.data(), bytes.size());
  Sound out;
  if (!module) return out;
  const auto total = static_cast<std::size_t>(seconds * rate);
  // The same pieces the mixer asks for.
  const std::size_t piece = audio::ModuleMixer::kChunkFrames;
  out.resize(total * 2, 0.0f);
  for (std::size_t done = 0; done < total;) {
    const std::size_t n = std::min(piece, total - done);
    const std::size_t got = module->read_interleaved_stereo(rate, n, out.data() + done * 2);
    // A short read means the module has ended; the rest of out keeps its zeros, so the length
    // stays seconds * rate frames.
    if (got < n) break;
    done += n;
  }
  return out;
}

double rms(const Sound& s, std::size_t from, std::size_t to) {
  to = std::min(to, frameCount(s));
  if (to <= from) return 0.0;
  double sum = 0;
  for (std::size_t i = from * 2; i < to * 2; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double((to - from) * 2));
}

// Either channel above the threshold counts; frameCount(s) means none was found.
std::size_t firstSound(const Sound& s, std::size_t from, float threshold) {
  for (std::size_t f = from; f < frameCount(s); ++f) {
    if (std::fabs(s[2 * f]) > threshold || std::fabs(s[2 * f + 1]) > threshold) return f;
  }
  return frameCount(s);
}

Fit fitAt(const Sound& capture, std::size_t at, const Sound& reference, std::size_t refFrom,
          std::size_t frames) {
  Fit fit;
  if (at + frames > frameCount(capture) || refFrom + frames > frameCount(reference)) return fit;
  const float* c = capture.data() + at * 2;
  const float* r = reference.data() + refFrom * 2;
  double cr = 0, rr = 0, cc = 0;
  for (std::size_t i = 0; i < frames * 2; ++i) {
    cr += double(c[i]) * r[i];
    rr += double(r[i]) * r[i];
    cc += double(c[i]) * c[i];
  }
  if (rr <= 0 || cc <= 0) return fit;
  // Least-squares gain: a capture of exactly 0.8 r has cr = 0.8 rr and cc = 0.64 rr, giving gain
  // 0.8 and residual 0. The max below absorbs rounding that would dip under zero.
  fit.gain = cr / rr;
  // |c - g r|^2 = cc - 2 g cr + g^2 rr = cc - cr^2 / rr
  fit.residual = std::max(0.0, cc - cr * cr / rr) / cc;
  return fit;
}

Placement findOpening(const Sound& capture, const Sound& reference, std::size_t from,
                      std::size_t to, double maxResidual, std::size_t skip, std::size_t frames) {
  Placement best;
  // Above the 0 to 1 a computed residual can take, so the first full fit replaces it.
  best.fit.residual = 2;
  const std::size_t quick = std::min<std::size_t>(256, frames);
  for (std::size_t p = from; p <= to && p + skip + frames <= frameCount(capture); ++p) {
    // A short stretch first: almost every wrong place fails it.
    const Fit q = fitAt(capture, p + skip, reference, skip, quick);
    if (q.residual > 0.05) continue;
    const Fit f = fitAt(capture, p + skip, reference, skip, frames);
    // Strictly less, so the earliest of equal places wins.
    if (f.residual < best.fit.residual) {
      best.frame = p;
      best.fit = f;
    }
  }
  best.found = best.fit.residual <= maxResidual;
  return best;
}

}  // namespace lumi::e2e
