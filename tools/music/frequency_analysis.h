#pragma once
// Spectra for the measuring program: a radix-2 FFT, the movement of a
// sound's spectrum from frame to frame, the pitch classes a sound holds and
// how a signal's energy divides above and below a frequency.
#include <array>
#include <complex>
#include <vector>

namespace lumi::music {

// In-place FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>>& x);

// Magnitude spectrum (size / 2 + 1 bins) of x[from, from + size) under a
// Hann window; frames past the end of x count as silence.
std::vector<double> hannMagnitudes(const std::vector<float>& x, std::size_t from, std::size_t size);

// How much a mono sound's spectrum moves: over x's first `seconds`, frames of
// 2048 under a Hann window every 512 frames; for each pair of neighbours
// sum|S_t - S_t-1| / sum(S_t + S_t-1) over the bins within 40 dB of either
// frame's loudest bin; the mean over the pairs. Pairs where both frames are
// silent are left out (past its end x is silent). 0 for silence.
double spectralFlux(const std::vector<float>& mono, int rate, double seconds = 0.5);

// Energy per pitch class (0 = C) of a mono sound, from one long Hann frame at
// its start, over 40 Hz to 5 kHz; A = 440 Hz.
std::array<double, 12> chroma(const std::vector<float>& mono, int rate);

struct TopEnd {
    double above12kVsRest = -120;  // dB: energy above 12 kHz against the energy below
    double above8kShare = 0;       // share of all energy above 8 kHz
};
// Of an interleaved stereo signal, both channels' energy summed.
TopEnd topEnd(const std::vector<float>& lr, int rate);

}  // namespace lumi::music
