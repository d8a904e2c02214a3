/*
 * Turns marked-up UTF-8 sources into 1-bit pages, using FreeType for the glyphs, and reads and
 * writes such pages as binary PBM. readSetup gives the fonts and page entries, and renderEntry
 * sends each entry to the text or the list renderer. Text is decoded into cells that each carry a
 * weight, wrapped by measured ink, grouped into spans and drawn; list lines are placed in fixed
 * rows instead. Both renderers share the glyph cache in Fonts, which must be opened before
 * anything is measured or drawn. Failures come back as false with a message in the error string,
 * which callers extend with the line or the source name.
 */
#include "textpages.h"

#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace textpages {

namespace {

// Names a code point for error messages with at least four hex digits, so "A" gives U+0041.
std::string describe(char32_t c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// Strips spaces, tabs and carriage returns only. The bytes of a UTF-8 no-break space stay, and a
// blank string comes back empty.
std::string trim(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// Accepts both LF and CRLF endings by dropping every carriage return. A final newline adds no
// extra line, but empty lines inside are kept, so "a\n\nb" gives three entries and line numbers
// stay true to the source.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : text) {
        if (ch == '\n') {
            out.push_back(cur);
            cur.clear();
        } else if (ch != '\r') {
            cur.push_back(ch);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace

// The lead byte gives the length and the top bits, and each following byte adds six more: D0 B2
// gives 0x10, then (0x10 << 6) | 0x32 = U+0432. On bad input ok becomes false and the result holds
// only what came before it, so callers must test ok.
std::u32string decodeUtf8(const std::string& s, bool& ok) {
    std::u32string out;
    ok = true;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            ok = false;
            return out;
        }
        // The last continuation byte sits at i + extra and must lie inside the string, or the loop
        // below would read past the end.
        if (i + extra >= s.size() && extra > 0) {
            ok = false;
            return out;
        }
        for (int k = 1; k <= extra; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                return out;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        out.push_back(c);
        i += 1 + extra;
    }
    return out;
}

// Binary mode keeps the bytes exact, which the PBM raster and the byte comparison of --check both
// need. An empty file succeeds with an empty string.
bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
    return true;
}

// Replaces the whole file. It creates no folders, so a path into a missing one returns false.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// ---------------------------------------------------------------- PBM

std::string encodePbm(const Page& page) {
    std::string out = "P4\n" + std::to_string(page.cols) + " " + std::to_string(page.rows) + "\n";
    // Each row is padded to whole bytes: 10 columns take 2 bytes.
    const int rowBytes = (page.cols + 7) / 8;
    for (int r = 0; r < page.rows; ++r) {
        for (int b = 0; b < rowBytes; ++b) {
            unsigned v = 0;
            for (int k = 0; k < 8; ++k) {
                int c = b * 8 + k;
                // The leftmost pixel is the highest bit, so column 9 is bit 0x40 of byte 1.
                // Padding bits stay 0, which makes equal pages give equal bytes.
                if (c < page.cols && page.at(r, c)) v |= 0x80u >> k;
            }
            out.push_back(static_cast<char>(v));
        }
    }
    return out;
}

// The reverse of encodePbm, which also accepts comments in the header. The page is assigned only
// after the size checks, so a failure leaves the caller's page as it was.
bool decodePbm(const std::string& bytes, Page& page, std::string& error) {
    // Header: "P4", whitespace, width, whitespace, height, one whitespace byte.
    std::size_t pos = 0;
    // A "#" skips to the end of its line. The newline itself is then taken as ordinary space on
    // the next turn.
    auto skipSpace = [&] {
        while (pos < bytes.size()) {
            char ch = bytes[pos];
            if (ch == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r') {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&](int& v) {
        skipSpace();
        if (pos >= bytes.size() || bytes[pos] < '0' || bytes[pos] > '9') return false;
        v = 0;
        while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
            v = v * 10 + (bytes[pos] - '0');
            // Checked after each digit, so the next v * 10 starts from at most 1000000 and cannot
            // overflow an int.
            if (v > 1000000) return false;
            ++pos;
        }
        return true;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '4') {
        error = "not a binary PBM (P4)";
        return false;
    }
    pos = 2;
    int w = 0;
    int h = 0;
    if (!number(w) || !number(h) || w <= 0 || h <= 0) {
        error = "bad PBM size";
        return false;
    }
    // If the data ends right after the height, this moves pos one past the end. The size test
    // below then fails, because the raster needs at least one byte.
    ++pos;  // the single whitespace byte before the raster
    const std::size_t rowBytes = static_cast<std::size_t>(w + 7) / 8;
    if (bytes.size() != pos + rowBytes * h) {
        // The min keeps the unsigned subtraction from wrapping when pos is beyond the end; the
        // message then says 0 bytes.
        error = "PBM raster has " + std::to_string(bytes.size() - std::min(pos, bytes.size())) +
                " bytes, expected " + std::to_string(rowBytes * h);
        return false;
    }
    page = Page(h, w);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Column 0 is the top bit: c % 8 = 0 shifts by 7, and c % 8 = 7 shifts by 0.
            unsigned char b = static_cast<unsigned char>(bytes[pos + r * rowBytes + c / 8]);
            page.at(r, c) = (b >> (7 - c % 8)) & 1u;
        }
    return true;
}

// ---------------------------------------------------------------- fonts

struct Fonts::Impl {
    // The handles start as null so that the destructor can tell what open() managed to create
    // before it failed.
    FT_Library lib = nullptr;
    FT_Face face[2] = {nullptr, nullptr};
    // One cache per weight, regular at 0 and bold at 1, like the faces. Map entries do not move
    // when others are added, so the pointers handed out by glyph() stay valid as long as this
    // object lives.
    std::map<char32_t, GlyphBits> cache[2];
    ~Impl() {
        // Faces go before the library, because closing the library destroys the faces that belong
        // to it and a later FT_Done_Face would use freed memory.
        for (FT_Face f : face)
            if (f) FT_Done_Face(f);
        if (lib) FT_Done_FreeType(lib);
    }
};

Fonts::Fonts() : impl(std::make_unique<Impl>()) {}
// Defined here because Impl is a complete type only in this source file, and destroying it needs
// that.
Fonts::~Fonts() = default;

// Must succeed before glyph(), measure() or draw() is used. FreeType calls return 0 for success,
// so a nonzero result takes the error path; whatever was opened until then is released by ~Impl.
bool Fonts::open(const std::string& regularPath, const std::string& boldPath, int pixelSize,
                 std::string& error) {
    if (FT_Init_FreeType(&impl->lib)) {
        error = "FreeType did not start";
        return false;
    }
    const std::string paths[2] = {regularPath, boldPath};
    for (int i = 0; i < 2; ++i) {
        if (FT_New_Face(impl->lib, paths[i].c_str(), 0, &impl->face[i])) {
            error = "cannot open font " + paths[i];
            return false;
        }
        // A width of 0 means the same as the height.
        if (FT_Set_Pixel_Sizes(impl->face[i], 0, static_cast<FT_UInt>(pixelSize))) {
            error = "font " + paths[i] + " has no " + std::to_string(pixelSize) + " px size";
            return false;
        }
    }
    return true;
}

namespace {

// The fonts draw the left and right arrows (U+2190, U+2192) exactly as "<"
// and ">", so that a page naming the arrow keys reads "<>". These two are
// drawn here instead: a shaft with a head, on the dash's height, one row
// thick in the regular weight and two in the bold.
const char* const kArrowRows[2][2][6] = {
    {{"..#....", ".#.....", "#######", ".#.....", "..#....", nullptr},
     {"....#..", ".....#.", "#######", ".....#.", "....#..", nullptr}},
    {{"..##....", ".##.....", "########", "########", ".##.....", "..##...."},
     {"....##..", ".....##.", "########", "########", ".....##.", "....##.."}}};

// Fills g and returns true for the two arrows; for other characters it returns false and leaves g
// alone, so that glyph() goes on to the font.
bool drawnArrow(char32_t c, bool bold, GlyphBits& g) {
    if (c != 0x2190 && c != 0x2192) return false;
    const char* const* rows = kArrowRows[bold ? 1 : 0][c == 0x2192 ? 1 : 0];
    g.width = static_cast<int>(std::strlen(rows[0]));
    // The regular arrows have five rows, and this count keeps the loop away from the nullptr in
    // their sixth place.
    g.rows = bold ? 6 : 5;
    g.left = 1;
    g.top = 6;  // the shaft's (first) row is the en dash's row, 4 above the baseline
    // With left = 1 this leaves one blank column on each side: a 7-pixel arrow advances the pen by
    // 9.
    g.advance = g.width + 2;
    g.bits.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
    for (int r = 0; r < g.rows; ++r)
        for (int x = 0; x < g.width; ++x) g.bits[static_cast<std::size_t>(r) * g.width + x] = rows[r][x] == '#';
    return true;
}

}  // namespace

// Looks in the cache, then among the drawn arrows, then in the font, and stores what it finds.
// Returns null with error set when the font lacks the character or cannot render it; failures are
// not cached.
const GlyphBits* Fonts::glyph(char32_t c, bool bold, std::string& error) {
    // A no-break space shares the plain space's entry. It matters only to wrapParagraph, which
    // does not split there.
    if (c == 0x00A0) c = U' ';
    auto& cache = impl->cache[bold ? 1 : 0];
    auto it = cache.find(c);
    if (it != cache.end()) return &it->second;
    if (GlyphBits drawn; drawnArrow(c, bold, drawn)) return &cache.emplace(c, std::move(drawn)).first->second;
    FT_Face face = impl->face[bold ? 1 : 0];
    FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 is the font's missing-glyph box. Stopping here keeps such boxes out of the finished
    // pages.
    if (index == 0) {
        error = std::string(bold ? "bold" : "regular") + " font has no glyph for " + describe(c);
        return nullptr;
    }
    // The mono target selects hinting for 1-bit output. A font with embedded bitmaps may deliver a
    // bitmap at once; only outlines need the render call.
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) ||
        (face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
         FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO))) {
        error = "cannot render " + describe(c);
        return nullptr;
    }
    FT_GlyphSlot slot = face->glyph;
    GlyphBits g;
    // The advance is in 1/64 pixel, and adding 32 rounds to the nearest: 7.5 pixels are 480, and
    // (480 + 32) >> 6 = 8.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.rows = static_cast<int>(slot->bitmap.rows);
    g.bits.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
    const FT_Bitmap& bm = slot->bitmap;
    // Glyphs without pixels, such as the space, pass whatever their pixel mode is, since there are
    // no bits to read.
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && g.width * g.rows > 0) {
        error = "glyph " + describe(c) + " did not render as a 1-bit bitmap";
        return nullptr;
    }
    for (int r = 0; r < g.rows; ++r) {
        // The pitch is the distance between rows in bytes. It may include padding or be negative,
        // hence the signed arithmetic.
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
        for (int x = 0; x < g.width; ++x)
            g.bits[static_cast<std::size_t>(r) * g.width + x] = (row[x / 8] >> (7 - x % 8)) & 1u;
    }
    return &cache.emplace(c, std::move(g)).first->second;
}

// Walks the pen as draw() does, starting at 0, and records the first and last columns that hold
// ink. Text without ink leaves inkFirst greater than inkLast, the mark that callers test for,
// while advance still counts its spaces.
bool Fonts::measure(const std::vector<Span>& spans, Extent& extent, std::string& error) {
    extent = Extent{};
    int pen = 0;
    for (const Span& s : spans)
        for (char32_t c : s.text) {
            const GlyphBits* g = glyph(c, s.bold, error);
            if (!g) return false;
            for (int x = 0; x < g->width; ++x) {
                // Blank columns at the edges of a bitmap are not ink and must not make a line seem
                // wider than it looks.
                bool any = false;
                for (int r = 0; r < g->rows && !any; ++r) any = g->bits[r * g->width + x] != 0;
                if (!any) continue;
                int col = pen + g->left + x;
                if (extent.inkFirst > extent.inkLast) {
                    extent.inkFirst = extent.inkLast = col;
                } else {
                    extent.inkFirst = std::min(extent.inkFirst, col);
                    extent.inkLast = std::max(extent.inkLast, col);
                }
            }
            pen += g->advance;
        }
    extent.advance = pen;
    return true;
}

// Here x is the starting pen position and y the baseline row. Pixels are only set, never cleared,
// so overlapping glyphs merge. On failure the ink drawn so far remains on the page.
bool Fonts::draw(Page& page, const std::vector<Span>& spans, int x, int y, std::string& error) {
    int pen = x;
    for (const Span& s : spans)
        for (char32_t c : s.text) {
            const GlyphBits* g = glyph(c, s.bold, error);
            if (!g) return false;
            for (int r = 0; r < g->rows; ++r)
                for (int cx = 0; cx < g->width; ++cx) {
                    if (!g->bits[static_cast<std::size_t>(r) * g->width + cx]) continue;
                    // The glyph's top lies that many rows above the baseline: with y = 10 and top
                    // = 6 its first row lands on row 4.
                    int pr = y - g->top + r;
                    int pc = pen + g->left + cx;
                    if (pr < 0 || pr >= page.rows || pc < 0 || pc >= page.cols) {
                        error = "ink of " + describe(c) + " falls outside the page";
                        return false;
                    }
                    page.at(pr, pc) = 1;
                }
            pen += g->advance;
        }
    return true;
}

// ---------------------------------------------------------------- setup

bool readSetup(const std::string& listPath, PageSetup& setup, std::string& error) {
    std::string text;
    if (!readFile(listPath, text)) {
        error = "cannot read " + listPath;
        return false;
    }
    int lineNo = 0;
    for (const std::string& raw : splitLines(text)) {
        // Counted before blank and comment lines are skipped, so messages give the line number an
        // editor shows.
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string key;
        in >> key;
        // Values are read up to the next blank, so font paths, page names and sources cannot
        // contain spaces.
        if (key == "font-regular") {
            in >> setup.regularFont;
        } else if (key == "font-bold") {
            in >> setup.boldFont;
        } else if (key == "pixel-size") {
            in >> setup.pixelSize;
        } else if (key == "page") {
            PageEntry p;
            in >> p.name >> p.kind >> p.rows >> p.source;
            // The stream fails if one of the four fields is missing or the row count is not a
            // number. Checking the kind here lets renderEntry treat whatever is not "text" as a
            // list.
            if (!in || p.rows <= 0 ||
                (p.kind != "text" && p.kind != "list" && p.kind != "list-lit")) {
                error = listPath + ":" + std::to_string(lineNo) + ": bad page line";
                return false;
            }
            setup.pages.push_back(p);
        } else {
            error = listPath + ":" + std::to_string(lineNo) + ": unknown key " + key;
            return false;
        }
    }
    // A pixel size that is not a number is read as 0 and is caught here too.
    if (setup.regularFont.empty() || setup.boldFont.empty() || setup.pixelSize <= 0) {
        error = listPath + ": fonts or pixel size missing";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- text pages

namespace {

// One character with its own weight, so that words can be split and joined without losing track of
// bold runs.
struct Cell {
    char32_t c;
    bool bold;
};
using Word = std::vector<Cell>;

// Starts a new span only where the weight changes: two regular cells and a bold one give two
// spans. No cells give an empty line.
Line toSpans(const std::vector<Cell>& cells) {
    Line line;
    for (const Cell& cell : cells) {
        if (line.empty() || line.back().bold != cell.bold) line.push_back(Span{U"", cell.bold});
        line.back().text.push_back(cell.c);
    }
    return line;
}

// Parses "*" weight switches; the weight carries on across source lines of a paragraph.
std::vector<Cell> toCells(const std::u32string& text, bool& bold) {
    std::vector<Cell> cells;
    for (char32_t c : text) {
        // The star itself is never drawn. The switch is written back through the reference, which
        // lets layoutText carry it into the next source line.
        if (c == U'*') {
            bold = !bold;
            continue;
        }
        // Tabs become spaces so that wrapParagraph can split on them.
        if (c == U'\t') c = U' ';
        cells.push_back(Cell{c, bold});
    }
    return cells;
}

// Basic Latin letters and the Cyrillic block.
bool isLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0x0400 && c <= 0x04FF);
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// U+0451 lies outside the run of the other small letters and needs its own test.
bool isCyrillicLower(char32_t c) { return (c >= 0x0430 && c <= 0x044F) || c == 0x0451; }

// A word that should not end a line: a single letter or a short Russian
// preposition or conjunction ("в", "на", "из"), or a number before its unit.
bool bindsToNext(const Word& w) {
    if (w.size() == 1 && isLetter(w[0].c)) return true;
    // Goes by length alone, so every word of two small Cyrillic letters is held to the next one.
    if (w.size() == 2 && isCyrillicLower(w[0].c) && isCyrillicLower(w[1].c)) return true;
    // all_of is true for an empty range, so the empty word has to be excluded first.
    return !w.empty() && std::all_of(w.begin(), w.end(), [](const Cell& c) { return isDigit(c.c); });
}

// A word that should not start a line: a dash.
bool bindsToPrevious(const Word& w) {
    // Only the first character counts: an em dash or an en dash, alone or with text behind it.
    return !w.empty() && (w[0].c == 0x2014 || w[0].c == 0x2013);
}

// Tells whether the ink stays between inkLeft and inkRight, both included. A false result has two
// meanings: with ok true the text is too wide, with ok false a glyph failed and error is already
// set.
bool fits(Fonts& fonts, const std::vector<Cell>& cells, int penX, bool& ok, std::string& error) {
    Fonts::Extent e;
    ok = fonts.measure(toSpans(cells), e, error);
    if (!ok) return false;
    if (e.inkFirst > e.inkLast) return true;
    return penX + e.inkFirst >= inkLeft && penX + e.inkLast <= inkRight;
}

// The pen starts one column inside the limit, so a glyph that reaches one column to the left of
// its pen still fits.
constexpr int textPenX = inkLeft + 1;

// Fills lines greedily: each unit joins the current line if the whole still fits, otherwise it
// starts the next one.
bool wrapParagraph(Fonts& fonts, const std::vector<Cell>& cells, std::vector<Line>& lines,
                   std::string& error) {
    // Split into words at spaces, then glue words that must stay together
    // with a no-break space (drawn as a space of the weight in force).
    std::vector<Word> words;
    // Runs parallel to words: entry i is the weight of the space after word i. In a run of spaces
    // the first decides and the others vanish.
    std::vector<bool> spaceBold;
    Word cur;
    for (const Cell& c : cells) {
        if (c.c == U' ') {
            if (!cur.empty()) {
                words.push_back(cur);
                spaceBold.push_back(c.bold);
                cur.clear();
            }
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) {
        words.push_back(cur);
        // Filler that keeps both lists the same length; no space follows the last word.
        spaceBold.push_back(false);
    }
    std::vector<Word> units;
    std::vector<bool> unitSpaceBold;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Gluing can chain: in "и в доме" both short words bind forward, so all three form one
        // unit. A non-empty units list means i is at least 1, so words[i - 1] exists.
        bool glue = !units.empty() &&
                    (bindsToPrevious(words[i]) || bindsToNext(words[i - 1]));
        if (glue) {
            units.back().push_back(Cell{0x00A0, spaceBold[i - 1]});
            units.back().insert(units.back().end(), words[i].begin(), words[i].end());
            // The unit now ends with the newly joined word, so the space after it takes that
            // word's weight.
            unitSpaceBold.back() = spaceBold[i];
        } else {
            units.push_back(words[i]);
            unitSpaceBold.push_back(spaceBold[i]);
        }
    }
    std::vector<Cell> line;
    bool ok = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The whole line is measured again for every unit, because the right limit applies to the
        // last ink and not to the pen position.
        std::vector<Cell> candidate = line;
        if (!candidate.empty()) candidate.push_back(Cell{U' ', unitSpaceBold[i - 1]});
        candidate.insert(candidate.end(), units[i].begin(), units[i].end());
        if (fits(fonts, candidate, textPenX, ok, error)) {
            line = std::move(candidate);
            continue;
        }
        if (!ok) return false;
        // Only the first unit can meet an empty line. Later ones start a line of their own below
        // and are tested there.
        if (line.empty()) {
            std::string w;
            for (const Cell& c : units[i]) w += c.c < 0x80 ? static_cast<char>(c.c) : '?';
            error = "word too wide for a line: " + w;
            return false;
        }
        // The space at the break is dropped: it was only in the candidate, not in line.
        lines.push_back(toSpans(line));
        line = units[i];
        if (!fits(fonts, line, textPenX, ok, error)) {
            if (ok) error = "word too wide for a line";
            return false;
        }
    }
    if (!line.empty()) lines.push_back(toSpans(line));
    return true;
}

}  // namespace

// Collects plain source lines into a paragraph and wraps it when a blank line, a "#" or "|" line
// or the end arrives. A "#" line is set in bold and a "|" line in regular weight, each on one line
// without wrapping.
bool layoutText(Fonts& fonts, const std::string& utf8, std::vector<Line>& lines,
                std::string& error) {
    lines.clear();
    std::vector<Cell> paragraph;
    bool bold = false;
    bool ok = true;
    auto flush = [&]() {
        if (paragraph.empty()) return true;
        bool good = wrapParagraph(fonts, paragraph, lines, error);
        paragraph.clear();
        return good;
    };
    int lineNo = 0;
    for (const std::string& raw : splitLines(utf8)) {
        ++lineNo;
        // Decoded before comments are skipped, so even a "%" line has to be valid UTF-8.
        std::u32string text = decodeUtf8(raw, ok);
        if (!ok) {
            error = "line " + std::to_string(lineNo) + ": not UTF-8";
            return false;
        }
        std::string t = trim(raw);
        // A comment does not end the paragraph; the text before and after it flows together.
        if (!t.empty() && t[0] == '%') continue;
        if (t.empty()) {
            if (!flush()) return false;
            // An unclosed "*" ends with its paragraph instead of turning the rest of the page
            // bold.
            bold = false;
            // Every blank source line adds an empty line, except before the first text. Those at
            // the end are removed after the loop.
            if (!lines.empty()) lines.push_back(Line{});
            continue;
        }
        if (t[0] == '#' || t[0] == '|') {
            if (!flush()) return false;
            // Has its own weight variable, so stars in this line do not change the weight of the
            // following paragraph.
            bool lineBold = t[0] == '#';
            std::u32string body = decodeUtf8(trim(t.substr(1)), ok);
            std::vector<Cell> cells = toCells(body, lineBold);
            bool fitOk = true;
            if (!fits(fonts, cells, textPenX, fitOk, error)) {
                if (fitOk) error = "line " + std::to_string(lineNo) + " is too wide for the page";
                return false;
            }
            lines.push_back(toSpans(cells));
            continue;
        }
        std::vector<Cell> cells = toCells(decodeUtf8(t, ok), bold);
        // The source line break becomes a space; wrapParagraph decides where the real breaks go.
        if (!paragraph.empty()) paragraph.push_back(Cell{U' ', bold});
        paragraph.insert(paragraph.end(), cells.begin(), cells.end());
    }
    if (!flush()) return false;
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return true;
}

bool renderTextPage(Fonts& fonts, const std::string& utf8, int rows, Page& page,
                    std::string& error) {
    std::vector<Line> lines;
    if (!layoutText(fonts, utf8, lines, error)) return false;
    // Rounds down, so rows left over below the last full line stay blank.
    const int capacity = rows / lineHeight;
    if (static_cast<int>(lines.size()) > capacity) {
        const int over = static_cast<int>(lines.size()) - capacity;
        error = "text overflows its page by " + std::to_string(over) +
                (over == 1 ? " line" : " lines") + " (" + std::to_string(lines.size()) +
                " lines, room for " + std::to_string(capacity) + ")";
        return false;
    }
    page = Page(rows, pageWidth);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line is drawn in a band of its own, so ink that would reach into a neighbouring
        // line makes draw() fail instead of mixing with it.
        Page band(lineHeight, pageWidth);
        if (!fonts.draw(band, lines[i], textPenX, baselineRow, error)) {
            error = "line " + std::to_string(i + 1) + ": " + error + " (outside its 13-row band)";
            return false;
        }
        // Band and page have the same width, so the band can be copied as one block to line i's
        // first row.
        std::copy(band.ink.begin(), band.ink.end(),
                  page.ink.begin() + static_cast<std::ptrdiff_t>(i * lineHeight * pageWidth));
    }
    return true;
}

// ---------------------------------------------------------------- the list

namespace {

// Rows of ink above the baseline (including it as row -1) and at or below it.
bool verticalInk(Fonts& fonts, const Line& line, int& above, int& below, std::string& error) {
    above = 0;
    below = 0;
    for (const Span& s : line)
        for (char32_t c : s.text) {
            const GlyphBits* g = fonts.glyph(c, s.bold, error);
            if (!g) return false;
            if (g->rows == 0) continue;
            // A glyph with top = 9 and 12 rows has 9 rows above and 3 below. Both values start at
            // 0 and never become negative.
            above = std::max(above, g->top);
            below = std::max(below, g->rows - g->top);
        }
    return true;
}

}  // namespace

// Each source line names its place before the colon, "heading" or "band" with a number, and its
// text after it. Position and width are checked before that line is drawn, but a failure leaves
// earlier lines on the page.
bool renderListPage(Fonts& fonts, const std::string& utf8, int rows, bool bold, Page& page,
                    std::string& error) {
    page = Page(rows, pageWidth);
    // Cap height of the regular face sets one baseline for both weights.
    const GlyphBits* h = fonts.glyph(U'H', false, error);
    if (!h) return false;
    const int capHeight = h->top;
    const int penX = textPenX;
    bool ok = true;
    int lineNo = 0;
    for (const std::string& raw : splitLines(utf8)) {
        ++lineNo;
        std::string t = trim(raw);
        if (t.empty() || t[0] == '%') continue;
        // The first colon separates the key, so titles may contain further colons.
        std::size_t colon = t.find(':');
        if (colon == std::string::npos) {
            error = "list line " + std::to_string(lineNo) + ": expected \"heading:\" or \"band <k>:\"";
            return false;
        }
        std::string key = trim(t.substr(0, colon));
        std::u32string body = decodeUtf8(trim(t.substr(colon + 1)), ok);
        if (!ok) {
            error = "list line " + std::to_string(lineNo) + ": not UTF-8";
            return false;
        }
        // "number|title": the title starts at a fixed column in both weights.
        std::u32string lead;
        const std::size_t bar = body.find(U'|');
        if (bar != std::u32string::npos) {
            lead = body.substr(0, bar);
            body = body.substr(bar + 1);
        }
        // toCells changes the variable it is given, so title and number each get a copy and a "*"
        // in one does not affect the other or later lines.
        bool weight = bold;
        Line line = toSpans(toCells(body, weight));
        bool leadWeight = bold;
        Line leadLine = toSpans(toCells(lead, leadWeight));
        const int titleX = lead.empty() ? penX : penX + listTitleIndent;
        int above = 0;
        int below = 0;
        if (!verticalInk(fonts, line, above, below, error)) return false;
        int leadAbove = 0;
        int leadBelow = 0;
        if (!verticalInk(fonts, leadLine, leadAbove, leadBelow, error)) return false;
        above = std::max(above, leadAbove);
        below = std::max(below, leadBelow);
        int baseline = 0;
        int top = 0;
        int bottom = 0;
        if (key == "heading") {
            top = listHeadingTop;
            bottom = listHeadingBottom;
            const int height = above + below;
            // Centres the actual ink in the heading rows. With rows 10 to 29, above = 9 and below
            // = 3, the baseline is 10 + 9 + (20 - 12) / 2 = 23, which leaves four blank rows on
            // either side.
            baseline = top + above + (bottom - top + 1 - height) / 2;
        } else if (key.rfind("band", 0) == 0) {
            int k = -1;
            try {
                // stoi skips the blank after "band" and throws if no number follows or it is too
                // large; -1 then leads to the error below.
                k = std::stoi(key.substr(4));
            } catch (...) {
                k = -1;
            }
            if (k < 0 || k >= listBands) {
                error = "list line " + std::to_string(lineNo) + ": bad band number";
                return false;
            }
            top = listTop + k * listRowHeight;
            bottom = top + listRowHeight - 1;
            // Uses the cap height instead of this title's ink, so descenders do not shift the line
            // and both weights share a baseline. With a 20-row band and capitals 9 high it lies 5
            // + 9 = 14 rows below the top.
            baseline = top + (listRowHeight - capHeight) / 2 + capHeight;
        } else {
            error = "list line " + std::to_string(lineNo) + ": unknown key " + key;
            return false;
        }
        // The ink covers rows baseline - above to baseline + below - 1.
        if (baseline - above < top || baseline + below - 1 > bottom) {
            error = "list line " + std::to_string(lineNo) + ": ink leaves rows " +
                    std::to_string(top) + " to " + std::to_string(bottom);
            return false;
        }
        Fonts::Extent e;
        Fonts::Extent le;
        if (!fonts.measure(line, e, error) || !fonts.measure(leadLine, le, error)) return false;
        if (e.inkFirst <= e.inkLast && (titleX + e.inkFirst < inkLeft || titleX + e.inkLast > inkRight)) {
            error = "list line " + std::to_string(lineNo) + " is too wide";
            return false;
        }
        // Keeps at least one blank column between number and title: if the title's ink starts at
        // column 40, the number may reach 38 but not 39.
        if (le.inkFirst <= le.inkLast && penX + le.inkLast >= titleX + e.inkFirst - 1) {
            error = "list line " + std::to_string(lineNo) + ": the number runs into the title";
            return false;
        }
        if (!fonts.draw(page, leadLine, penX, baseline, error)) return false;
        if (!fonts.draw(page, line, titleX, baseline, error)) return false;
    }
    return true;
}

// "list-lit" is the list in bold, and the entry's row count sets the page height.
bool renderEntry(Fonts& fonts, const std::string& textDir, const PageEntry& entry, Page& page,
                std::string& error) {
    std::string source;
    const std::string path = textDir + "/" + entry.source;
    if (!readFile(path, source)) {
        error = "cannot read " + path;
        return false;
    }
    bool ok = entry.kind == "text"
                  ? renderTextPage(fonts, source, entry.rows, page, error)
                  : renderListPage(fonts, source, entry.rows, entry.kind == "list-lit", page, error);
    // Only renderer messages get the source name in front; the read error above already holds the
    // path.
    if (!ok) error = entry.source + ": " + error;
    return ok;
}

}  // namespace textpages
