// Shared helpers of the text page tests: paths and loading.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "textpages.h"

namespace texttest {

// The result has no slash at its end; callers add their own before a file name.
inline std::string textDir() { return std::string(LUMI_ROOT) + "/content/text"; }
inline std::string pagePath(const std::string& name) { return textDir() + "/pages/" + name + ".pbm"; }

// Returns an AssertionResult so that ASSERT_TRUE prints the reason, telling a file that cannot be
// read from one that does not decode.
inline ::testing::AssertionResult loadPage(const std::string& name, textpages::Page& page) {
    std::string bytes;
    if (!textpages::readFile(pagePath(name), bytes))
        return ::testing::AssertionFailure() << "cannot read " << pagePath(name);
    std::string error;
    if (!textpages::decodePbm(bytes, page, error))
        return ::testing::AssertionFailure() << name << ": " << error;
    return ::testing::AssertionSuccess();
}

// The fonts named in pages.list; the test run installs their package.
inline ::testing::AssertionResult openFonts(textpages::Fonts& fonts, textpages::PageSetup& setup) {
    // The setup must be read first, because the font names and pixel size passed to open come from
    // it. Callers also get it back filled, with the page entries they loop over.
    std::string error;
    if (!textpages::readSetup(textDir() + "/pages.list", setup, error))
        return ::testing::AssertionFailure() << error;
    if (!fonts.open(setup.regularFont, setup.boldFont, setup.pixelSize, error))
        return ::testing::AssertionFailure()
               << error << " (the fonts come from the Debian package xfonts-cronyx-100dpi)";
    return ::testing::AssertionSuccess();
}

}  // namespace texttest
