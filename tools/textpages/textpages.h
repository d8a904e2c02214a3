// Sets the UTF-8 page sources under content/text/ into 1-bit pages, 204 pixels
// wide, in lines exactly 13 pixels apart, with FreeType's monochrome hinting.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace textpages {

inline constexpr int pageWidth = 204;
inline constexpr int lineHeight = 13;
inline constexpr int baselineRow = 11;  // pen row of the baseline inside a line
inline constexpr int inkLeft = 2;       // first column ink may use
inline constexpr int inkRight = 201;    // last column ink may use

// A 1-bit page: 1 = ink, 0 = paper, one byte per pixel while we work on it.
struct Page {
    int rows = 0;
    int cols = pageWidth;
    std::vector<std::uint8_t> ink;
    Page() = default;
    Page(int r, int c) : rows(r), cols(c), ink(static_cast<std::size_t>(r) * c, 0) {}
    std::uint8_t at(int r, int c) const { return ink[static_cast<std::size_t>(r) * cols + c]; }
    std::uint8_t& at(int r, int c) { return ink[static_cast<std::size_t>(r) * cols + c]; }
};

// Binary PBM ("P4"), rows padded to whole bytes, 1 = black = ink.
std::string encodePbm(const Page& page);
bool decodePbm(const std::string& bytes, Page& page, std::string& error);

struct GlyphBits {
    int advance = 0;              // whole pixels
    int left = 0;                 // bitmap offset from the pen, to the right
    int top = 0;                  // rows from the top of the bitmap up to the baseline
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> bits;  // width x rows, 1 = ink
};

// One run of text in one weight.
struct Span {
    std::u32string text;
    bool bold = false;
};

// Regular and bold faces at one pixel size.
class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    bool open(const std::string& regularPath, const std::string& boldPath, int pixelSize,
              std::string& error);
    // Null (and an error naming the character) when the face lacks the glyph.
    const GlyphBits* glyph(char32_t c, bool bold, std::string& error);

    // Width of a run in pixels (sum of advances) and the columns of its ink
    // relative to the pen start; inkFirst > inkLast when there is no ink.
    struct Extent {
        int advance = 0;
        int inkFirst = 1;
        int inkLast = 0;
    };
    bool measure(const std::vector<Span>& spans, Extent& extent, std::string& error);

    // Draws a run with its pen starting at column x and its baseline at row y.
    bool draw(Page& page, const std::vector<Span>& spans, int x, int y, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The page description of content/text/pages.list.
struct PageEntry {
    std::string name;    // output file stem
    std::string kind;    // "text", "list" or "list-lit"
    int rows = 0;
    std::string source;  // relative to content/text/
};

struct PageSetup {
    std::string regularFont;
    std::string boldFont;
    int pixelSize = 0;
    std::vector<PageEntry> pages;
};

bool readSetup(const std::string& listPath, PageSetup& setup, std::string& error);

// Layout of a text page into lines. Markup, one source line at a time:
//   "# words"   a title line in bold, never wrapped;
//   "| words"   a line of its own, never wrapped;
//   blank line  ends a paragraph and leaves one empty line;
//   other text  joins into a paragraph that is wrapped to the page width;
//   "*"         inside any text switches between regular and bold.
// The source "%" starts a comment line.
using Line = std::vector<Span>;
bool layoutText(Fonts& fonts, const std::string& utf8, std::vector<Line>& lines,
                std::string& error);

bool renderTextPage(Fonts& fonts, const std::string& utf8, int rows, Page& page,
                    std::string& error);

// List geometry: heading band, track bands and the link band.
inline constexpr int listHeadingTop = 46;
inline constexpr int listHeadingBottom = 54;
inline constexpr int listTop = 70;
inline constexpr int listRowHeight = 18;
inline constexpr int listBands = 9;
inline constexpr int listTitleIndent = 18;  // title column after "number|"

// Source: "heading: text" and "band <k>: text" lines; bold selects the lit look.
// In "band 0: 1.|Copper Morning" the text after "|" starts at a fixed column,
// so the titles line up in both weights.
bool renderListPage(Fonts& fonts, const std::string& utf8, int rows, bool bold, Page& page,
                    std::string& error);

bool renderEntry(Fonts& fonts, const std::string& textDir, const PageEntry& entry, Page& page,
                std::string& error);

bool readFile(const std::string& path, std::string& bytes);
bool writeFile(const std::string& path, const std::string& bytes);

std::u32string decodeUtf8(const std::string& s, bool& ok);

}  // namespace textpages
