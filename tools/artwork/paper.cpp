// The sheet of paper that carries the texts: warm, faintly fibrous, lighter
// at the top, with a torn right edge that thins out into loose fibres.
#include "art.h"

namespace art {

namespace {

constexpr int kSS = 4;

// Column of the torn edge in a row: a long wander, a shorter wobble and a
// fine rag. It stays between about 262 and 276.
double tornEdge(double y) {
    return 269.0 + 5.0 * fbm(y / 24.0, 3.7, 3, 601) + 2.0 * valueNoise(y / 4.5, 9.1, 603) +
           0.7 * valueNoise(y / 1.2, 1.7, 605);
}

}  // namespace

Picture makePanel() {
    Canvas c(kPanelCols, kFrameRows, kSS);
    // The contact shadow of the edge on whatever lies under the sheet.
    c.paint(240, 0, kPanelCols, kFrameRows, [](Vec2 p) {
        Sample s;
        double beyond = p.x - tornEdge(p.y);
        if (beyond < -1.0) return s;
        s.c = Rgb{0.09, 0.08, 0.06};
        s.a = 0.20 * (1.0 - smoothstep(-0.5, 4.5, beyond));
        return s;
    });
    c.paintAll([](Vec2 p) {
        Sample s;
        double edge = tornEdge(p.y);
        double beyond = p.x - edge;
        // Paper colour: fibres at several scales, long strands along the
        // sheet, a gentle light from above.
        double fibre = 0.011 * fbm(p.x * 0.32, p.y * 0.32, 4, 611) + 0.007 * valueNoise(p.x * 1.4, p.y * 1.4, 613) +
                       0.006 * valueNoise(p.x * 0.12, p.y * 1.05, 617) + 0.004 * valueNoise(p.x * 1.1, p.y * 0.09, 619);
        double light = 1.012 - 0.045 * (p.y / kFrameRows);
        // Clouds in the pulp, as in any real sheet.
        double cloud = 0.012 * fbm(p.x / 26.0, p.y / 26.0, 3, 623);
        Rgb paper = Rgb{0.936, 0.914, 0.858} * (light + fibre + cloud);
        // The torn rim is thinner and whiter, and breaks up into fibres.
        double rimWidth = 2.2 + 1.6 * (0.5 + 0.5 * valueNoise(p.y / 3.0, 5.5, 625));
        double rim = smoothstep(-rimWidth, -rimWidth + 1.2, beyond);
        paper = mix(paper, Rgb{0.985, 0.978, 0.958}, 0.85 * rim);
        double strands = 0.5 + 0.5 * valueNoise(p.x * 0.7, p.y * 2.8, 621);
        double a;
        if (beyond < -2.5)
            a = 1.0;
        else if (beyond < 0)
            a = 1.0 - 0.22 * smoothstep(-2.5, 0.0, beyond) * (1.0 - strands * 0.6);
        else
            a = 0.78 * std::pow(strands, 2.2) * (1.0 - smoothstep(0.0, 3.2, beyond));
        s.c = paper;
        s.a = a;
        return s;
    });
    return quantize(c.resolve(), kPanelCols, kFrameRows, false, 6101U, 1.2);
}

}  // namespace art
