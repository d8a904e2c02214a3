// The device front: a brushed aluminium faceplate with a perforated grille,
// the volume knob and its printed scale, a chrome trim strip held by two
// cross-head screws, the name badge, the page slider, the dark transport
// strip with its button pockets and a lamp, and the small list knob.
#include <functional>

#include "art.h"
#include "text.h"

namespace art {

namespace {

constexpr int kSS = 4;
using Sdf = std::function<double(Vec2)>;

// Outward unit gradient of a distance function.
Vec2 gradientOf(const Sdf& sd, Vec2 p) {
    const double e = 0.03;
    double gx = sd({p.x + e, p.y}) - sd({p.x - e, p.y});
    double gy = sd({p.x, p.y + e}) - sd({p.x, p.y - e});
    double l = std::sqrt(gx * gx + gy * gy);
    return l > 0 ? Vec2{gx / l, gy / l} : Vec2{0, 0};
}

// Normal of a raised edge (positive slope) or of a surface that falls away
// into an opening (negative slope), `width` pixels wide along the shape's edge.
// `into` is the distance from the edge into the band (0 to width).
Vec3 edgeNormal(const Sdf& sd, Vec2 p, double into, double width, double slope) {
    if (into < 0 || into > width) return {0, 0, 1};
    double t = into / width;
    double k = slope * (1.0 - t) * (1.0 - t * 0.3);
    return slopeNormal(gradientOf(sd, p), -k);
}

// --------------------------------------------------------------- materials --

const Rgb kAluminium = rgb8(184, 187, 190);

double brushStreak(Vec2 p, std::uint32_t seed) {
    return 0.50 * valueNoise(p.x / 60.0, p.y * 0.85, seed) + 0.32 * valueNoise(p.x / 9.0, p.y * 1.7, seed + 1) +
           0.18 * valueNoise(p.x / 2.2, p.y * 3.3, seed + 2);
}

// Brushed aluminium of the faceplate, before lighting.
Rgb faceplate(Vec2 p) {
    double streak = brushStreak(p, 11);
    double mottle = fbm(p.x / 80.0, p.y / 80.0, 3, 23);
    double fall = 1.045 - 0.075 * (0.62 * p.y / kFrameRows + 0.38 * p.x / kFrameCols);
    // Brushed metal spreads the light across its grain: a soft upright band
    // of sheen where the light's reflection falls.
    double band = 0.045 * std::exp(-std::pow((p.x - 150.0) / 90.0, 2.0));
    double k = fall * (1.0 + 0.05 * streak + 0.02 * mottle + band);
    return Rgb{kAluminium.r * k * 0.985, kAluminium.g * k * 0.995, kAluminium.b * k * 1.01};
}

// Metal lit by the one light: `base` is the colour a flat surface shows.
Rgb litMetal(Rgb base, Vec3 n, double ambient, double gloss, double shininess) {
    double l = ambient + (1.0 - ambient) * diffuse(n);
    return base * l + grey(gloss * specular(n, shininess));
}

// Chrome: a reflection of a bright sky above and a dark room below, by the normal.
Rgb chrome(Vec3 n) {
    double up = -n.y * 0.8 - n.x * 0.35;
    double v = mix(0.30, 0.96, smoothstep(-0.18, 0.22, up));
    v -= 0.18 * std::exp(-std::pow((up - 0.02) / 0.05, 2.0));  // the horizon line
    v += 0.6 * specular(n, 60);
    return Rgb{v * 0.97, v * 0.985, v * 1.0};
}

// ---------------------------------------------------------------- helpers ---

// Darkens what lies under the shadow of a raised shape (light from the upper left).
void dropShadow(Canvas& c, const Sdf& shape, double x0, double y0, double x1, double y1, double offset, double blur,
                double strength) {
    c.modulate(x0, y0, x1, y1, [&](Vec2 p) {
        double d = shape({p.x - offset, p.y - offset});
        double s = 1.0 - smoothstep(-blur, blur, d);
        return 1.0 - strength * s;
    });
}

// Darkens the floor of an opening where its rim hides the light.
void innerShadow(Canvas& c, const Sdf& opening, double x0, double y0, double x1, double y1, double offset,
                 double blur, double strength) {
    c.modulate(x0, y0, x1, y1, [&](Vec2 p) {
        if (opening(p) > 0) return 1.0;
        double d = opening({p.x - offset, p.y - offset});
        return 1.0 - strength * smoothstep(-blur, blur, d);
    });
}

// The faceplate falling into an opening along its rim: dark where the rim
// faces away from the light, bright where it faces it.
void openingRim(Canvas& c, const Sdf& opening, double x0, double y0, double x1, double y1, double width,
                double slope) {
    c.paint(x0, y0, x1, y1, [&](Vec2 p) {
        Sample s;
        double d = opening(p);
        if (d < -0.5 || d > width) return s;
        Vec3 n = slopeNormal(gradientOf(opening, p), slope * (1.0 - clamp01(d / width)));
        s.c = litMetal(faceplate(p), n, 0.35, 0.25, 20);
        s.a = coverage(-d, kSS);
        return s;
    });
}

// How much of the light the rim of an opening hides at p (0 to 1).
double innerShadowAt(const Sdf& opening, Vec2 p, double offset = 1.2, double blur = 1.0) {
    return smoothstep(-blur, blur, opening({p.x - offset, p.y - offset}));
}

void printMask(Canvas& c, const TextMask& m, Rgb ink, double opacity) {
    c.paint(m.left, m.top, m.left + static_cast<double>(m.width) / m.ss, m.top + static_cast<double>(m.height) / m.ss,
            [&](Vec2 p) {
                Sample s;
                s.a = m.at(p) * opacity;
                s.c = ink;
                return s;
            });
}

// A knob: soft shadow, knurled skirt, polished chamfer, spun-metal top.
struct KnobStyle {
    double radius;      // outer radius of the skirt
    double skirt;       // width of the knurled skirt
    double chamfer;     // width of the polished chamfer
    int ridges;         // knurl ridges around
    double shadow;      // shadow offset
};

void paintKnob(Canvas& c, Vec2 centre, const KnobStyle& k, std::uint32_t seed) {
    const double R = k.radius;
    const double box = R + k.shadow + 5;
    Sdf disc = [&](Vec2 p) { return sdCircle(p, centre, R); };
    dropShadow(c, disc, centre.x - box, centre.y - box, centre.x + box, centre.y + box, k.shadow, k.shadow * 1.2,
               0.55);
    dropShadow(c, disc, centre.x - box, centre.y - box, centre.x + box, centre.y + box, 0.6, 0.9, 0.35);
    const double rFace = R - k.skirt - k.chamfer;
    const double rChamfer = R - k.skirt;
    const double thetaL = std::atan2(-1.0, -1.0);
    c.paint(centre.x - R - 1, centre.y - R - 1, centre.x + R + 1, centre.y + R + 1, [&](Vec2 p) {
        Sample s;
        Vec2 q = p - centre;
        double r = length(q);
        s.a = coverage(r - R, kSS);
        if (s.a <= 0) return s;
        Vec2 radial = r > 0 ? q * (1.0 / r) : Vec2{0, 0};
        Vec2 tangent{-radial.y, radial.x};
        double theta = std::atan2(q.y, q.x);
        if (r > rChamfer) {
            // Knurled skirt: falls away outward, ridged around.
            double ridge = std::sin(theta * k.ridges);
            double t = (r - rChamfer) / k.skirt;
            Vec3 n = normalize(Vec3{radial.x * (0.9 + 0.9 * t) + tangent.x * 0.85 * ridge,
                                    radial.y * (0.9 + 0.9 * t) + tangent.y * 0.85 * ridge, 1.0});
            double groove = 0.82 + 0.18 * std::cos(theta * k.ridges);
            Rgb base = kAluminium * (0.80 * groove);
            s.c = litMetal(base, n, 0.22, 0.45, 16);
        } else if (r > rFace) {
            // Polished chamfer between the skirt and the top.
            double t = (r - rFace) / k.chamfer;
            Vec3 n = normalize(Vec3{radial.x * (0.5 + 0.7 * t), radial.y * (0.5 + 0.7 * t), 1.0});
            s.c = litMetal(kAluminium * 1.02, n, 0.25, 0.9, 30);
        } else {
            // Spun top: fine concentric turning marks and the bright bow-tie
            // that spun metal shows along the direction of the light.
            double turn = 0.035 * valueNoise(r * 4.5, 0.5, seed) + 0.025 * valueNoise(r * 13.0, 3.5, seed + 1) +
                          0.012 * valueNoise(r * 31.0, 7.5, seed + 2);
            double bow = std::pow(std::fabs(std::cos(theta - thetaL)), 10.0);
            double tilt = 1.03 - 0.06 * (q.x + q.y) / (2 * R);
            double v = 0.80 * tilt * (1.0 + turn) + 0.16 * bow * (0.6 + 0.4 * (r / rFace));
            s.c = Rgb{v * 0.985, v * 0.99, v * 1.0};
            // the turning centre
            s.c = s.c * (1.0 - 0.10 * std::exp(-r * r / 0.8));
        }
        return s;
    });
}

// A cross-head screw sunk in a countersink.
void paintScrew(Canvas& c, Vec2 centre, double angleDeg, std::uint32_t seed) {
    const double rSink = 12.2, rHead = 10.0;
    Sdf sink = [&](Vec2 p) { return sdCircle(p, centre, rSink); };
    // Countersink: a conical recess in the faceplate.
    c.paint(centre.x - rSink - 1, centre.y - rSink - 1, centre.x + rSink + 1, centre.y + rSink + 1, [&](Vec2 p) {
        Sample s;
        Vec2 q = p - centre;
        double r = length(q);
        s.a = coverage(r - rSink, kSS);
        if (s.a <= 0) return s;
        Vec2 radial = r > 0 ? q * (1.0 / r) : Vec2{0, 0};
        Vec3 n = normalize(Vec3{-radial.x * 0.9, -radial.y * 0.9, 1.0});
        s.c = litMetal(faceplate(p) * 0.82, n, 0.3, 0.2, 20);
        return s;
    });
    Sdf head = [&](Vec2 p) { return sdCircle(p, centre, rHead); };
    dropShadow(c, head, centre.x - rSink, centre.y - rSink, centre.x + rSink + 1, centre.y + rSink + 1, 1.2, 1.2,
               0.55);
    const double a = radians(angleDeg);
    const Vec2 u{std::cos(a), std::sin(a)}, v{-std::sin(a), std::cos(a)};
    const double arm = 6.0, halfWidth = 1.25;
    Sdf cross = [&](Vec2 p) {
        // Two slots that taper toward their ends, and the cone where they cross.
        double along = std::min(std::fabs(dot(p - centre, u)), arm);
        double acrossU = std::fabs(dot(p - centre, v)) - halfWidth * (1.0 - 0.25 * along / arm);
        double slotU = std::max(acrossU, std::fabs(dot(p - centre, u)) - arm);
        double alongV = std::min(std::fabs(dot(p - centre, v)), arm);
        double acrossV = std::fabs(dot(p - centre, u)) - halfWidth * (1.0 - 0.25 * alongV / arm);
        double slotV = std::max(acrossV, std::fabs(dot(p - centre, v)) - arm);
        return std::min({slotU, slotV, length(p - centre) - 2.3});
    };
    c.paint(centre.x - rHead - 1, centre.y - rHead - 1, centre.x + rHead + 1, centre.y + rHead + 1, [&](Vec2 p) {
        Sample s;
        Vec2 q = p - centre;
        double r = length(q);
        s.a = coverage(r - rHead, kSS);
        if (s.a <= 0) return s;
        // Domed head.
        const double dome = 15.0;
        double z = std::sqrt(std::max(0.0, dome * dome - r * r));
        Vec3 n = normalize(Vec3{q.x, q.y, z});
        double grain = 0.03 * valueNoise(r * 6.0, 0.0, seed) + 0.02 * valueNoise(p.x * 1.3, p.y * 1.3, seed + 5);
        Rgb steel = Rgb{0.60, 0.615, 0.635} * (1.0 + grain);
        // A rounded rim at the edge of the head.
        if (r > rHead - 1.2) {
            double t = (r - (rHead - 1.2)) / 1.2;
            Vec2 radial = r > 0 ? q * (1.0 / r) : Vec2{0, 0};
            n = normalize(Vec3{n.x + radial.x * 1.4 * t, n.y + radial.y * 1.4 * t, n.z});
        }
        s.c = litMetal(steel, n, 0.3, 0.75, 28);
        // The slots: deep and dark, the wall that faces the light lit.
        double d = cross(p);
        if (d < 0.5) {
            double inSlot = coverage(d, kSS);
            double shadowed = smoothstep(-0.35, 0.35, cross({p.x - 0.9, p.y - 0.9}));
            Rgb wall = steel * 0.62;
            Rgb deep = Rgb{0.07, 0.07, 0.075};
            Rgb slot = mix(wall, deep, 0.35 + 0.65 * shadowed);
            s.c = mix(s.c, slot, inSlot);
            // A bright lip on the lower right edge of each slot.
            double lip = std::exp(-std::pow((d - 0.35) / 0.3, 2.0)) *
                         clamp01(dot(gradientOf(cross, p), Vec2{0.7071, 0.7071}));
            s.c = s.c + grey(0.22 * lip);
        }
        return s;
    });
}

// The perforated speaker grille.
void paintGrille(Canvas& c) {
    const double x0 = 12, y0 = 12, x1 = 318, y1 = 163, rad = 7;
    Sdf opening = [&](Vec2 p) { return sdRoundRect(p, x0, y0, x1, y1, rad); };
    const double pitch = 4.5, rowStep = pitch * 0.8660254, holeR = 1.45;
    const double ox = x0 + 7.0, oy = y0 + 6.8;
    c.paint(x0 - 1, y0 - 1, x1 + 1, y1 + 1, [&](Vec2 p) {
        Sample s;
        double dOpen = opening(p);
        s.a = coverage(dOpen, kSS);
        if (s.a <= 0) return s;
        // The sheet: dark satin steel with a broad sheen from the light.
        double diag = ((p.x - x0) / (x1 - x0) * 0.55 + (p.y - y0) / (y1 - y0) * 0.45);
        double sheen = 0.20 * (1.0 - smoothstep(0.0, 0.85, diag)) - 0.08 * smoothstep(0.6, 1.0, diag);
        double grain = 0.035 * fbm(p.x * 0.9, p.y * 0.9, 2, 71) + 0.02 * valueNoise(p.x / 40.0, p.y * 0.7, 73);
        Rgb sheet = Rgb{0.255, 0.262, 0.275} * (1.0 + grain + sheen);
        // Nearest hole of the staggered grid.
        int j = static_cast<int>(std::lround((p.y - oy) / rowStep));
        double best = 1e9;
        Vec2 bestC{};
        for (int jj = j - 1; jj <= j + 1; ++jj) {
            double xoff = (jj & 1) ? pitch * 0.5 : 0.0;
            int i = static_cast<int>(std::lround((p.x - ox - xoff) / pitch));
            for (int ii = i - 1; ii <= i + 1; ++ii) {
                Vec2 hc{ox + xoff + ii * pitch, oy + jj * rowStep};
                if (opening(hc) > -5.2 || jj < 0) continue;
                double d = length(p - hc) - holeR;
                if (d < best) {
                    best = d;
                    bestC = hc;
                }
            }
        }
        s.c = sheet;
        if (best < 0.5) {
            double inHole = coverage(best, kSS);
            Vec2 q = p - bestC;
            double toward = dot(q, Vec2{0.7071, 0.7071}) / holeR;
            // The cloth behind, in the shadow of the sheet at the upper left;
            // the hole's lower right wall catches the light.
            double weave = 0.25 * valueNoise(p.x * 2.2, p.y * 2.2, 77);
            Rgb cloth = Rgb{0.05, 0.048, 0.05} * (1.0 + weave);
            double wall = smoothstep(0.15, 0.95, toward) * smoothstep(-0.7, 0.0, best);
            Rgb hole = mix(cloth, sheet * 1.25, 0.55 * wall);
            s.c = mix(s.c, hole, inHole);
        }
        return s;
    });
    innerShadow(c, opening, x0, y0, x1, y1, 2.6, 1.6, 0.55);
    openingRim(c, opening, x0 - 3, y0 - 3, x1 + 3, y1 + 3, 2.2, 1.1);
}

}  // namespace

Picture makeBackground(Typesetter& labels, Typesetter& badge) {
    Canvas c(kFrameCols, kFrameRows, kSS);
    const Rgb ink = rgb8(40, 42, 45);

    // Faceplate, with a rounded, bevelled outer edge.
    Sdf outline = [](Vec2 p) { return sdRoundRect(p, 0, 0, kFrameCols, kFrameRows, 6); };
    c.paintAll([&](Vec2 p) {
        Sample s;
        s.a = 1.0;
        double d = outline(p);
        Rgb plate = faceplate(p);
        Vec3 n = edgeNormal(outline, p, -d, 3.0, 1.3);
        Rgb lit = litMetal(plate, n, 0.35, 0.2, 18);
        double inside = coverage(d, kSS);
        s.c = mix(Rgb{0.05, 0.05, 0.055}, lit, inside);
        return s;
    });

    paintGrille(c);

    // ---- the volume knob and its scale (centre of the dot's circle) ----
    const Vec2 knob{363.0, 86.0};
    c.paint(knob.x - 34, knob.y - 34, knob.x + 34, knob.y + 34, [&](Vec2 p) {
        Sample s;
        s.c = ink;
        double d = 1e9;
        for (int v = 0; v <= 100; v += 5) {
            double a = radians(225.0 - 270.0 * v / 100.0);
            Vec2 u{std::cos(a), -std::sin(a)};
            bool major = v % 10 == 0;
            double r0 = major ? 26.3 : 27.3, r1 = major ? 31.0 : 29.6;
            d = std::min(d, sdSegment(p, knob + u * r0, knob + u * r1, major ? 0.55 : 0.4));
        }
        s.a = coverage(d, kSS);
        return s;
    });
    for (int v = 0; v <= 10; v += 2) {
        double a = radians(225.0 - 27.0 * v);
        Vec2 at = knob + Vec2{std::cos(a), -std::sin(a)} * 37.0;
        printMask(c, labels.render(std::to_string(v), 6.6, at.x, at.y + 2.4, true, 0.0, kSS), ink, 0.92);
    }
    printMask(c, labels.render("VOLUME", 6.6, knob.x, 124.5, true, 0.9, kSS), ink, 0.92);
    paintKnob(c, knob, {23.0, 3.6, 1.1, 56, 2.6}, 301);
    // The model's name under the knob, between two hairlines.
    printMask(c, labels.render("MUSICDISK MD-7", 6.0, knob.x, 155.0, true, 1.0, kSS), ink, 0.75);
    c.paint(knob.x - 40, 145, knob.x + 40, 162, [&](Vec2 p) {
        Sample s;
        double d = std::min(sdSegment(p, {knob.x - 34, 147.5}, {knob.x + 34, 147.5}, 0.3),
                            sdSegment(p, {knob.x - 34, 159.5}, {knob.x + 34, 159.5}, 0.3));
        s.a = coverage(d, kSS) * 0.55;
        s.c = ink;
        return s;
    });

    // ---- the chrome trim strip between the screws, and the name badge ----
    const Vec2 leftScrew{23.0, 187.0}, rightScrew{397.0, 187.0};
    Sdf trim = [&](Vec2 p) { return sdSegment(p, leftScrew, rightScrew, 2.6); };
    dropShadow(c, trim, 10, 180, 411, 196, 1.3, 1.2, 0.45);
    c.paint(10, 182, 411, 192, [&](Vec2 p) {
        Sample s;
        double d = trim(p);
        s.a = coverage(d, kSS);
        if (s.a <= 0) return s;
        double v = clamp01((p.y - (187.0 - 2.6)) / 5.2) * 2.0 - 1.0;
        Vec3 n = normalize(Vec3{0.0, v * 0.95, std::sqrt(std::max(0.05, 1.0 - v * v))});
        s.c = chrome(n) * (1.0 + 0.02 * brushStreak(p, 91));
        return s;
    });

    const double bx0 = 44, by0 = 175, bx1 = 130, by1 = 199;
    Sdf plate = [&](Vec2 p) { return sdRoundRect(p, bx0, by0, bx1, by1, 3.5); };
    dropShadow(c, plate, bx0 - 2, by0 - 2, bx1 + 5, by1 + 5, 1.6, 1.6, 0.55);
    TextMask name = badge.render("Lumivorten", 13.2, (bx0 + bx1) / 2, 191.6, true, 0.45, kSS);
    c.paint(bx0 - 1, by0 - 1, bx1 + 1, by1 + 1, [&](Vec2 p) {
        Sample s;
        double d = plate(p);
        s.a = coverage(d, kSS);
        if (s.a <= 0) return s;
        const double rim = 2.0;
        if (d > -rim) {
            // Chrome frame.
            double t = -d / rim;
            Vec2 g = gradientOf(plate, p);
            double k = 2.2 * (1.0 - t) - 1.2 * t;
            s.c = chrome(slopeNormal(g, -k));
            return s;
        }
        // Black enamel with a gloss on its upper half, the letters raised in chrome.
        double gloss = 0.09 * (1.0 - smoothstep(by0 + 2, by0 + 11, p.y));
        Rgb enamel{0.055 + gloss, 0.058 + gloss, 0.068 + gloss};
        double inner = innerShadowAt(plate, p);
        enamel = enamel * (1.0 - 0.5 * inner);
        double shade = name.at({p.x - 0.7, p.y - 0.7});
        enamel = enamel * (1.0 - 0.6 * shade);
        double letter = name.at(p);
        double ly = (p.y - 182.0) / 10.0;
        double cv = mix(0.98, 0.62, smoothstep(0.0, 1.0, ly));
        cv -= 0.22 * std::exp(-std::pow((ly - 0.55) / 0.12, 2.0));
        Rgb metal{cv * 0.98, cv * 0.985, cv};
        s.c = mix(enamel, metal, letter);
        return s;
    });

    paintScrew(c, leftScrew, 28.0, 401);
    paintScrew(c, rightScrew, -17.0, 419);

    // ---- labels of the lower controls ----
    printMask(c, labels.render("PAGE", 6.2, 28.0, 213.5, true, 0.8, kSS), ink, 0.92);
    printMask(c, labels.render("PREV", 6.2, 289.0, 226.5, true, 0.8, kSS), ink, 0.92);
    printMask(c, labels.render("PAUSE", 6.2, 321.5, 226.5, true, 0.8, kSS), ink, 0.92);
    printMask(c, labels.render("NEXT", 6.2, 353.0, 226.5, true, 0.8, kSS), ink, 0.92);
    printMask(c, labels.render("TRACKS", 6.2, 388.0, 225.0, true, 0.8, kSS), ink, 0.92);

    // ---- the page slider ----
    Sdf bezel = [](Vec2 p) { return sdRoundRect(p, 20, 218, 36, 266, 3.5); };
    c.paint(19, 217, 37, 267, [&](Vec2 p) {
        Sample s;
        double d = bezel(p);
        s.a = coverage(d, kSS);
        double g = 0.04 * brushStreak(p, 131);
        s.c = Rgb{0.15, 0.155, 0.165} * (1.0 + g);
        return s;
    });
    innerShadow(c, bezel, 19, 217, 37, 267, 1.8, 1.2, 0.5);
    openingRim(c, bezel, 17, 215, 39, 268, 1.6, 1.0);
    Sdf slot = [](Vec2 p) { return sdRoundRect(p, 26.6, 221.5, 29.4, 263.0, 1.4); };
    c.paint(25, 220, 31, 264, [&](Vec2 p) {
        Sample s;
        s.a = coverage(slot(p), kSS);
        s.c = Rgb{0.025, 0.025, 0.028};
        double lip = smoothstep(-1.0, 0.0, slot(p)) * clamp01(dot(gradientOf(slot, p), Vec2{0.7071, 0.7071}));
        s.c = s.c + grey(0.12 * lip);
        return s;
    });
    c.paint(37, 220, 43, 265, [&](Vec2 p) {
        Sample s;
        double d = 1e9;
        for (int k = 0; k <= 8; ++k) {
            double y = 224.0 + 4.75 * k;
            double len = (k % 4 == 0) ? 4.0 : 2.6;
            d = std::min(d, sdSegment(p, {38.3, y}, {38.3 + len, y}, 0.38));
        }
        s.a = coverage(d, kSS);
        s.c = ink;
        return s;
    });
    Sdf thumb = [](Vec2 p) { return sdRoundRect(p, 21.3, 224.5, 34.7, 236.5, 1.8); };
    dropShadow(c, thumb, 19, 222, 39, 241, 1.8, 1.4, 0.6);
    c.paint(20, 223, 36, 238, [&](Vec2 p) {
        Sample s;
        double d = thumb(p);
        s.a = coverage(d, kSS);
        if (s.a <= 0) return s;
        Vec3 n = edgeNormal(thumb, p, -d, 1.6, 1.3);
        double streak = 0.05 * brushStreak(p, 151);
        Rgb body = Rgb{0.74, 0.75, 0.76} * (1.0 + streak);
        // grip grooves across the cap
        for (double gy : {228.5, 230.5, 232.5}) {
            double e = p.y - gy;
            if (std::fabs(e) < 0.6 && p.x > 23.5 && p.x < 32.5)
                n = normalize(Vec3{n.x, n.y + (e < 0 ? 0.9 : -0.9), n.z});
        }
        s.c = litMetal(body, n, 0.3, 0.5, 24);
        double line = std::exp(-std::pow((p.y - 230.5) / 0.45, 2.0)) * (p.x > 22.5 && p.x < 33.5);
        s.c = mix(s.c, Rgb{0.12, 0.12, 0.13}, 0.85 * line);
        return s;
    });

    // ---- the dark transport strip ----
    const double sx0 = 46, sy0 = 230, sx1 = 370, sy1 = 258;
    Sdf strip = [&](Vec2 p) { return sdRoundRect(p, sx0, sy0, sx1, sy1, 6); };
    c.paint(sx0 - 1, sy0 - 1, sx1 + 1, sy1 + 1, [&](Vec2 p) {
        Sample s;
        s.a = coverage(strip(p), kSS);
        double g = 0.10 * brushStreak(p, 171) + 0.06 * fbm(p.x * 0.8, p.y * 0.8, 2, 173);
        double sheen = 0.05 * (1.0 - smoothstep(sy0, sy1, p.y));
        s.c = Rgb{0.082 + sheen, 0.086 + sheen, 0.094 + sheen} * (1.0 + g);
        return s;
    });
    for (int i = 0; i < 3; ++i) {
        const ButtonSpot& b = kButtonSpots[i];
        Sdf pocket = [b](Vec2 p) {
            return sdRoundRect(p, b.col - 1.5, b.row - 1.5, b.col + b.cols + 1.5, b.row + b.rows + 1.5, 4.0);
        };
        double x0 = b.col - 4, y0 = b.row - 4, x1 = b.col + b.cols + 4, y1 = b.row + b.rows + 4;
        c.paint(x0, y0, x1, y1, [&](Vec2 p) {
            Sample s;
            double d = pocket(p);
            s.a = coverage(d, kSS);
            s.c = Rgb{0.03, 0.031, 0.034};
            return s;
        });
        innerShadow(c, pocket, x0, y0, x1, y1, 1.2, 0.9, 0.5);
        c.paint(x0, y0, x1, y1, [&](Vec2 p) {
            Sample s;
            double d = pocket(p);
            if (d < 0 || d > 1.4) return s;
            double face = dot(gradientOf(pocket, p), Vec2{-0.7071, -0.7071});
            s.c = face < 0 ? Rgb{0.30, 0.31, 0.33} : Rgb{0.0, 0.0, 0.0};
            s.a = std::fabs(face) * (face < 0 ? 0.55 : 0.35) * (1.0 - d / 1.4);
            return s;
        });
    }
    innerShadow(c, strip, sx0, sy0, sx1, sy1, 2.2, 1.8, 0.6);
    openingRim(c, strip, sx0 - 3, sy0 - 3, sx1 + 3, sy1 + 3, 2.0, 1.1);

    // A lamp at the strip's left end, lit, with its name printed beside it.
    const Vec2 lamp{60.0, 244.0};
    c.paint(lamp.x - 9, lamp.y - 9, lamp.x + 9, lamp.y + 9, [&](Vec2 p) {
        Sample s;
        double r = length(p - lamp);
        s.c = Rgb{0.9, 0.12, 0.05};
        s.a = 0.32 * std::exp(-std::pow(std::max(0.0, r - 2.4) / 2.6, 2.0)) * (r > 3.3);
        return s;
    });
    c.paint(lamp.x - 4, lamp.y - 4, lamp.x + 4, lamp.y + 4, [&](Vec2 p) {
        Sample s;
        Vec2 q = p - lamp;
        double r = length(q);
        s.a = coverage(r - 3.3, kSS);
        if (r > 2.3) {
            Vec2 radial = q * (1.0 / r);
            s.c = chrome(normalize(Vec3{radial.x * 1.2, radial.y * 1.2, 1.0})) * 0.85;
            return s;
        }
        double hot = std::exp(-length(q - Vec2{-0.6, -0.6}) * 0.9);
        s.c = mix(Rgb{0.75, 0.06, 0.03}, Rgb{1.0, 0.78, 0.62}, hot * 0.85);
        return s;
    });
    printMask(c, labels.render("POWER", 6.0, 67.0, 246.4, false, 0.8, kSS), rgb8(150, 153, 158), 0.9);

    // ---- the small knob that opens the list ----
    const Vec2 small{388.0, 242.0};
    paintKnob(c, small, {12.3, 2.6, 0.8, 44, 1.8}, 521);
    c.paint(small.x - 10, small.y - 10, small.x + 10, small.y + 10, [&](Vec2 p) {
        Sample s;
        double d = sdSegment(p, small + Vec2{0, -3.0}, small + Vec2{0, -8.0}, 0.55);
        s.a = coverage(d, kSS) * 0.95;
        s.c = Rgb{0.14, 0.14, 0.15};
        return s;
    });

    return quantize(c.resolve(), kFrameCols, kFrameRows, true, 7001U, 1.6);
}

}  // namespace art

namespace art {

Picture makeIcon(int size) {
    // Drawn at the size asked for: the 32-pixel design with every length
    // scaled by k (at 32, k is 1 and the lengths are the design's own).
    const double k = size / 32.0;
    Canvas c(size, size, kSS);
    const double far = size - 0.5;
    Sdf square = [&](Vec2 p) { return sdRoundRect(p, 0.5, 0.5, far, far, 6.0 * k); };
    c.paintAll([&](Vec2 p) {
        Sample s;
        double d = square(p);
        s.a = coverage(d, kSS);
        if (s.a <= 0) return s;
        Vec3 n = edgeNormal(square, p, -d, 1.8 * k, 1.4);
        Rgb plate = faceplate(Vec2{p.x / k * 4.0, p.y / k * 2.0});
        s.c = litMetal(plate, n, 0.35, 0.25, 18);
        return s;
    });
    const Vec2 centre{16.0 * k, 16.5 * k};
    c.paintAll([&](Vec2 p) {
        Sample s;
        double d = 1e9;
        for (int v = 0; v <= 100; v += 10) {
            double a = radians(225.0 - 2.7 * v);
            Vec2 u{std::cos(a), -std::sin(a)};
            d = std::min(d, sdSegment(p, centre + u * (12.4 * k), centre + u * (14.0 * k), 0.42 * k));
        }
        s.a = coverage(d, kSS);
        s.c = Rgb{0.13, 0.135, 0.14};
        return s;
    });
    paintKnob(c, centre, {10.6 * k, 2.2 * k, 0.7 * k, 36, 1.4 * k}, 901);
    const double a = radians(225.0 - 2.7 * 70.0);
    const Vec2 dot = centre + Vec2{std::cos(a), -std::sin(a)} * (6.4 * k);
    c.paintAll([&](Vec2 p) {
        Sample s;
        double r = length(p - dot);
        s.a = coverage(r - 1.7 * k, kSS);
        double hot = std::exp(-length(p - dot + Vec2{0.5 * k, 0.5 * k}) / k * 1.4);
        s.c = mix(rgb8(0xFC, 0x01, 0x08), Rgb{1.0, 0.6, 0.55}, 0.5 * hot);
        return s;
    });
    return quantize(c.resolve(), size, size, false, 9101U, 0.8);
}

}  // namespace art
