// The looks that are exact patterns (arrows, knob dots, the clear click
// areas) and the drawn transport buttons.
#include "art.h"

namespace art {

namespace {

// Gives every pixel the same colour, taken from rgb as 0xRRGGBB, and its own opacity from alpha,
// which must hold rows * cols bytes, row after row. The colour is straight, not premultiplied, so
// it stays in pixels whose alpha is 0, whereas quantize leaves such pixels all zero.
Picture flatColour(int rows, int cols, unsigned rgb, const unsigned char* alpha) {
    Picture p;
    p.rows = rows;
    p.cols = cols;
    p.channels = 4;
    p.bytes.resize(static_cast<std::size_t>(rows) * cols * 4);
    for (int i = 0; i < rows * cols; ++i) {
        // The casts keep only the low 8 bits, so 0x12AB34 splits into 0x12, 0xAB and 0x34.
        p.bytes[i * 4 + 0] = static_cast<std::uint8_t>(rgb >> 16);
        p.bytes[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
        p.bytes[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
        p.bytes[i * 4 + 3] = alpha[i];
    }
    return p;
}

}  // namespace

Picture makeClearLook(int rows, int cols) {
    Picture p;
    p.rows = rows;
    p.cols = cols;
    p.channels = 4;
    p.bytes.assign(static_cast<std::size_t>(rows) * cols * 4, 0);
    return p;
}

// One mask serves both directions: the down arrow reads the up mask from its last row to its
// first, and columns keep their order.
Picture makeArrow(bool up, bool lit) {
    unsigned char alpha[kArrowRows][kArrowCols];
    for (int r = 0; r < kArrowRows; ++r)
        for (int c = 0; c < kArrowCols; ++c) alpha[r][c] = kArrowUpAlpha[up ? r : kArrowRows - 1 - r][c];
    return flatColour(kArrowRows, kArrowCols, lit ? kArrowLitColour : kArrowUnlitColour, &alpha[0][0]);
}

Picture makeKnobDot(bool muted) {
    return flatColour(kDotSize, kDotSize, muted ? kDotMutedColour : kDotColour, &kDotAlpha[0][0]);
}

// The index picks both the size in kButtonSpots and the symbol: 0 draws two triangles pointing
// left, 1 two bars, and any other value two triangles pointing right. It is not checked, so it
// must be a valid index of that table.
Picture makeTransportButton(int index, bool lit) {
    const ButtonSpot spot = kButtonSpots[index];
    const int ss = 8;
    Canvas canvas(spot.cols, spot.rows, ss);
    const double w = spot.cols, h = spot.rows;
    auto plate = [&](Vec2 p) { return sdRoundRect(p, 0.7, 0.7, w - 0.7, h - 0.7, 3.0); };

    // The plate: dark lacquer, a rounded edge that catches the light at the
    // top left, a faint sheen on its upper half.
    canvas.paintAll([&](Vec2 p) {
        double d = plate(p);
        Sample s;
        s.a = coverage(d, ss);
        if (s.a <= 0) return s;
        double sheen = 0.05 * (1.0 - smoothstep(0.0, h * 0.65, p.y));
        Rgb base{0.105 + sheen, 0.11 + sheen, 0.118 + sheen};
        double e = 1.3;
        Vec3 n{0, 0, 1};
        // Only the outer 1.3 pixels are bevelled; further in, the normal keeps facing the viewer.
        if (d > -e) {
            // Central differences of the distance give the outward direction. Dividing by the
            // length cancels the step size, and a zero gradient falls back to no direction instead
            // of dividing by zero.
            double ex = plate({p.x + 0.02, p.y}) - plate({p.x - 0.02, p.y});
            double ey = plate({p.x, p.y + 0.02}) - plate({p.x, p.y - 0.02});
            double gl = std::sqrt(ex * ex + ey * ey);
            Vec2 g = gl > 0 ? Vec2{ex / gl, ey / gl} : Vec2{0, 0};
            // t is 0 on the outline and 1 at 1.3 pixels inside, so the slope eases from -1.6 to 0
            // and meets the flat part without a crease. It is negative because the height falls
            // along the outward direction.
            double t = -d / e;
            n = slopeNormal(g, -1.6 * (1.0 - t));
        }
        // A flat surface has diffuse 1 and so lightness 1, while an edge turned fully away from
        // the light keeps 0.55.
        double lightness = 0.55 + 0.45 * diffuse(n);
        s.c = base * lightness + grey(0.35 * specular(n, 24));
        return s;
    });

    // The symbol, as a shape: two triangles or two bars, centred.
    const double cy = h / 2;
    std::vector<std::vector<Vec2>> polys;
    if (index == 1) {
        double bw = 2.6, gap = 2.2, bh = 7.0;
        // With w = 20 the bars span 6.3 to 8.9 and 11.1 to 13.7, symmetrical about 10.
        double x0 = w / 2 - gap / 2 - bw;
        polys.push_back({{x0, cy - bh / 2}, {x0 + bw, cy - bh / 2}, {x0 + bw, cy + bh / 2}, {x0, cy + bh / 2}});
        double x1 = w / 2 + gap / 2;
        polys.push_back({{x1, cy - bh / 2}, {x1 + bw, cy - bh / 2}, {x1 + bw, cy + bh / 2}, {x1, cy + bh / 2}});
    } else {
        double tw = 5.0, th = 7.0;
        // The triangles are 5 wide and share the line x = w / 2, so the pair spans 10 pixels.
        double x0 = w / 2 - tw;
        for (int k = 0; k < 2; ++k) {
            double a = x0 + k * tw, b = a + tw;
            if (index == 0)
                polys.push_back({{b, cy - th / 2}, {b, cy + th / 2}, {a, cy}});
            else
                polys.push_back({{a, cy - th / 2}, {b, cy}, {a, cy + th / 2}});
        }
    }
    // The smallest distance to a polygon is the distance to their union, negative inside either
    // one.
    auto symbol = [&](Vec2 p) {
        double d = 1e9;
        for (const auto& poly : polys) d = std::min(d, sdPolygon(p, poly));
        return d;
    };
    const Rgb ink = lit ? Rgb{0.42, 1.0, 0.40} : Rgb{0.09, 0.33, 0.12};
    const Rgb glow = lit ? Rgb{0.20, 0.85, 0.25} : Rgb{0.05, 0.16, 0.07};
    // A soft glow (lit) or faint bleed (unlit) around the symbol, kept on the plate.
    canvas.paintAll([&](Vec2 p) {
        Sample s;
        // A default Sample has coverage 0, which paint skips, so the glow ends 0.8 pixels inside
        // the plate's outline.
        if (plate(p) > -0.8) return s;
        double d = symbol(p);
        if (d <= 0) return s;
        s.c = glow;
        // The glow falls off as a Gaussian: one pixel out, it is about 0.24 when lit and 0.05 when
        // unlit.
        s.a = (lit ? 0.42 : 0.18) * std::exp(-d * d / (lit ? 1.8 : 0.8));
        return s;
    });
    canvas.paintAll([&](Vec2 p) {
        Sample s;
        double d = symbol(p);
        s.a = coverage(d, ss);
        if (s.a <= 0) return s;
        // Lit segments are brightest in the middle; unlit ones have a dull top sheen.
        double core = lit ? 0.18 * (1.0 - smoothstep(0.0, 1.6, -d)) : 0.0;
        double top = 0.10 * (1.0 - smoothstep(cy - 3.5, cy + 3.5, p.y));
        // On its outline the lit ink loses 0.18 * 0.3, about 5 percent, fading to nothing 1.6
        // pixels deep. The top term brightens both states.
        s.c = ink * (1.0 - core * 0.3 + top) + grey(lit ? 0.0 : 0.01);
        return s;
    });
    // Each index and state has its own dither seed, such as 903 for index 1 lit. Alpha is kept, so
    // the rounded corners stay transparent.
    return quantize(canvas.resolve(), spot.cols, spot.rows, false, 900U + static_cast<unsigned>(index) * 2U + lit,
                    0.0);
}

}  // namespace art
