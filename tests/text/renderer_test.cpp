// The renderer's own rules: the PBM layout, the markup, wrapping, and the
// failures it must report instead of writing a wrong page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "textpages.h"

using namespace textpages;
using texttest::openFonts;

namespace {

class Renderer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(openFonts(fonts, setup)); }

    // For sources that must lay out without error. A failure is recorded but does not stop the
    // test, so callers check the number of lines with an ASSERT before they index the result.
    std::vector<Line> layout(const std::string& text) {
        std::vector<Line> lines;
        std::string error;
        EXPECT_TRUE(layoutText(fonts, text, lines, error)) << error;
        return lines;
    }

    // Joins the spans and drops their weight, so a line's text can be compared without regard to
    // where the markup split it.
    static std::u32string plain(const Line& line) {
        std::u32string s;
        for (const Span& span : line) s += span.text;
        return s;
    }

    Fonts fonts;
    PageSetup setup;
};

// Builds n verbatim source lines, numbered from 0. The leading "| " keeps them from being joined
// into one wrapped paragraph, so n here is also the number of lines on the page.
std::string lines(int n, const std::string& word) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "| " + word + " " + std::to_string(i) + "\n";
    return s;
}

}  // namespace

TEST(Pbm, RowsArePaddedAndTheLeftmostPixelIsTheTopBit) {
    Page page(2, 204);
    page.at(0, 0) = 1;
    page.at(0, 9) = 1;
    page.at(1, 203) = 1;
    const std::string bytes = encodePbm(page);
    const std::string header = "P4\n204 2\n";
    // 204 columns take 25.5 bytes, padded to 26, so two rows make 52 bytes.
    ASSERT_EQ(bytes.size(), header.size() + 52);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // The cast matters where char is signed: 0x80 would otherwise read as -128 and never equal the
    // expected value.
    const auto at = [&](int i) { return static_cast<unsigned char>(bytes[header.size() + i]); };
    EXPECT_EQ(at(0), 0x80);
    // Column 9 falls in byte 9 / 8 = 1 at bit 9 % 8 = 1 from the top, and 0x80 >> 1 is 0x40.
    EXPECT_EQ(at(1), 0x40);
    EXPECT_EQ(at(25), 0x00);
    EXPECT_EQ(at(26 + 25), 0x10);  // column 203 is bit 3 of the row's last, half-used byte
    Page back;
    std::string error;
    ASSERT_TRUE(decodePbm(bytes, back, error)) << error;
    EXPECT_EQ(back.rows, 2);
    EXPECT_EQ(back.cols, 204);
    EXPECT_EQ(back.ink, page.ink);
}

TEST(Pbm, RejectsOtherFormatsAndWrongLengths) {
    Page page(3, 204);
    const std::string good = encodePbm(page);
    Page out;
    std::string error;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Three rows hold 3 * 26 = 78 raster bytes. The short case has 77 and the long one 79, because
    // adding the char '\0' to a std::string appends a real byte.
    for (const Case& c : {Case{"plain PBM", "P1\n204 3\n" + good.substr(10)},
                          Case{"short raster", good.substr(0, good.size() - 1)},
                          Case{"long raster", good + '\0'},
                          Case{"no size", std::string("P4\n")}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodePbm(c.bytes, out, error));
    }
}

TEST_F(Renderer, MarkupMakesTitlesBoldAndKeepsVerbatimLines) {
    // The comment line leaves nothing behind and the blank lines at the end are dropped. What
    // remains is the title, the verbatim line, two blank lines and the paragraph, five in all.
    const auto ls = layout(
        "% a comment\n"
        "# Title *stays* on\n"
        "| first   line\n"
        "\n\n"
        "plain *bold words* plain\n"
        "\n\n\n");
    ASSERT_EQ(ls.size(), 5u);
    ASSERT_EQ(ls[0].size(), 3u);  // "#" is bold, "*" turns it regular and back
    EXPECT_TRUE(ls[0][0].bold);
    EXPECT_FALSE(ls[0][1].bold);
    EXPECT_EQ(ls[0][1].text, U"stays");
    EXPECT_EQ(plain(ls[1]), U"first   line");
    EXPECT_TRUE(ls[2].empty());
    EXPECT_TRUE(ls[3].empty());
    ASSERT_EQ(ls[4].size(), 3u);
    EXPECT_EQ(ls[4][1].text, U"bold words");
    EXPECT_TRUE(ls[4][1].bold);
    EXPECT_FALSE(ls[4][2].bold);
}

TEST_F(Renderer, ParagraphsWrapWithinTheInkColumns) {
    std::string para;
    for (int i = 0; i < 60; ++i) para += "wrapping words go on ";
    const auto ls = layout(para);
    // Proves that the text really wrapped, and that ls[0] exists for the check further down.
    ASSERT_GT(ls.size(), 5u);
    std::string error;
    for (const Line& l : ls) {
        Fonts::Extent e;
        ASSERT_TRUE(fonts.measure(l, e, error));
        // Lines are drawn from column inkLeft + 1, so adding the offset of the last ink gives the
        // column it reaches on the page.
        EXPECT_LE(inkLeft + 1 + e.inkLast, inkRight);
    }
    // Greedy: each line but the last is too full to take the next word.
    Fonts::Extent e;
    // The word is added to the last span of the first line, so it is measured in that span's
    // weight.
    Line longer = ls[0];
    longer.back().text += U" wrapping";
    ASSERT_TRUE(fonts.measure(longer, e, error));
    EXPECT_GT(inkLeft + 1 + e.inkLast, inkRight);
}

TEST_F(Renderer, OverflowFailsSayingByHowManyLines) {
    Page page;
    std::string error;
    // Four lines of 13 rows fill the 52 rows exactly, the largest text that still fits.
    EXPECT_TRUE(renderTextPage(fonts, lines(4, "fits"), 4 * lineHeight, page, error)) << error;
    EXPECT_EQ(page.rows, 52);
    struct Case {
        int textLines;
        const char* message;
    };
    // On a page of four lines, five overflow by 1 and seven by 3. The space after "line" makes a
    // wrong plural, "by 1 lines", fail.
    for (const Case& c : {Case{5, "by 1 line "}, Case{7, "by 3 lines"}}) {
        error.clear();
        EXPECT_FALSE(renderTextPage(fonts, lines(c.textLines, "long"), 4 * lineHeight, page, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(Renderer, RefusesWhatDoesNotFitOrCannotBeDrawn) {
    std::vector<Line> ls;
    std::string error;
    // One word with no place to break: even at 4 pixels a letter it would need 240 of the page's
    // 204 columns.
    const std::string wide(60, 'W');
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // The wide word is tried as paragraph, verbatim and title text. The last two cases differ in
    // kind: the first is well-formed UTF-8 for a character the fonts lack, the second ends on a
    // lead byte with no continuation.
    for (const Case& c : {Case{"wide word", "a " + wide + " b", "too wide"},
                          Case{"wide verbatim line", "| " + wide, "too wide"},
                          Case{"wide title", "# " + wide, "too wide"},
                          Case{"missing glyph", "\xe4\xb8\xad", "U+4E2D"},
                          Case{"bad UTF-8", "caf\xc3", "UTF-8"}}) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(layoutText(fonts, c.text, ls, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Russian typesetting in the real sources: a one-letter word or a two-letter
// preposition never ends a line, and a dash never starts one.
TEST_F(Renderer, ShortWordsHoldOnToTheNextAndDashesToThePrevious) {
    const auto ls = layout(
        "Слово к слову, и в лес, и на мост, и по полю — и к дому, и в сад, и у реки, а за ней — "
        "снова в путь, и к ночи — домой.");
    ASSERT_GT(ls.size(), 2u);
    for (const Line& l : ls) {
        const std::u32string s = plain(l);
        ASSERT_FALSE(s.empty());
        EXPECT_NE(s[0], U'—');
        // What follows the last space is the line's last word, punctuation included. A line ending
        // in "и в" would give a length of 1 and fail; a line with no space is a single word and is
        // not checked.
        const auto lastSpace = s.find_last_of(U' ');
        if (lastSpace != std::u32string::npos) {
            EXPECT_GT(s.size() - lastSpace - 1, 2u) << "line ends in a short word";
        }
    }
}

TEST_F(Renderer, ListRejectsInkOutsideItsRowsAndUnknownBands) {
    Page page;
    std::string error;
    struct Case {
        const char* what;
        const char* text;
        const char* message;
    };
    // The "p" and "y" of "Spy" reach below the heading's last row, band 9 is the first past the
    // link's band 8, and the long number before the "|" leaves no room for the title after it.
    for (const Case& c : {Case{"descender in heading", "heading: Spy", "rows 46 to 54"},
                          Case{"band out of range", "band 9: x", "bad band"},
                          Case{"unknown key", "title: x", "unknown key"},
                          Case{"long number", "band 0: 1234567.|x", "runs into the title"}}) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(renderListPage(fonts, c.text, 268, false, page, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // One band without a heading is accepted, so the failures above do not come from entries left
    // out.
    EXPECT_TRUE(renderListPage(fonts, "band 8: lumivorten.example", 268, true, page, error)) << error;
}

// The arrows that name the Left and Right keys read as arrows, not as the
// chevrons "<" and ">": a shaft of at least five pixels in one row, the head
// on the side the arrow points to, in both weights.
TEST_F(Renderer, ArrowsHaveAShaftAndPointTheirWay) {
    struct Case {
        char32_t arrow;
        char32_t chevron;
        bool pointsLeft;
    };
    for (bool bold : {false, true})
        for (const Case& c : {Case{U'←', U'<', true}, Case{U'→', U'>', false}}) {
            SCOPED_TRACE(std::string(bold ? "bold " : "regular ") + (c.pointsLeft ? "left" : "right"));
            std::string error;
            const GlyphBits* a = fonts.glyph(c.arrow, bold, error);
            const GlyphBits* v = fonts.glyph(c.chevron, bold, error);
            ASSERT_NE(a, nullptr) << error;
            ASSERT_NE(v, nullptr) << error;
            // The glyphs' height on the line is not compared, so a chevron merely moved up or down
            // still counts as the same drawing.
            EXPECT_FALSE(a->width == v->width && a->rows == v->rows && a->bits == v->bits)
                << "the arrow is drawn as the chevron";
            // The shaft is taken to be the row with the longest unbroken run of ink; among equal
            // runs the topmost row wins, since only a longer one replaces it.
            int longestRun = 0, shaftRow = -1;
            for (int r = 0; r < a->rows; ++r) {
                int run = 0;
                for (int x = 0; x < a->width; ++x) {
                    run = a->bits[r * a->width + x] ? run + 1 : 0;
                    if (run > longestRun) longestRun = run, shaftRow = r;
                }
            }
            // The head is looked for in row shaftRow - 1, so a shaft in row 0, or none found (-1),
            // must stop the test before that row is indexed.
            EXPECT_GE(longestRun, 5);
            // The head: ink above the shaft near the pointed end only.
            ASSERT_GT(shaftRow, 0);
            // The bounds start crossed, so a row without ink leaves inkRight at -1 for the next
            // check to catch. Both names hide the page constants used in the tests above.
            int inkLeft = a->width, inkRight = -1;
            for (int x = 0; x < a->width; ++x)
                if (a->bits[(shaftRow - 1) * a->width + x]) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
            ASSERT_GE(inkRight, 0) << "no head";
            // In a glyph 7 wide the half is 3: a left arrow's head must keep to columns 0 to 2, a
            // right arrow's to columns 3 to 6.
            if (c.pointsLeft) {
                EXPECT_LT(inkRight, a->width / 2);
            } else {
                EXPECT_GE(inkLeft, a->width / 2);
            }
            // On the line: the shaft sits where the en dash does.
            const GlyphBits* dash = fonts.glyph(U'–', bold, error);
            ASSERT_NE(dash, nullptr) << error;
            // top counts rows up from the baseline, so a glyph with top 6 and its shaft in row 2
            // has the shaft at height 4, which must be the dash's own top.
            EXPECT_EQ(a->top - shaftRow, dash->top);
        }
}
