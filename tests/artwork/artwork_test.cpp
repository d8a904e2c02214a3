// The pictures under content/pictures: that the generator makes exactly the
// committed files, that every file has the format and size the embedder and
// the manifest expect, and that the looks with fixed patterns are exact.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// LUMI_ROOT has to arrive from the build as a string literal, so the tests find the source tree
// whatever directory they run in. The reproduction test also lists this whole directory, so an
// extra file dropped into it fails that test.
const fs::path kPictures = fs::path(LUMI_ROOT) / "content" / "pictures";

// Height comes before width here, the same order as the manifest's fields, so a row can be
// compared with a manifest entry without swapping.
struct Expected {
    const char* file;
    int rows;
    int cols;
    bool rgb;  // true: opaque RGB; false: RGBA
};

// This table drives the format and manifest tests, and its length is compared with the number of
// files the generator makes. A new picture therefore needs a row here as well as a committed file
// and a manifest line.
const Expected kExpected[] = {
    {"background.png", 268, 421, true},     {"panel.png", 268, 288, false},       {"knob_dot.png", 5, 5, false},
    {"knob_dot_muted.png", 5, 5, false},    {"button0_lit.png", 13, 18, false},   {"button0_unlit.png", 13, 18, false},
    {"button1_lit.png", 13, 15, false},     {"button1_unlit.png", 13, 15, false}, {"button2_lit.png", 13, 18, false},
    {"button2_unlit.png", 13, 18, false},   {"button3_lit.png", 28, 28, false},   {"button3_unlit.png", 28, 28, false},
    {"button4_lit.png", 26, 26, false},     {"button4_unlit.png", 26, 26, false}, {"button5_lit.png", 48, 16, false},
    {"button5_unlit.png", 48, 16, false},   {"button6_lit.png", 26, 26, false},   {"button6_unlit.png", 26, 26, false},
    {"arrow_up_lit.png", 11, 7, false},     {"arrow_up_unlit.png", 11, 7, false}, {"arrow_down_lit.png", 11, 7, false},
    {"arrow_down_unlit.png", 11, 7, false}, {"icon.png", 32, 32, false},
};

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened yields an
// empty string rather than an error, so callers that compare two files must also rule out empty
// ones.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A decoded PNG as stored: header fields and 8-bit samples.
struct Png {
    // Becomes true only after the whole file has been read. The header fields may already be
    // filled while this is still false, for instance for a 16-bit picture, whose samples stay
    // empty.
    bool ok = false;
    int rows = 0, cols = 0, bitDepth = 0, colourType = -1, interlace = -1, channels = 0;
    std::vector<std::uint8_t> samples;
    // Samples lie row by row with the channels interleaved. In a 5-column RGBA picture, pixel (1,
    // 2) starts at (1 * 5 + 2) * 4 = 28. Nothing checks the range, so r and c must lie inside the
    // picture.
    const std::uint8_t* at(int r, int c) const { return &samples[(static_cast<std::size_t>(r) * cols + c) * channels]; }
    // Needs a four-channel picture: with three channels, index 3 would be the red of the next
    // pixel. Tests assert the channel count or the colour type for this reason, or read only files
    // listed as RGBA.
    int alpha(int r, int c) const { return at(r, c)[3]; }
    // Packs the colour as 0xRRGGBB, so the bytes FC, 01, 08 give 0xFC0108 and can be compared with
    // a literal. Alpha is left out.
    std::uint32_t rgb(int r, int c) const {
        const std::uint8_t* p = at(r, c);
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    // The weights add up to 1, so the result runs from 0 for black to 255 for white. Alpha plays
    // no part: a clear pixel still reports the brightness of its stored colour.
    double luma(int r, int c) const {
        const std::uint8_t* p = at(r, c);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
};

// Decodes with no libpng transformations requested, so the samples are the stored ones and the
// format tests see the file as it is. Failure is reported through ok, never by a test assertion
// here.
Png readPng(const fs::path& path) {
    Png png;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return png;
    png_structp rd = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(rd);
    // No error callback was passed, so libpng reports a fatal error by jumping back to this point,
    // where setjmp then returns non-zero. It has to stand before the first call that reads from
    // the file.
    if (setjmp(png_jmpbuf(rd))) {
        png_destroy_read_struct(&rd, &info, nullptr);
        std::fclose(file);
        png.ok = false;
        return png;
    }
    png_init_io(rd, file);
    png_read_info(rd, info);
    png.cols = static_cast<int>(png_get_image_width(rd, info));
    png.rows = static_cast<int>(png_get_image_height(rd, info));
    png.bitDepth = png_get_bit_depth(rd, info);
    png.colourType = png_get_color_type(rd, info);
    png.interlace = png_get_interlace_type(rd, info);
    png.channels = png_get_channels(rd, info);
    // At 8 bits a sample is exactly one byte, which makes rows * cols * channels the right buffer
    // size. A palette picture can pass this test with one channel; the colour type check in the
    // format test catches that.
    if (png.bitDepth == 8 && png.interlace == PNG_INTERLACE_NONE) {
        png.samples.resize(static_cast<std::size_t>(png.rows) * png.cols * png.channels);
        // libpng wants one pointer per row. These point into the single samples buffer, so it must
        // not be resized between here and the end of the read.
        std::vector<png_bytep> rows(static_cast<std::size_t>(png.rows));
        for (int r = 0; r < png.rows; ++r)
            rows[static_cast<std::size_t>(r)] = &png.samples[static_cast<std::size_t>(r) * png.cols * png.channels];
        png_read_image(rd, rows.data());
        // Reads the chunks after the pixel data. An error there still jumps to the handler, which
        // is why ok is set only afterwards.
        png_read_end(rd, nullptr);
        png.ok = true;
    }
    png_destroy_read_struct(&rd, &info, nullptr);
    std::fclose(file);
    return png;
}

Png committed(const std::string& name) { return readPng(kPictures / name); }

// ------------------------------------------------------------ reproduction --

class TempDir {
   public:
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy of
    // the pattern. If it fails, path_ stays empty, and the user of the class must check for that.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "lumi_artwork_XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

   private:
    fs::path path_;
};

TEST(ArtworkGenerator, RemakesEveryCommittedPictureByteForByte) {
    TempDir out;
    ASSERT_FALSE(out.path().empty());
    // Both paths are quoted so that spaces in them survive the shell.
    std::string command = std::string("\"") + MAKE_ARTWORK + "\" \"" + out.path().string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // Directory iteration has no fixed order; sets make the comparison of names independent of it.
    std::set<std::string> made, stored;
    for (const auto& e : fs::directory_iterator(out.path())) made.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(kPictures)) stored.insert(e.path().filename().string());
    EXPECT_EQ(made, stored) << "the generator's files and the committed files differ in names";
    EXPECT_EQ(made.size(), std::size(kExpected));

    for (const std::string& name : made) {
        std::string fresh = readBytes(out.path() / name);
        std::string kept = readBytes(kPictures / name);
        // Two unreadable files would both come back empty and compare equal, so emptiness is ruled
        // out separately.
        EXPECT_FALSE(fresh.empty()) << name;
        // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message, which
        // gives the two sizes instead.
        EXPECT_TRUE(fresh == kept) << name << " differs from the committed file (" << fresh.size() << " vs "
                                   << kept.size() << " bytes); rerun the artwork_pictures target";
    }
}

// ------------------------------------------------------------------ format --

TEST(ArtworkFiles, HaveTheFormatAndSizeTheEmbedderReads) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.file);
        Png png = committed(e.file);
        ASSERT_TRUE(png.ok) << "not an 8-bit, non-interlaced PNG";
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
        EXPECT_EQ(png.colourType, e.rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(png.rows, e.rows);
        EXPECT_EQ(png.cols, e.cols);
        // No time stamp: the bytes must depend on the pixels only.
        EXPECT_EQ(readBytes(kPictures / e.file).find("tIME"), std::string::npos);
    }
}

TEST(ArtworkFiles, ManifestNamesThemWithTheirSizes) {
    std::ifstream in(fs::path(LUMI_ROOT) / "content" / "assets.manifest");
    ASSERT_TRUE(in.good());
    std::map<std::string, std::pair<int, int>> listed;  // file -> rows, cols
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, kind, file;
        int rows = 0, cols = 0;
        // Fields are separated by white space. A line with fewer than five leaves file empty, so
        // it is not listed below.
        fields >> name >> kind >> rows >> cols >> file;
        EXPECT_EQ(file.find("standin/pictures/"), std::string::npos) << name << " still names a stand-in";
        // rfind with position 0 is a prefix test, and 9 is the length of "pictures/":
        // "pictures/panel.png" is stored as "panel.png". If a file is named twice, the later line
        // wins.
        if (file.rfind("pictures/", 0) == 0) listed[file.substr(9)] = {rows, cols};
    }
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.file);
        // Asserted before the lookup below, because operator[] would insert a 0 by 0 entry for a
        // missing name.
        ASSERT_EQ(listed.count(e.file), 1u) << "missing from the manifest";
        EXPECT_EQ(listed[e.file], std::make_pair(e.rows, e.cols));
    }
    EXPECT_FALSE(fs::exists(fs::path(LUMI_ROOT) / "content" / "standin" / "pictures"));
}

// ------------------------------------------------------- exact patterns ----

const int kDotAlpha[5][5] = {
    {0, 53, 74, 53, 0}, {53, 128, 165, 128, 53}, {74, 165, 255, 165, 74}, {53, 128, 165, 128, 53}, {0, 53, 74, 53, 0},
};

TEST(ArtworkLooks, KnobDotsHaveTheirPatternAndColour) {
    const struct {
        const char* file;
        std::uint32_t colour;
    } dots[] = {{"knob_dot.png", 0xFC0108}, {"knob_dot_muted.png", 0x000000}};
    for (const auto& dot : dots) {
        SCOPED_TRACE(dot.file);
        Png png = committed(dot.file);
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.channels, 4);
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) {
                EXPECT_EQ(png.alpha(r, c), kDotAlpha[r][c]) << "at " << r << "," << c;
                // Colour is compared only where something shows; a fully clear pixel may store any
                // colour.
                if (kDotAlpha[r][c] > 0) {
                    EXPECT_EQ(png.rgb(r, c), dot.colour) << "at " << r << "," << c;
                }
            }
        }
    }
}

const int kArrowUp[11][7] = {
    {0, 0, 0, 128, 0, 0, 0},     {0, 0, 0, 255, 0, 0, 0},         {0, 0, 128, 255, 128, 0, 0},
    {0, 0, 255, 255, 255, 0, 0}, {0, 128, 255, 255, 255, 128, 0}, {0, 255, 255, 255, 255, 255, 0},
    {0, 0, 0, 255, 0, 0, 0},     {0, 0, 0, 255, 0, 0, 0},         {0, 0, 0, 255, 0, 0, 0},
    {0, 0, 0, 255, 0, 0, 0},     {0, 0, 0, 255, 0, 0, 0},
};

TEST(ArtworkLooks, ArrowsHaveTheirPatternAndColour) {
    const struct {
        const char* file;
        bool up;
        std::uint32_t colour;
    } arrows[] = {{"arrow_up_lit.png", true, 0x666957},
                  {"arrow_up_unlit.png", true, 0x90937A},
                  {"arrow_down_lit.png", false, 0x666957},
                  {"arrow_down_unlit.png", false, 0x90937A}};
    for (const auto& arrow : arrows) {
        SCOPED_TRACE(arrow.file);
        Png png = committed(arrow.file);
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.channels, 4);
        for (int r = 0; r < 11; ++r) {
            for (int c = 0; c < 7; ++c) {
                // The down arrow is the up arrow with its rows reversed: its row 10 is compared
                // with table row 0, the tip.
                int want = kArrowUp[arrow.up ? r : 10 - r][c];
                EXPECT_EQ(png.alpha(r, c), want) << "at " << r << "," << c;
                if (want > 0) {
                    EXPECT_EQ(png.rgb(r, c), arrow.colour) << "at " << r << "," << c;
                }
            }
        }
    }
}

TEST(ArtworkLooks, HiddenButtonsAreWhollyClear) {
    for (int i = 3; i <= 6; ++i) {
        for (const char* state : {"_lit.png", "_unlit.png"}) {
            std::string name = "button" + std::to_string(i) + state;
            SCOPED_TRACE(name);
            Png png = committed(name);
            ASSERT_TRUE(png.ok);
            // Checks every stored byte, so the colour under the clear pixels must be zero too, not
            // just the alpha.
            for (std::uint8_t b : png.samples) ASSERT_EQ(b, 0);
        }
    }
}

// Columns of the first and last clearly green pixel (the symbol) in a row.
std::pair<int, int> greenSpan(const Png& png, int r) {
    // Both stay -1 when the row has no green pixel. Gaps between green pixels are not reported, so
    // two separate bars give the outer edges of the pair.
    int first = -1, last = -1;
    for (int c = 0; c < png.cols; ++c) {
        const std::uint8_t* p = png.at(r, c);
        // Green must lead both red and blue by more than 25: (40, 66, 40) counts, (40, 65, 40)
        // does not.
        if (p[3] > 200 && p[1] > p[0] + 25 && p[1] > p[2] + 25) {
            if (first < 0) first = c;
            last = c;
        }
    }
    return {first, last};
}

TEST(ArtworkLooks, TransportButtonsShowTheirSymbolsOnAPlate) {
    for (int i = 0; i <= 2; ++i) {
        Png lit = committed("button" + std::to_string(i) + "_lit.png");
        Png unlit = committed("button" + std::to_string(i) + "_unlit.png");
        ASSERT_TRUE(lit.ok && unlit.ok);
        for (const Png* look : {&lit, &unlit}) {
            SCOPED_TRACE("button " + std::to_string(i) + (look == &lit ? " lit" : " unlit"));
            const Png& png = *look;
            // Transparent surround at the corners, an opaque dark plate inside.
            for (auto [r, c] : {std::pair{0, 0}, {0, png.cols - 1}, {png.rows - 1, 0}, {png.rows - 1, png.cols - 1}})
                EXPECT_EQ(png.alpha(r, c), 0) << "corner " << r << "," << c;
            EXPECT_EQ(png.alpha(png.rows / 2, 2), 255);
            EXPECT_EQ(png.alpha(2, png.cols / 2), 255);
            // The plate's edge on its shaded sides (bottom and right) is dark.
            for (int c = 3; c < png.cols - 3; ++c) {
                // The edge is the last row but one. For a 13 by 18 button that is row 11, columns
                // 3 to 14, which leaves out the corners.
                EXPECT_GT(png.alpha(png.rows - 2, c), 200) << "bottom edge, column " << c;
                EXPECT_LT(png.luma(png.rows - 2, c), 60.0) << "bottom edge, column " << c;
            }
            for (int r = 3; r < png.rows - 3; ++r) {
                EXPECT_GT(png.alpha(r, png.cols - 2), 200) << "right edge, row " << r;
                EXPECT_LT(png.luma(r, png.cols - 2), 60.0) << "right edge, row " << r;
            }
            // The symbol's shape, from where the green lies in the middle row
            // and three rows above it.
            const int mid = png.rows / 2;
            auto middle = greenSpan(png, mid), upper = greenSpan(png, mid - 3);
            // Without these two assertions a missing symbol could pass, since -1 is less than any
            // real column.
            ASSERT_GE(middle.first, 0);
            ASSERT_GE(upper.first, 0);
            if (i == 0) {
                // A triangle pointing left reaches furthest left at its middle row, so the green
                // starts earlier there than three rows up.
                EXPECT_LT(middle.first, upper.first) << "previous: triangles point left";
            }
            if (i == 2) {
                EXPECT_GT(middle.second, upper.second) << "next: triangles point right";
            }
            if (i == 1) {
                EXPECT_EQ(middle, upper) << "pause: upright bars";
            }
        }
        // Bright green when lit, dark green when not.
        int litGreen = 0, unlitGreen = 0;
        // Takes the strongest green value anywhere in each look. One pair of loops serves both,
        // which relies on the lit and unlit pictures being the same size.
        for (int r = 0; r < lit.rows; ++r)
            for (int c = 0; c < lit.cols; ++c) {
                litGreen = std::max(litGreen, int{lit.at(r, c)[1]});
                unlitGreen = std::max(unlitGreen, int{unlit.at(r, c)[1]});
            }
        EXPECT_GE(litGreen, 200) << "button " << i;
        EXPECT_LE(unlitGreen, 120) << "button " << i;
    }
}

// --------------------------------------------------- the front and paper ---

TEST(ArtworkPanel, IsOpaquePaperWithAFeatheredRightEdge) {
    Png panel = committed("panel.png");
    ASSERT_TRUE(panel.ok);
    for (int r = 0; r < panel.rows; ++r) {
        for (int c = 0; c < 256; ++c) ASSERT_EQ(panel.alpha(r, c), 255) << "at " << r << "," << c;
        // Column 287 is the last of the panel's 288. The alpha in columns 256 to 286 is left
        // unchecked, so the shape of the fade is free.
        EXPECT_EQ(panel.alpha(r, 287), 0) << "row " << r;
        // Light paper under the text columns, so dark text reads on it.
        for (int c = 9; c < 213; c += 17) EXPECT_GT(panel.luma(r, c), 200.0) << "at " << r << "," << c;
    }
    // The arrows stand out from the paper they lie on (rows 4 to 14 and 253
    // to 263, columns 222 to 228).
    const double litArrow = 0.299 * 0x66 + 0.587 * 0x69 + 0.114 * 0x57;
    const double unlitArrow = 0.299 * 0x90 + 0.587 * 0x93 + 0.114 * 0x7A;
    for (int top : {4, 253})
        for (int r = top; r < top + 11; ++r)
            for (int c = 222; c < 229; ++c) {
                // The unlit arrow's luma is about 143.3, so the paper must exceed about 193.3
                // here. The lit arrow, at about 102.1, asks for less.
                EXPECT_GT(panel.luma(r, c), unlitArrow + 50.0) << "at " << r << "," << c;
                EXPECT_GT(panel.luma(r, c), litArrow + 50.0) << "at " << r << "," << c;
            }
}

TEST(ArtworkBackground, KnobFaceShowsBothDotsAlongTheirWholePath) {
    Png bg = committed("background.png");
    ASSERT_TRUE(bg.ok);
    // The dot's top-left corner follows the knob indicator's rule; under its
    // centre the knob face must be neither near black (the muted dot) nor
    // saturated red (the normal dot).
    const double zero = 225.0 * M_PI / 180.0, full = -45.0 * M_PI / 180.0;
    for (int volume = 0; volume <= 100; ++volume) {
        // Volume 0 to 100 sweeps 270 degrees, from 225 down to -45, or 2.7 degrees a step.
        double angle = zero - (zero - full) * (volume * 0.01);
        // The cast truncates the corner first, then 2 moves to the centre of the 5-pixel dot. At
        // volume 0, 84 + 10.6 truncates to 94, giving row 96, and 361 - 10.6 truncates to 350,
        // giving column 352.
        int row = static_cast<int>(84 - 15 * std::sin(angle)) + 2;
        int col = static_cast<int>(15 * std::cos(angle) + 361) + 2;
        const std::uint8_t* p = bg.at(row, col);
        EXPECT_GT(bg.luma(row, col), 110.0) << "volume " << volume;
        // Red and green must stay close, whereas in the red dot, 0xFC0108, they differ by 251.
        EXPECT_LT(std::abs(int{p[0]} - int{p[1]}), 30) << "volume " << volume;
    }
}

TEST(ArtworkBackground, ButtonsSitInTheDarkStrip) {
    Png bg = committed("background.png");
    ASSERT_TRUE(bg.ok);
    // The pockets around the three transport buttons are dark, the faceplate
    // above the strip is light.
    const int cols[3][2] = {{280, 18}, {314, 15}, {344, 18}};
    for (const auto& b : cols) {
        // Each pair is a first column and a width, so the first button covers columns 280 to 297.
        for (int c = b[0]; c < b[0] + b[1]; ++c) {
            // Rows 236 and 250 leave 13 rows between them, the height of the transport buttons.
            EXPECT_LT(bg.luma(236, c), 60.0) << "above button at column " << c;
            EXPECT_LT(bg.luma(250, c), 60.0) << "below button at column " << c;
        }
    }
    for (int c = 270; c < 370; c += 7) EXPECT_GT(bg.luma(212, c), 120.0) << "faceplate at column " << c;
}

}  // namespace
