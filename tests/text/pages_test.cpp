// The committed pages: sizes the program's asset table expects, the list's
// row bands, margins, and that re-rendering the sources reproduces them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "textpages.h"

using namespace textpages;
using texttest::loadPage;
using texttest::openFonts;

namespace {

struct PageSize {
    const char* name;
    int rows;
};

// The program's asset table: every page 204 columns wide.
const PageSize kPages[] = {
    {"intro", 260},     {"list", 268},      {"list_lit", 268},  {"track0_en", 663},
    {"track0_ru", 793}, {"track1_en", 416}, {"track1_ru", 533}, {"track2_en", 429},
    {"track2_ru", 520}, {"track3_en", 494}, {"track3_ru", 494}, {"track4_en", 364},
    {"track4_ru", 390}, {"track5_en", 663}, {"track5_ru", 806}, {"track6_en", 338},
    {"track6_ru", 416}, {"track7_en", 351}, {"track7_ru", 390},
};

bool isTextPage(const std::string& name) { return name.rfind("list", 0) != 0; }

// Rows [first, last] and columns [left, right] that hold ink; empty when first > last.
struct InkBox {
    int first = 1, last = 0, left = 1, right = 0;
    bool empty() const { return first > last; }
};

InkBox inkBox(const Page& p, int rowFrom, int rowTo, int colFrom = 0) {
    InkBox b;
    for (int r = rowFrom; r <= rowTo; ++r)
        for (int c = colFrom; c < p.cols; ++c) {
            if (!p.at(r, c)) continue;
            if (b.empty()) {
                b = InkBox{r, r, c, c};
            } else {
                b.first = std::min(b.first, r);
                b.last = std::max(b.last, r);
                b.left = std::min(b.left, c);
                b.right = std::max(b.right, c);
            }
        }
    return b;
}

int inkCount(const Page& p, int rowFrom, int rowTo) {
    int n = 0;
    for (int r = rowFrom; r <= rowTo; ++r)
        for (int c = 0; c < p.cols; ++c) n += p.at(r, c);
    return n;
}

}  // namespace

TEST(TextPageFiles, HaveTheExactHeaderAndSizeOfTheirAsset) {
    for (const PageSize& ps : kPages) {
        SCOPED_TRACE(ps.name);
        std::string bytes;
        ASSERT_TRUE(readFile(texttest::pagePath(ps.name), bytes));
        const std::string header = "P4\n204 " + std::to_string(ps.rows) + "\n";
        ASSERT_GE(bytes.size(), header.size());
        EXPECT_EQ(bytes.substr(0, header.size()), header);
        EXPECT_EQ(bytes.size(), header.size() + 26u * static_cast<unsigned>(ps.rows));
        Page page;
        ASSERT_TRUE(loadPage(ps.name, page));
        EXPECT_EQ(page.rows, ps.rows);
        EXPECT_EQ(page.cols, 204);
        if (isTextPage(ps.name)) {
            EXPECT_EQ(ps.rows % lineHeight, 0);
        }
    }
}

TEST(TextPageFiles, ManifestEmbedsTheRenderedPagesAtTheirSizes) {
    std::ifstream in(std::string(LUMI_ROOT) + "/content/assets.manifest");
    ASSERT_TRUE(in);
    std::map<std::string, std::string> expected = {
        {"introTextAsset", "intro"}, {"trackListAsset", "list"}, {"trackListLitAsset", "list_lit"}};
    for (int e = 0; e < 8; ++e) {
        expected["trackText" + std::to_string(e) + "En"] = "track" + std::to_string(e) + "_en";
        expected["trackText" + std::to_string(e) + "Ru"] = "track" + std::to_string(e) + "_ru";
    }
    std::map<std::string, int> rowsOf;
    for (const PageSize& ps : kPages) rowsOf[ps.name] = ps.rows;
    std::string line;
    int seen = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name, kind, file;
        int rows = 0, cols = 0;
        if (!(ls >> name >> kind >> rows >> cols >> file) || name[0] == '#') continue;
        auto it = expected.find(name);
        if (it == expected.end()) continue;
        SCOPED_TRACE(name);
        ++seen;
        EXPECT_EQ(kind, "mask");
        EXPECT_EQ(file, "text/pages/" + it->second + ".pbm");
        EXPECT_EQ(rows, rowsOf[it->second]);
        EXPECT_EQ(cols, 204);
    }
    EXPECT_EQ(seen, static_cast<int>(expected.size()));
}

TEST(TextPageFiles, InkKeepsTwoBlankColumnsAtEitherSide) {
    for (const PageSize& ps : kPages) {
        SCOPED_TRACE(ps.name);
        Page page;
        ASSERT_TRUE(loadPage(ps.name, page));
        InkBox b = inkBox(page, 0, page.rows - 1);
        ASSERT_FALSE(b.empty());
        EXPECT_GE(b.left, 2);
        EXPECT_LE(b.right, 201);
    }
}

// A description fills its page: it ends within its last two lines, and its
// first line, the title, is set in bold (more ink per letter than the body).
TEST(TextPageFiles, DescriptionsFillTheirPagesBelowABoldTitle) {
    for (const PageSize& ps : kPages) {
        if (std::string(ps.name).rfind("track", 0) != 0) continue;
        SCOPED_TRACE(ps.name);
        Page page;
        ASSERT_TRUE(loadPage(ps.name, page));
        InkBox all = inkBox(page, 0, page.rows - 1);
        ASSERT_FALSE(all.empty());
        const int lastLine = all.last / lineHeight;
        EXPECT_GE(lastLine, page.rows / lineHeight - 2);
        InkBox title = inkBox(page, 0, lineHeight - 1);
        ASSERT_FALSE(title.empty());
        const double titleDensity = double(inkCount(page, 0, 12)) / (title.right - title.left + 1);
        const double bodyDensity =
            double(inkCount(page, 3 * lineHeight, 4 * lineHeight - 1)) /
            (inkBox(page, 3 * lineHeight, 4 * lineHeight - 1).right -
             inkBox(page, 3 * lineHeight, 4 * lineHeight - 1).left + 1);
        EXPECT_GT(titleDensity, bodyDensity * 1.2);
    }
}

// The list: a heading in rows 46 to 54, titles in the 18-row bands 0 to 6,
// band 7 empty, the link in band 8, nothing else, within the columns the
// list page shows.
TEST(TrackListPages, InkLiesInTheHeadingAndTheBandsOnly) {
    struct Case {
        const char* name;
        int left, right;
    };
    for (const Case& c : {Case{"list", 2, 164}, Case{"list_lit", 3, 187}}) {
        SCOPED_TRACE(c.name);
        Page page;
        ASSERT_TRUE(loadPage(c.name, page));
        InkBox heading = inkBox(page, listHeadingTop, listHeadingBottom);
        EXPECT_FALSE(heading.empty());
        EXPECT_TRUE(inkBox(page, 0, listHeadingTop - 1).empty());
        EXPECT_TRUE(inkBox(page, listHeadingBottom + 1, listTop - 1).empty());
        EXPECT_TRUE(inkBox(page, listTop + listBands * listRowHeight, page.rows - 1).empty());
        int total = inkCount(page, listHeadingTop, listHeadingBottom);
        for (int k = 0; k < listBands; ++k) {
            SCOPED_TRACE("band " + std::to_string(k));
            const int top = listTop + k * listRowHeight;
            const int bottom = top + listRowHeight - 1;
            InkBox b = inkBox(page, top, bottom);
            total += inkCount(page, top, bottom);
            if (k == 7) {
                EXPECT_TRUE(b.empty());
                continue;
            }
            ASSERT_FALSE(b.empty());
            // Set in the middle: clear of both band edges, so the shadow
            // of one row never reaches into the next.
            EXPECT_GE(b.first - top, 3);
            EXPECT_GE(bottom - b.last, 3);
            EXPECT_LE(std::abs((b.first - top) - (bottom - b.last)), 3);
        }
        EXPECT_EQ(total, inkCount(page, 0, page.rows - 1));
        InkBox all = inkBox(page, 0, page.rows - 1);
        EXPECT_GE(all.left, c.left);
        EXPECT_LE(all.right, c.right);
    }
}

TEST(TrackListPages, LitListIsTheBoldSetOfTheSameRows) {
    Page regular, lit;
    ASSERT_TRUE(loadPage("list", regular));
    ASSERT_TRUE(loadPage("list_lit", lit));
    for (int k = 0; k < listBands; ++k) {
        if (k == 7) continue;
        SCOPED_TRACE("band " + std::to_string(k));
        const int top = listTop + k * listRowHeight;
        const int bottom = top + listRowHeight - 1;
        InkBox r = inkBox(regular, top, bottom);
        InkBox b = inkBox(lit, top, bottom);
        ASSERT_FALSE(r.empty());
        ASSERT_FALSE(b.empty());
        // Same baseline, same start, wider and darker letters.
        EXPECT_EQ(r.last, b.last);
        EXPECT_LE(std::abs(r.left - b.left), 1);
        if (k < 7) {
            // The titles after their numbers line up in one column in both weights.
            EXPECT_EQ(inkBox(regular, top, bottom, 17).left, inkBox(lit, top, bottom, 17).left);
        }
        EXPECT_GT(b.right, r.right);
        EXPECT_GT(inkCount(lit, top, bottom), inkCount(regular, top, bottom) * 6 / 5);
    }
}

// Every line of every text page, as laid out from its source, keeps its ink
// inside its own 13-row band (baseline on row 11): the tallest capitals with
// marks (Ё, Й) reach row 0 at most, descenders row 12 at most.
TEST(TextSources, EveryLineKeepsItsInkInItsBand) {
    Fonts fonts;
    PageSetup setup;
    ASSERT_TRUE(openFonts(fonts, setup));
    for (const PageEntry& entry : setup.pages) {
        if (entry.kind != "text") continue;
        SCOPED_TRACE(entry.name);
        std::string source, error;
        ASSERT_TRUE(readFile(texttest::textDir() + "/" + entry.source, source));
        std::vector<Line> lines;
        ASSERT_TRUE(layoutText(fonts, source, lines, error)) << error;
        ASSERT_LE(static_cast<int>(lines.size()), entry.rows / lineHeight);
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (const Span& s : lines[i])
                for (char32_t ch : s.text) {
                    const GlyphBits* g = fonts.glyph(ch, s.bold, error);
                    ASSERT_NE(g, nullptr) << error;
                    if (g->rows == 0) continue;
                    EXPECT_LE(g->top, baselineRow) << "line " << i + 1;
                    EXPECT_LE(g->rows - g->top, lineHeight - baselineRow) << "line " << i + 1;
                }
        // And the drawn page agrees: rendering each line alone into one band
        // gives exactly that band of the page.
        Page page;
        ASSERT_TRUE(renderTextPage(fonts, source, entry.rows, page, error)) << error;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Page band(lineHeight, pageWidth);
            ASSERT_TRUE(fonts.draw(band, lines[i], inkLeft + 1, baselineRow, error)) << error;
            const auto from = page.ink.begin() + static_cast<std::ptrdiff_t>(i * lineHeight * pageWidth);
            EXPECT_TRUE(std::equal(band.ink.begin(), band.ink.end(), from)) << "line " << i + 1;
        }
    }
}

TEST(TextSources, RenderToTheCommittedPages) {
    Fonts fonts;
    PageSetup setup;
    ASSERT_TRUE(openFonts(fonts, setup));
    ASSERT_EQ(setup.pages.size(), std::size(kPages));
    for (const PageEntry& entry : setup.pages) {
        SCOPED_TRACE(entry.name);
        Page page;
        std::string error;
        ASSERT_TRUE(renderEntry(fonts, texttest::textDir(), entry, page, error)) << error;
        std::string committed;
        ASSERT_TRUE(readFile(texttest::pagePath(entry.name), committed));
        EXPECT_TRUE(encodePbm(page) == committed)
            << entry.name << ".pbm differs from its source; run textpages content/text";
    }
}
