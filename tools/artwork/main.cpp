// Makes every picture of the musicdisk into the folder given on the command
// line (normally content/pictures). The same program always writes the same
// bytes: all randomness is a hash of the pixel position and a fixed seed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "art.h"
#include "png_out.h"
#include "text.h"

#ifndef LUMI_LABEL_FONT
#define LUMI_LABEL_FONT "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
#endif

int main(int argc, char** argv) {
    // make_artwork --icon SIZE FILE: only the icon, drawn at that size.
    if (argc == 4 && std::string(argv[1]) == "--icon") {
        const int size = std::atoi(argv[2]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "icon size %s is not from 8 to 1024\n", argv[2]);
            return 2;
        }
        std::string error;
        if (!art::writePng(argv[3], art::makeIcon(size), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n       %s --icon SIZE FILE\n", argv[0], argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    art::Typesetter labels(LUMI_LABEL_FONT);
    art::Typesetter badge(LUMI_LABEL_FONT);
    if (!labels.ok() || !badge.ok()) {
        std::fprintf(stderr, "cannot load the label font %s\n", LUMI_LABEL_FONT);
        return 1;
    }
    bool ok = true;
    auto save = [&](const std::string& name, const art::Picture& picture) {
        std::string error;
        if (!art::writePng(dir + "/" + name, picture, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ok = false;
        }
    };
    save("background.png", art::makeBackground(labels, badge));
    save("panel.png", art::makePanel());
    save("knob_dot.png", art::makeKnobDot(false));
    save("knob_dot_muted.png", art::makeKnobDot(true));
    for (int i = 0; i < 7; ++i) {
        const art::ButtonSpot& spot = art::kButtonSpots[i];
        for (bool lit : {true, false}) {
            std::string name = "button" + std::to_string(i) + (lit ? "_lit.png" : "_unlit.png");
            save(name, i < 3 ? art::makeTransportButton(i, lit) : art::makeClearLook(spot.rows, spot.cols));
        }
    }
    save("arrow_up_lit.png", art::makeArrow(true, true));
    save("arrow_up_unlit.png", art::makeArrow(true, false));
    save("arrow_down_lit.png", art::makeArrow(false, true));
    save("arrow_down_unlit.png", art::makeArrow(false, false));
    save("icon.png", art::makeIcon());
    return ok ? 0 : 1;
}
