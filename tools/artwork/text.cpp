/*
 * Turns one line of text into a coverage mask with FreeType, taking each byte as one character
 * code. Rendering first measures the line, because centring and the mask's size depend on its
 * width, then pastes the glyph bitmaps along a moving pen. Both steps set the character size on
 * the one shared face, so neither may rely on the size left by the other. Check ok() before using
 * them, since a failed constructor leaves the face null.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace art {

Typesetter::Typesetter(const std::string& fontPath) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return;
    // Stored before the font is opened, so that the destructor still frees the library when
    // opening fails.
    library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, fontPath.c_str(), 0, &face) != 0) return;
    face_ = face;
    ok_ = true;
}

Typesetter::~Typesetter() {
    // The face goes first, because closing the library also destroys the faces it still owns.
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

double Typesetter::measure(const std::string& text, double size, double tracking) {
    auto face = static_cast<FT_Face>(face_);
    // Measured at 16 times the size, as finely as any rendering.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 16 * 64)), 72, 72);
    double w = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_NO_HINTING) != 0) continue;
        // Advances are in 1/64 units at 16 times the size: 5120 / 64 / 16 is 5 pixels.
        w += face->glyph->advance.x / 64.0 / 16.0;
        if (i + 1 < text.size()) w += tracking;
    }
    return w;
}

TextMask Typesetter::render(const std::string& text, double size, double x, double baseline, bool centred,
                            double tracking, int ss) {
    TextMask m;
    m.ss = ss;
    auto face = static_cast<FT_Face>(face_);
    // Must come before the size is set below, as measure leaves the face at its own scale.
    double width = measure(text, size, tracking);
    double startX = centred ? x - width / 2 : x;
    // Render at ss times the size; the glyphs land on the sample grid.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * ss * 64)), 72, 72);
    int pad = 2 * ss;
    m.left = startX - 2.0;
    m.top = baseline - size * 1.2 - 2.0;
    m.width = static_cast<int>(std::ceil((width + 4.0 + size) * ss)) + pad;
    m.height = static_cast<int>(std::ceil((size * 1.6 + 4.0) * ss)) + pad;
    m.cover.assign(static_cast<std::size_t>(m.width) * m.height, 0.0);
    double pen = (startX - m.left) * ss;
    double base = (baseline - m.top) * ss;
    for (char ch : text) {
        if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot g = face->glyph;
        // The pen itself stays fractional and is rounded per glyph, so rounding errors do not add
        // up along the line.
        int ox = static_cast<int>(std::lround(pen)) + g->bitmap_left;
        // bitmap_top counts upwards from the baseline while mask rows count downwards, hence the
        // subtraction.
        int oy = static_cast<int>(std::lround(base)) - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; ++r) {
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
                int tx = ox + static_cast<int>(c), ty = oy + static_cast<int>(r);
                if (tx < 0 || ty < 0 || tx >= m.width || ty >= m.height) continue;
                double v = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c] / 255.0;
                double& d = m.cover[static_cast<std::size_t>(ty) * m.width + tx];
                // Neighbouring glyphs may overlap, so their coverage adds up but stops at 1.
                d = std::min(1.0, d + v);
            }
        }
        pen += g->advance.x / 64.0 + tracking * ss;
    }
    return m;
}

}  // namespace art
