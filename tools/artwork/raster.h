// Supersampled painting for the artwork generator: a float canvas with
// premultiplied alpha, signed-distance shapes, deterministic noise and the
// one light that every surface of the device is shaded by.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

// ---------------------------------------------------------------- maths ----

struct Vec2 {
    double x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 normalize(Vec3 a) {
    double l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0 / l) : Vec3{0, 0, 1};
}

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline constexpr double kPi = 3.14159265358979323846;
inline double radians(double deg) { return deg * kPi / 180.0; }

// ---------------------------------------------------------------- colour ---

struct Rgb {
    double r = 0, g = 0, b = 0;
};
inline Rgb operator*(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb mix(Rgb a, Rgb b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
inline Rgb rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
inline Rgb grey(double v) { return {v, v, v}; }

// A shaded sample: straight colour and its coverage (opacity).
struct Sample {
    Rgb c;
    double a = 0;
};

// ---------------------------------------------------------------- noise ----

inline std::uint32_t hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
inline std::uint32_t hash3(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    return hash32(static_cast<std::uint32_t>(x) * 0x9E3779B1U ^ hash32(static_cast<std::uint32_t>(y) + 0x632BE5ABU * seed) ^
                  seed * 0x85EBCA77U);
}
// Uniform in [0, 1).
inline double rand01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    return (hash3(x, y, seed) >> 8) * (1.0 / 16777216.0);
}
// Smooth value noise in [-1, 1].
inline double valueNoise(double x, double y, std::uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y);
    auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = rand01(ix, iy, seed), b = rand01(ix + 1, iy, seed);
    double c = rand01(ix, iy + 1, seed), d = rand01(ix + 1, iy + 1, seed);
    return 2.0 * mix(mix(a, b, tx), mix(c, d, tx), ty) - 1.0;
}
inline double fbm(double x, double y, int octaves, std::uint32_t seed) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x, y, seed + 101U * static_cast<std::uint32_t>(i));
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

// ---------------------------------------------------------------- shapes ---
// Signed distances in pixel units, negative inside.

inline double sdCircle(Vec2 p, Vec2 c, double r) { return length(p - c) - r; }
inline double sdRoundRect(Vec2 p, double x0, double y0, double x1, double y1, double r) {
    Vec2 c{(x0 + x1) / 2, (y0 + y1) / 2};
    Vec2 h{(x1 - x0) / 2 - r, (y1 - y0) / 2 - r};
    Vec2 q{std::fabs(p.x - c.x) - h.x, std::fabs(p.y - c.y) - h.y};
    Vec2 m{std::max(q.x, 0.0), std::max(q.y, 0.0)};
    return length(m) + std::min(std::max(q.x, q.y), 0.0) - r;
}
inline double sdSegment(Vec2 p, Vec2 a, Vec2 b, double r) {
    Vec2 pa = p - a, ba = b - a;
    double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - r;
}
// Convex or concave polygon (even-odd), vertices in order.
inline double sdPolygon(Vec2 p, const std::vector<Vec2>& v) {
    double d = dot(p - v[0], p - v[0]);
    double s = 1.0;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        Vec2 e = v[j] - v[i];
        Vec2 w = p - v[i];
        Vec2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// ---------------------------------------------------------------- light ----
// One light for everything, from the upper left and in front.

inline const Vec3 kLight = normalize({-1.0, -1.0, 1.45});
inline const Vec3 kHalf = normalize(kLight + Vec3{0, 0, 1});

// Diffuse term scaled so that a flat surface gets exactly 1.
inline double diffuse(Vec3 n) { return std::max(0.0, dot(n, kLight)) / kLight.z; }
inline double specular(Vec3 n, double shininess) {
    return std::pow(std::max(0.0, dot(n, kHalf)), shininess);
}
// The normal of a surface whose height rises by `slope` per pixel in direction dir.
inline Vec3 slopeNormal(Vec2 dir, double slope) { return normalize({-dir.x * slope, -dir.y * slope, 1.0}); }

// ---------------------------------------------------------------- canvas ---

// Premultiplied RGBA samples, `ss` x `ss` of them per output pixel.
class Canvas {
public:
    Canvas(int cols, int rows, int ss) : cols_(cols), rows_(rows), ss_(ss), w_(cols * ss), h_(rows * ss) {
        px_.assign(static_cast<std::size_t>(w_) * h_ * 4, 0.0f);
    }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    int ss() const { return ss_; }

    // Calls `shade` for every sample whose centre lies in the box (pixel
    // units) and composites the result over what is there.
    void paint(double x0, double y0, double x1, double y1, const std::function<Sample(Vec2)>& shade) {
        int sx0 = std::max(0, static_cast<int>(std::floor(x0 * ss_)));
        int sy0 = std::max(0, static_cast<int>(std::floor(y0 * ss_)));
        int sx1 = std::min(w_, static_cast<int>(std::ceil(x1 * ss_)));
        int sy1 = std::min(h_, static_cast<int>(std::ceil(y1 * ss_)));
        double inv = 1.0 / ss_;
        for (int sy = sy0; sy < sy1; ++sy) {
            for (int sx = sx0; sx < sx1; ++sx) {
                Vec2 p{(sx + 0.5) * inv, (sy + 0.5) * inv};
                Sample s = shade(p);
                if (s.a <= 0) continue;
                double a = std::min(1.0, s.a);
                float* d = &px_[(static_cast<std::size_t>(sy) * w_ + sx) * 4];
                double k = 1.0 - a;
                d[0] = static_cast<float>(s.c.r * a + d[0] * k);
                d[1] = static_cast<float>(s.c.g * a + d[1] * k);
                d[2] = static_cast<float>(s.c.b * a + d[2] * k);
                d[3] = static_cast<float>(a + d[3] * k);
            }
        }
    }
    void paintAll(const std::function<Sample(Vec2)>& shade) { paint(0, 0, cols_, rows_, shade); }

    // Multiplies the colour (not the coverage) of every sample in the box by
    // `factor(p)`: shadows and shading that darken what is already there.
    void modulate(double x0, double y0, double x1, double y1, const std::function<double(Vec2)>& factor) {
        int sx0 = std::max(0, static_cast<int>(std::floor(x0 * ss_)));
        int sy0 = std::max(0, static_cast<int>(std::floor(y0 * ss_)));
        int sx1 = std::min(w_, static_cast<int>(std::ceil(x1 * ss_)));
        int sy1 = std::min(h_, static_cast<int>(std::ceil(y1 * ss_)));
        double inv = 1.0 / ss_;
        for (int sy = sy0; sy < sy1; ++sy) {
            for (int sx = sx0; sx < sx1; ++sx) {
                Vec2 p{(sx + 0.5) * inv, (sy + 0.5) * inv};
                double f = factor(p);
                if (f == 1.0) continue;
                float* d = &px_[(static_cast<std::size_t>(sy) * w_ + sx) * 4];
                d[0] = static_cast<float>(d[0] * f);
                d[1] = static_cast<float>(d[1] * f);
                d[2] = static_cast<float>(d[2] * f);
            }
        }
    }

    // Box filter down to one value per pixel: premultiplied RGBA, 0 to 1.
    std::vector<double> resolve() const {
        std::vector<double> out(static_cast<std::size_t>(cols_) * rows_ * 4, 0.0);
        double inv = 1.0 / (ss_ * ss_);
        for (int y = 0; y < rows_; ++y) {
            for (int x = 0; x < cols_; ++x) {
                double acc[4] = {0, 0, 0, 0};
                for (int j = 0; j < ss_; ++j) {
                    const float* row = &px_[(static_cast<std::size_t>(y * ss_ + j) * w_ + x * ss_) * 4];
                    for (int i = 0; i < ss_; ++i)
                        for (int k = 0; k < 4; ++k) acc[k] += row[i * 4 + k];
                }
                double* o = &out[(static_cast<std::size_t>(y) * cols_ + x) * 4];
                for (int k = 0; k < 4; ++k) o[k] = acc[k] * inv;
            }
        }
        return out;
    }

private:
    int cols_, rows_, ss_, w_, h_;
    std::vector<float> px_;
};

// Coverage of a shape from its signed distance at one sample (the sample
// footprint is 1/ss pixel wide).
inline double coverage(double d, int ss) { return clamp01(0.5 - d * ss); }

// --------------------------------------------------------------- output ----

// 8-bit pixels ready for the PNG writer: RGB (3 per pixel) or straight RGBA (4).
struct Picture {
    int rows = 0, cols = 0, channels = 0;
    std::vector<std::uint8_t> bytes;
};

// Quantises a resolved canvas with a triangular dither against banding and
// grain; `opaque` drops alpha (RGB output), otherwise alpha is straightened.
Picture quantize(const std::vector<double>& px, int cols, int rows, bool opaque, std::uint32_t seed, double grain);

}  // namespace art
