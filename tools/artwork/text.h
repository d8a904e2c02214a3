// Printed labels: FreeType renders a line of text into a coverage mask that
// the painter lays onto a canvas like ink.
#pragma once

#include <string>
#include <vector>

#include "raster.h"

namespace art {

struct TextMask {
    int ss = 1;          // mask samples per pixel
    int width = 0;       // in samples
    int height = 0;      // in samples
    double left = 0;     // pixel position of the mask's left edge
    double top = 0;      // pixel position of the mask's top edge
    std::vector<double> cover;  // width x height, 0 to 1

    // Coverage at a pixel-space point (nearest sample), 0 outside.
    double at(Vec2 p) const {
        int sx = static_cast<int>(std::floor((p.x - left) * ss));
        int sy = static_cast<int>(std::floor((p.y - top) * ss));
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) return 0;
        return cover[static_cast<std::size_t>(sy) * width + sx];
    }
};

class Typesetter {
public:
    explicit Typesetter(const std::string& fontPath);
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;
    bool ok() const { return ok_; }

    // One line of text of the given pixel size whose baseline starts at
    // (x, baseline), or is centred on x when `centred`. `tracking` adds
    // space between letters. The glyphs are rendered `ss` times larger
    // without hinting, to be averaged down with the rest of the canvas.
    TextMask render(const std::string& text, double size, double x, double baseline, bool centred, double tracking,
                    int ss);
    // Width of the line in pixels.
    double measure(const std::string& text, double size, double tracking);

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
    bool ok_ = false;
};

}  // namespace art
