// textpages: sets the page sources of content/text/ into the 1-bit pages the
// program embeds (content/text/pages/<name>.pbm).
//
//   textpages <content/text> [--check] [--lines] [--out <dir>] [--preview <dir>]
//
// Without options every page of pages.list is rendered and written. --check
// renders and compares with the files on disk instead and fails on any
// difference. --preview also writes each page as a PPM on paper colour with
// the program's shadow, for looking at; --lines prints how the texts broke.
#include "textpages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace textpages;

namespace {

// Packs each code point into one, two or three bytes by its size. U+0432 is below 0x800, so it
// becomes 0xC0 | 0x10 and 0x80 | 0x32, the bytes D0 B2.
std::string encodeUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The program's look: ink in the shadow colour, a soft shadow one row down.
std::string previewPpm(const Page& page) {
    const int H = page.rows;
    const int W = page.cols;
    std::vector<int> m(static_cast<std::size_t>(H) * W);
    // The modulo keeps the index in range for row 0, which would otherwise read row -1. The blur
    // below never looks above row 1, so the wrapped row adds no shadow.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) m[r * W + c] = page.at((r + H - 1) % H, c) ? 255 : 0;
    for (int pass = 0; pass < 3; ++pass) {
        // Border cells the blur skips stay at 1, which the later >> 1 turns into no shadow.
        std::vector<int> out(m.size(), 1);
        for (int r = 2; r < H - 1; ++r)
            for (int c = 2; c < W - 1; ++c) {
                int s = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) s += m[(r + dr) * W + c + dc];
                // Divides the sum of nine cells by 9 in fixed point, as 932068 / 2^23 is just over
                // 1/9. Nine cells of 255 give 2295, the product 2139096060 still fits a 32-bit
                // int, and the result is 255.
                out[r * W + c] = (s * 932068) >> 23;
            }
        m.swap(out);
    }
    const int paper[3] = {0xEF, 0xEA, 0xDA};
    const int ink[3] = {0x26, 0x27, 0x20};
    // The size includes a margin of 4 rows and 8 columns of paper on each side, so it must change
    // together with the bounds of the two loops below.
    std::string ppm = "P6\n" + std::to_string(W + 16) + " " + std::to_string(H + 8) + "\n255\n";
    for (int r = -4; r < H + 4; ++r)
        for (int c = -8; c < W + 8; ++c) {
            int a = 0;
            if (r >= 0 && r < H && c >= 0 && c < W) a = page.at(r, c) ? 255 : (m[r * W + c] >> 1);
            // The weights add up to 256: a = 0 gives the paper exactly, and a = 255 gives (38 *
            // 255 + 239) >> 8 = 38, the ink's own red.
            for (int k = 0; k < 3; ++k)
                ppm.push_back(static_cast<char>((ink[k] * a + paper[k] * (256 - a)) >> 8));
        }
    return ppm;
}

}  // namespace

// Returns 2 for bad arguments and 1 when the setup, a font or some page fails. A failing page is
// counted and the loop goes on, so one run reports the trouble of all pages.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: textpages <content/text> [--check] [--out dir] [--preview dir]\n");
        return 2;
    }
    const std::string textDir = argv[1];
    // --check compares against this folder as well, so --out also chooses what is checked.
    std::string outDir = textDir + "/pages";
    std::string previewDir;
    bool check = false;
    bool showLines = false;
    // --out and --preview match only when another argument follows. As the last argument they end
    // up in the unknown branch.
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--check")) {
            check = true;
        } else if (!std::strcmp(argv[i], "--lines")) {
            showLines = true;
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            outDir = argv[++i];
        } else if (!std::strcmp(argv[i], "--preview") && i + 1 < argc) {
            previewDir = argv[++i];
        } else {
            std::fprintf(stderr, "textpages: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    std::string error;
    PageSetup setup;
    if (!readSetup(textDir + "/pages.list", setup, error)) {
        std::fprintf(stderr, "textpages: %s\n", error.c_str());
        return 1;
    }
    Fonts fonts;
    if (!fonts.open(setup.regularFont, setup.boldFont, setup.pixelSize, error)) {
        std::fprintf(stderr, "textpages: %s\n", error.c_str());
        return 1;
    }
    int failures = 0;
    for (const PageEntry& entry : setup.pages) {
        if (showLines && entry.kind == "text") {
            std::string source;
            std::vector<Line> lines;
            // A failure here prints nothing, because renderEntry lays out the same source again
            // and reports it.
            if (readFile(textDir + "/" + entry.source, source) && layoutText(fonts, source, lines, error)) {
                std::printf("== %s\n", entry.name.c_str());
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    std::string out;
                    for (const Span& s : lines[i]) out += encodeUtf8(s.text);
                    std::printf("%3zu %s\n", i + 1, out.c_str());
                }
            }
        }
        Page page;
        if (!renderEntry(fonts, textDir, entry, page, error)) {
            std::fprintf(stderr, "textpages: %s\n", error.c_str());
            ++failures;
            continue;
        }
        std::string usage;
        if (entry.kind == "text") {
            std::string source;
            std::vector<Line> lines;
            if (readFile(textDir + "/" + entry.source, source) && layoutText(fonts, source, lines, error))
                usage = std::to_string(lines.size()) + "/" + std::to_string(entry.rows / lineHeight) + " lines";
        }
        const std::string bytes = encodePbm(page);
        const std::string path = outDir + "/" + entry.name + ".pbm";
        if (check) {
            std::string old;
            // A missing file counts as a difference. Comparing whole files works because encodePbm
            // gives the same bytes for the same page.
            if (!readFile(path, old) || old != bytes) {
                std::fprintf(stderr, "textpages: %s differs from its sources\n", path.c_str());
                ++failures;
            }
        } else if (!writeFile(path, bytes)) {
            std::fprintf(stderr, "textpages: cannot write %s\n", path.c_str());
            ++failures;
        }
        // Previews are written under --check too.
        if (!previewDir.empty() && !writeFile(previewDir + "/" + entry.name + ".ppm", previewPpm(page))) {
            std::fprintf(stderr, "textpages: cannot write preview of %s\n", entry.name.c_str());
            ++failures;
        }
        std::printf("%-10s %4d rows %s\n", entry.name.c_str(), entry.rows, usage.c_str());
    }
    return failures ? 1 : 0;
}
