#include "raster.h"

namespace art {

Picture quantize(const std::vector<double>& px, int cols, int rows, bool opaque, std::uint32_t seed, double grain) {
    Picture out;
    out.rows = rows;
    out.cols = cols;
    out.channels = opaque ? 3 : 4;
    out.bytes.assign(static_cast<std::size_t>(rows) * cols * out.channels, 0);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const double* p = &px[(static_cast<std::size_t>(y) * cols + x) * 4];
            std::uint8_t* o = &out.bytes[(static_cast<std::size_t>(y) * cols + x) * out.channels];
            double a = p[3];
            if (!opaque) {
                int a8 = static_cast<int>(std::lround(clamp01(a) * 255.0));
                o[3] = static_cast<std::uint8_t>(a8);
                if (a8 == 0) continue;  // fully transparent pixels stay all zero
            }
            double inv = opaque ? 1.0 : 1.0 / a;
            // One grain value for all three channels (a luminance grain), and
            // a triangular dither per channel that breaks up gradient bands.
            double g = grain * (rand01(x, y, seed) + rand01(x, y, seed + 17U) - 1.0);
            for (int k = 0; k < 3; ++k) {
                double dither = rand01(x, y, seed + 31U + 7U * static_cast<std::uint32_t>(k)) +
                                rand01(x, y, seed + 59U + 7U * static_cast<std::uint32_t>(k)) - 1.0;
                double v = p[k] * inv * 255.0 + g + dither;
                long q = std::lround(v);
                o[k] = static_cast<std::uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
            }
        }
    }
    return out;
}

}  // namespace art
