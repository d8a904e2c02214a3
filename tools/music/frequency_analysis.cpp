/*
 * Turns sound into spectra and boils them down to a few numbers. hannMagnitudes cuts a frame out
 * of a signal, weights it with a cached window and runs the FFT on it. The three measures build on
 * that: one compares neighbouring frames, one folds a single long frame onto twelve pitch classes,
 * and one adds up the power of many frames. Apart from the window table, which is kept per thread,
 * no state survives a call.
 */
#include "tools/music/frequency_analysis.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumi::music {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The table is rebuilt when the size changes, so the returned reference holds the old window only
// until the next call with another size on the same thread.
const std::vector<double>& hann(std::size_t size) {
    thread_local std::vector<double> w;
    if (w.size() != size) {
        w.resize(size);
        for (std::size_t i = 0; i < size; ++i) w[i] = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(size));
    }
    return w;
}
}  // namespace

void fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    if (n == 0 || (n & (n - 1)) != 0) throw std::invalid_argument("fft size must be a power of two");
    // Bit-reversal order: j counts with its bits mirrored, so for n = 8 index 1 pairs with 4 and 3
    // with 6. The test i < j swaps a pair once instead of swapping it back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Butterflies join transforms of len / 2 into transforms of len, which works in place because
    // the input is already in bit-reversed order.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double a = -2 * kPi / double(len);
        const std::complex<double> step(std::cos(a), std::sin(a));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1, 0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

std::vector<double> hannMagnitudes(const std::vector<float>& x, std::size_t from, std::size_t size) {
    const std::vector<double>& w = hann(size);
    std::vector<std::complex<double>> buf(size);
    for (std::size_t i = 0; i < size; ++i) buf[i] = from + i < x.size() ? double(x[from + i]) * w[i] : 0.0;
    fft(buf);
    std::vector<double> mag(size / 2 + 1);
    for (std::size_t k = 0; k < mag.size(); ++k) mag[k] = std::abs(buf[k]);
    return mag;
}

double spectralFlux(const std::vector<float>& mono, int rate, double seconds) {
    constexpr std::size_t kSize = 2048, kHop = 512;
    constexpr double kWithin = 0.01;   // 40 dB under the loudest bin
    constexpr double kSilent = 1e-5;   // a frame whose loudest bin is this small is silence
    const std::size_t span = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<double> prev;
    double sum = 0;
    int pairs = 0;
    for (std::size_t from = 0; from + kSize <= span; from += kHop) {
        std::vector<double> cur = hannMagnitudes(mono, from, kSize);
        if (!prev.empty()) {
            const double pmax = *std::max_element(prev.begin(), prev.end());
            const double cmax = *std::max_element(cur.begin(), cur.end());
            if (pmax > kSilent || cmax > kSilent) {
                double diff = 0, total = 0;
                for (std::size_t k = 0; k < cur.size(); ++k) {
                    // A bin is dropped when it is faint in both frames. One that is loud in either
                    // stays, so a partial that appears or dies still counts as movement.
                    if (cur[k] < kWithin * cmax && prev[k] < kWithin * pmax) continue;
                    diff += std::abs(cur[k] - prev[k]);
                    total += cur[k] + prev[k];
                }
                if (total > 0) {
                    sum += diff / total;
                    ++pairs;
                }
            }
        }
        prev = std::move(cur);
    }
    return pairs ? sum / pairs : 0.0;
}

std::array<double, 12> chroma(const std::vector<float>& mono, int rate) {
    constexpr std::size_t kSize = 32768;  // under 3 Hz per bin: a semitone apart even at 40 Hz
    const std::vector<double> mag = hannMagnitudes(mono, 0, kSize);
    std::array<double, 12> c{};
    for (std::size_t k = 1; k < mag.size(); ++k) {
        const double hz = double(k) * rate / double(kSize);
        if (hz < 40.0 || hz > 5000.0) continue;
        // 440 Hz gives 0 + 9 = 9, the class of A; 220 Hz gives -12 + 9 = -3, which the double
        // modulo below wraps to 9 as well.
        const long semis = std::lround(12.0 * std::log2(hz / 440.0)) + 9;  // from C
        c[static_cast<std::size_t>(((semis % 12) + 12) % 12)] += mag[k] * mag[k];
    }
    return c;
}

TopEnd topEnd(const std::vector<float>& lr, int rate) {
    constexpr std::size_t kSize = 4096;
    const std::size_t frames = lr.size() / 2;
    std::vector<double> power(kSize / 2 + 1, 0.0);
    std::vector<float> mono(kSize);
    for (int ch = 0; ch < 2; ++ch)
        for (std::size_t from = 0; from + kSize <= frames; from += kSize) {
            for (std::size_t i = 0; i < kSize; ++i) mono[i] = lr[2 * (from + i) + static_cast<std::size_t>(ch)];
            const std::vector<double> mag = hannMagnitudes(mono, 0, kSize);
            for (std::size_t k = 0; k < mag.size(); ++k) power[k] += mag[k] * mag[k];
        }
    double above12 = 0, below12 = 0, above8 = 0, all = 0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double hz = double(k) * rate / double(kSize);
        all += power[k];
        (hz > 12000.0 ? above12 : below12) += power[k];
        if (hz > 8000.0) above8 += power[k];
    }
    TopEnd t;
    // Both sides must hold energy, or the logarithm would be infinite; otherwise the -120 dB
    // default stands.
    if (below12 > 0 && above12 > 0) t.above12kVsRest = 10.0 * std::log10(above12 / below12);
    t.above8kShare = all > 0 ? above8 / all : 0.0;
    return t;
}

}  // namespace lumi::music
