// The musicdisk as installed: the command line of the built program,
// `cmake --install` into a temporary prefix (files, validators, icons), the
// installed program started from another folder finding its music, and the
// Debian package's file list and computed dependencies.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "tests/e2e/sound_match.h"
#include "tests/support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace lumi::xtest;
using namespace lumi::e2e;

struct Output {
  int code = -1;  // the exit code; -1 when the command did not exit normally
  std::string out;
  std::string err;
};

// Runs a shell command line; its standard output and error kept apart.
Output run(const std::string& command) {
  TempDir scratch("lumi-cmd");
  const std::string out = scratch.path() + "/out", err = scratch.path() + "/err";
  Output o;
  const int status =
      std::system((command + " >" + shellQuoted(out) + " 2>" + shellQuoted(err) + " </dev/null").c_str());
  if (status != -1 && WIFEXITED(status)) o.code = WEXITSTATUS(status);
  o.out = readAll(out);
  o.err = readAll(err);
  return o;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// Width and height from a PNG file's header; 0 x 0 when it is no PNG.
std::pair<int, int> pngSize(const std::string& path) {
  const std::string bytes = readAll(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be = [&](int at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) << 24 |
                            static_cast<unsigned char>(bytes[at + 1]) << 16 |
                            static_cast<unsigned char>(bytes[at + 2]) << 8 |
                            static_cast<unsigned char>(bytes[at + 3]));
  };
  return {be(16), be(20)};
}

const char* const kIconSizes[] = {"16", "32", "48", "64", "128", "256"};
const char* const kAppId = "net.lumivorten.musicdisk";

// Every file the installation holds, relative to the prefix.
std::set<std::string> expectedFiles() {
  std::set<std::string> files = {
      "bin/lumivorten",
      std::string("share/applications/") + kAppId + ".desktop",
      std::string("share/metainfo/") + kAppId + ".metainfo.xml",
      "share/man/man1/lumivorten.1.gz",
      "share/doc/lumivorten/copyright",
      "share/doc/lumivorten/changelog.gz",
  };
  for (const fs::directory_entry& e : fs::directory_iterator(std::string(LUMI_ROOT) + "/music"))
    if (e.path().extension() == ".mod") files.insert("share/lumivorten/music/" + e.path().filename().string());
  for (const char* size : kIconSizes)
    files.insert(std::string("share/icons/hicolor/") + size + "x" + size + "/apps/lumivorten.png");
  return files;
}

TEST(CommandLine, HelpVersionAndUnknownOptions) {
  // None of these needs a display.
  const std::string program = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + shellQuoted(LUMI_PROGRAM);
  Output help = run(program + " --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: lumivorten", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--scale N"), std::string::npos);
  EXPECT_NE(help.out.find("XDG_DATA_DIRS"), std::string::npos);
  EXPECT_EQ(help.err, "");
  Output version = run(program + " --version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("lumivorten ") + LUMI_VERSION + "\n");
  for (const char* bad : {"--frobnicate", "--scale 9", "--scale x", "--GDI"}) {
    SCOPED_TRACE(bad);
    Output o = run(program + " " + bad);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    const std::vector<std::string> err = lines(o.err);
    ASSERT_EQ(err.size(), 2u) << o.err;
    EXPECT_NE(err[1].find("--help"), std::string::npos);
  }
  // Texts that cannot be written: said on stderr, code 1.
  for (const char* where : {">&-", "> /dev/full"}) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(option) + " " + where);
      Output o = run("{ " + program + " " + option + " " + where + "; }");
      EXPECT_EQ(o.code, 1);
      const std::vector<std::string> err = lines(o.err);
      ASSERT_EQ(err.size(), 1u) << o.err;
      EXPECT_EQ(err[0].rfind("lumivorten: cannot write the ", 0), 0u) << err[0];
    }
  }
  // Without Wayland and X, and without music anywhere: one line, code 1.
  TempDir empty("lumi-nowhere");
  Output o = run("cd " + shellQuoted(empty.path()) + " && XDG_DATA_DIRS=" + shellQuoted(empty.path()) +
                 " " + program);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(lines(o.err).size(), 1u) << o.err;
  EXPECT_NE(o.err.find("cannot open a display"), std::string::npos) << o.err;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(prefix_.path().empty());
    Output o = run(std::string(LUMI_CMAKE) + " --install " + shellQuoted(LUMI_BUILD_DIR) + " --strip --prefix " +
                   shellQuoted(prefix_.path()));
    ASSERT_EQ(o.code, 0) << o.out << o.err;
  }
  std::string at(const std::string& relative) const { return prefix_.path() + "/" + relative; }

  TempDir prefix_{"lumi-prefix"};
};

TEST_F(Installed, FilesValidatorsAndIcons) {
  std::set<std::string> found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix_.path()))
    if (!e.is_directory()) found.insert(fs::relative(e.path(), prefix_.path()).string());
  EXPECT_EQ(found, expectedFiles());
  EXPECT_TRUE(fs::status(at("bin/lumivorten")).permissions() != fs::perms::none &&
              (fs::status(at("bin/lumivorten")).permissions() & fs::perms::owner_exec) !=
                  fs::perms::none);

  const std::string desktop = at(std::string("share/applications/") + kAppId + ".desktop");
  Output d = run("desktop-file-validate " + shellQuoted(desktop));
  EXPECT_EQ(d.code, 0) << "desktop-file-validate (desktop-file-utils) failed:\n" << d.out << d.err;
  EXPECT_EQ(d.out + d.err, "") << "desktop-file-validate warned";
  const std::string entry = readAll(desktop);
  for (const char* line : {"Exec=lumivorten\n", "Icon=lumivorten\n", "Type=Application\n",
                           "Categories=AudioVideo;Audio;Player;\n", "Name[ru]=", "Comment[ru]="})
    EXPECT_NE(entry.find(line), std::string::npos) << line;

  const std::string metainfo = at(std::string("share/metainfo/") + kAppId + ".metainfo.xml");
  Output a = run("appstreamcli validate --no-net --pedantic " + shellQuoted(metainfo));
  std::printf("appstreamcli validate --no-net --pedantic:\n%s%s", a.out.c_str(), a.err.c_str());
  EXPECT_EQ(a.code, 0) << "appstreamcli validate failed:\n" << a.out << a.err;
  // Not even a pedantic remark (such as a component id with capitals).
  for (const std::string& line : lines(a.out + a.err))
    EXPECT_TRUE(line.size() < 3 || line.compare(1, 2, ": ") != 0) << line;
  const std::string xml = readAll(metainfo);
  for (const char* russian : {"<name xml:lang=\"ru\">", "<summary xml:lang=\"ru\">", "<p xml:lang=\"ru\">"})
    EXPECT_NE(xml.find(russian), std::string::npos) << russian;
  for (const char* picture : {"description-page.png", "list-page.png"}) {
    EXPECT_NE(xml.find(picture), std::string::npos) << picture;
    EXPECT_TRUE(fs::exists(std::string(LUMI_ROOT) + "/docs/" + picture)) << picture;
  }

  // Every icon is a PNG of its folder's size, and each is its own drawing:
  // no two sizes are the same file.
  std::set<std::string> contents;
  for (const char* size : kIconSizes) {
    SCOPED_TRACE(size);
    const std::string icon =
        at(std::string("share/icons/hicolor/") + size + "x" + size + "/apps/lumivorten.png");
    const std::pair<int, int> wh = pngSize(icon);
    EXPECT_EQ(wh.first, std::stoi(size));
    EXPECT_EQ(wh.second, std::stoi(size));
    contents.insert(readAll(icon));
  }
  EXPECT_EQ(contents.size(), std::size(kIconSizes));
  // The 32-pixel icon is the window's own.
  EXPECT_EQ(readAll(at("share/icons/hicolor/32x32/apps/lumivorten.png")),
            readAll(std::string(LUMI_ROOT) + "/content/pictures/icon.png"));

  Output man = run("MANPAGER=cat man --warnings -l " + shellQuoted(at("share/man/man1/lumivorten.1.gz")));
  EXPECT_NE(man.out.find("lumivorten"), std::string::npos) << man.code << " " << man.err;
  EXPECT_EQ(man.err, "") << "the manual page has troff warnings";

  // The manual and --help name the same options, and both tell full screen,
  // the bonus, the media player, the Russian layout and the checksums.
  Output help = run(shellQuoted(at("bin/lumivorten")) + " --help");
  Output page = run("LC_ALL=C.UTF-8 MANPAGER=cat MANWIDTH=200 man -l " +
                    shellQuoted(at("share/man/man1/lumivorten.1.gz")));
  auto options = [](const std::string& text) {
    std::set<std::string> found;
    // Each "--" followed by lower-case letters is an option name.
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
      std::size_t end = at + 2;
      while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') ++end;
      if (end > at + 2) found.insert(text.substr(at, end - at));
    }
    return found;
  };
  EXPECT_EQ(options(help.out), options(page.out));
  EXPECT_EQ(options(help.out), (std::set<std::string>{"--fullscreen", "--help", "--scale", "--version"}));
  for (const char* both : {"gdi", "F11", "Alt+Enter", "bonus", "PAGE slider", "TRACKS", "VOLUME", "PREV",
                           "Escape", "XDG_DATA_DIRS", "checksum", "org.mpris.MediaPlayer2.lumivorten",
                           "\xD0\xB4", "\xD1\x8C"}) {
    EXPECT_NE(help.out.find(both), std::string::npos) << both << " is not in --help";
    EXPECT_NE(page.out.find(both), std::string::npos) << both << " is not in the manual";
  }

  // `cmake --install --strip` leaves no symbols in the program.
  Output kind = run("file -b " + shellQuoted(at("bin/lumivorten")));
  EXPECT_NE(kind.out.find(", stripped"), std::string::npos) << kind.out;
}

// The README's uninstall: it removes every installed file (the pieces'
// names have spaces) and the folders left empty, and keeps any file that an
// installed Debian package owns, as dpkg-query tells (here a stand-in that
// claims the program).
TEST_F(Installed, UninstallRemovesEverythingButPackagedFiles) {
  auto remaining = [this] {
    std::set<std::string> left;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix_.path()))
      if (!e.is_directory()) left.insert(fs::relative(e.path(), prefix_.path()).string());
    return left;
  };
  const std::string script = shellQuoted(std::string(LUMI_ROOT) + "/scripts/uninstall.sh");
  TempDir fake("lumi-fake-dpkg");
  {
    std::ofstream query(fake.path() + "/dpkg-query");
    query << "#!/bin/sh\n[ \"$1\" = -S ] && [ \"$2\" = " << shellQuoted(at("bin/lumivorten"))
          << " ] && echo \"lumivorten: $2\" && exit 0\nexit 1\n";
  }
  fs::permissions(fake.path() + "/dpkg-query", fs::perms::owner_all);
  Output spared = run("PATH=" + shellQuoted(fake.path()) + ":\"$PATH\" bash " + script + " " +
                      shellQuoted(prefix_.path()));
  EXPECT_EQ(spared.code, 0) << spared.err;
  EXPECT_EQ(remaining(), std::set<std::string>{"bin/lumivorten"}) << spared.out;
  EXPECT_NE(spared.out.find("kept " + at("bin/lumivorten")), std::string::npos) << spared.out;

  Output all = run("bash " + script + " " + shellQuoted(prefix_.path() + "/"));
  EXPECT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(remaining(), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(at("share/lumivorten"))) << "the data folder was left behind";
}

// Started from a folder without music/, the installed program reads the
// music from its prefix and plays piece 1 (Space starts it at once).
TEST_F(Installed, StartedFromAnotherFolderPlaysPieceOne) {
  XServer x(24);
  ASSERT_NE(x.display(), nullptr) << x.error();
  TempDir elsewhere("lumi-elsewhere");
  LaunchOptions o;
  o.workDir = elsewhere.path();
  o.extraEnv = {"XDG_DATA_DIRS=/nonexistent"};
  ProgramRun p(x, at("bin/lumivorten"), o);
  Window w = p.findWindow();
  ASSERT_NE(w, 0u) << p.errorOutput();
  ASSERT_TRUE(waitForInputFocus(x.display(), w));
  ASSERT_TRUE(xdotool(x, {"key", "--delay", "0", "space"}));
  const Sound reference =
      renderOpening(std::string(LUMI_ROOT) + "/music/1 - Copper Morning.mod", 1.0);
  ASSERT_FALSE(reference.empty());
  Placement found;
  for (int i = 0; i < 100 && !found.found; ++i) {
    sleepMs(100);
    const Sound capture = p.captureSamples();
    if (frameCount(capture) > 8192) found = findOpening(capture, reference, 0, frameCount(capture) - 8192);
  }
  EXPECT_TRUE(found.found) << "piece 1's opening is not in what the program played";
  std::printf("piece 1 at capture frame %zu, gain %.3f\n", found.frame, found.fit.gain);
  // At the piece's own channel volume (0.80) and full music volume.
  if (found.found) {
    EXPECT_NEAR(found.fit.gain, 0.80, 0.02);
  }
  EXPECT_EQ(p.errorOutput(), "");
}

// A copy of the program outside any prefix that holds music finds it under
// $XDG_DATA_DIRS; with nothing anywhere it names the folders it tried on one
// line and runs on.
TEST_F(Installed, DataDirsAndTheLineWhenNothingHoldsMusic) {
  XServer x(24);
  ASSERT_NE(x.display(), nullptr) << x.error();
  TempDir other("lumi-other");
  fs::create_directories(other.path() + "/bin");
  fs::create_directories(other.path() + "/work");
  fs::copy_file(at("bin/lumivorten"), other.path() + "/bin/lumivorten");
  struct Case {
    std::string dataDirs;
    bool found;
  };
  const Case cases[] = {{"/nonexistent:" + at("share"), true}, {"/nonexistent", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataDirs);
    LaunchOptions o;
    o.workDir = other.path() + "/work";
    o.extraEnv = {"XDG_DATA_DIRS=" + c.dataDirs};
    ProgramRun p(x, other.path() + "/bin/lumivorten", o);
    ASSERT_NE(p.findWindow(), 0u) << p.errorOutput();
    ASSERT_TRUE(xdotool(x, {"key", "--delay", "0", "space"}));
    sleepMs(1500);
    const Sound capture = p.captureSamples();
    const bool sounded = firstSound(capture, 0, 1e-4f) < frameCount(capture);
    EXPECT_EQ(sounded, c.found);
    const std::string err = p.errorOutput();
    if (c.found) {
      EXPECT_EQ(err, "");
      continue;
    }
    // The first line names every folder tried; the pieces that then cannot
    // play each follow with a line of their own.
    const std::vector<std::string> said = lines(err);
    ASSERT_GE(said.size(), 1u) << err;
    EXPECT_EQ(err.back(), '\n');
    for (const std::string& folder : {other.path() + "/work", other.path() + "/share/lumivorten",
                                      std::string("/nonexistent/lumivorten")})
      EXPECT_NE(said[0].find(folder), std::string::npos) << folder << " is not named in: " << err;
    for (std::size_t i = 1; i < said.size(); ++i)
      EXPECT_NE(said[i].find(": missing"), std::string::npos) << said[i];
  }
}

// The Debian package: made by cpack, holding the installed files under
// /usr, with dependencies computed from the libraries the program links.
TEST(Package, DebianPackageFileListAndDependencies) {
  TempDir out("lumi-deb");
  Output made = run(std::string(LUMI_CPACK) + " -G DEB --config " +
                    shellQuoted(std::string(LUMI_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                    shellQuoted(out.path()));
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  std::string deb;
  for (const fs::directory_entry& e : fs::directory_iterator(out.path()))
    if (e.path().extension() == ".deb") deb = e.path().string();
  ASSERT_FALSE(deb.empty()) << made.out;
  Output list = run("dpkg-deb -c " + shellQuoted(deb));
  ASSERT_EQ(list.code, 0) << list.err;
  std::set<std::string> files;
  for (const std::string& line : lines(list.out)) {
    if (line.empty() || line[0] == 'd') continue;  // folders
    const std::size_t name = line.find("./");
    ASSERT_NE(name, std::string::npos) << line;
    files.insert(line.substr(name + 2));
  }
  std::printf("%s", list.out.c_str());
  std::set<std::string> expected;
  for (const std::string& f : expectedFiles()) expected.insert("usr/" + f);
  EXPECT_EQ(files, expected);

  Output depends = run("dpkg-deb -f " + shellQuoted(deb) + " Depends");
  ASSERT_EQ(depends.code, 0) << depends.err;
  std::printf("Depends: %s", depends.out.c_str());
  for (const char* library : {"libsdl2", "libopenmpt", "libc6", "libstdc++6"})
    EXPECT_NE(depends.out.find(library), std::string::npos) << library;
  Output section = run("dpkg-deb -f " + shellQuoted(deb) + " Section");
  EXPECT_EQ(section.out, "sound\n");
  // Debian's checks: no error and no warning (hardening, stripping, the
  // copyright and changelog, the manual page and its section).
  Output lint = run("lintian --tag-display-limit 0 " + shellQuoted(deb));
  std::printf("lintian:\n%s%s", lint.out.c_str(), lint.err.c_str());
  EXPECT_NE(lint.code, 127) << "lintian (package lintian) is missing";
  for (const std::string& line : lines(lint.out + lint.err))
    EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
  Output package = run("dpkg-deb -f " + shellQuoted(deb) + " Package Version Architecture");
  EXPECT_NE(package.out.find("Package: lumivorten"), std::string::npos) << package.out;
  EXPECT_NE(package.out.find(std::string("Version: ") + LUMI_VERSION), std::string::npos);
}

}  // namespace
