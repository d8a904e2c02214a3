// The command line (options, the "gdi" switch, failures), the display scale
// chosen when none is asked for, and where the music folder is looked for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/music_folder.h"
#include "audio/track_loader.h"

namespace lumi {
namespace {

namespace fs = std::filesystem;

CommandLine parse(std::vector<std::string> args) {
  std::vector<const char*> argv{"lumivorten"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

using Action = CommandLine::Action;

TEST(CommandLine, OptionsSwitchAndFailures) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool gdi;
    int scale;
  };
  const Case cases[] = {
      {{}, Action::Run, false, 0},
      {{"--help"}, Action::Help, false, 0},
      {{"--version"}, Action::Version, false, 0},
      {{"--version", "--help"}, Action::Help, false, 0},
      {{"--scale", "2"}, Action::Run, false, 2},
      {{"--scale=3"}, Action::Run, false, 3},
      {{"--scale", "1"}, Action::Run, false, 1},
      {{"--scale", "8", "gdi"}, Action::Run, true, 8},
      // The switch keeps working as it always did, anywhere in an argument.
      {{"gdi"}, Action::Run, true, 0},
      {{"-gdi"}, Action::Run, true, 0},
      {{"nogdi"}, Action::Run, true, 0},
      {{"/gdi"}, Action::Run, true, 0},
      {{"GDI"}, Action::Run, false, 0},
      {{"--gdi"}, Action::Run, true, 0},
      {{"--nogdi-please"}, Action::Run, true, 0},
      // Other arguments that are no options change nothing.
      {{"-x", "file", "-"}, Action::Run, false, 0},
      // Unknown options, and scales that are no whole number from 1 to 8.
      {{"--helpme"}, Action::Fail, false, 0},
      {{"--GDI"}, Action::Fail, false, 0},
      // "--" ends the options; "gdi" still counts after it.
      {{"--"}, Action::Run, false, 0},
      {{"--", "--frobnicate", "--scale", "x"}, Action::Run, false, 0},
      {{"--scale", "2", "--", "--help", "nogdi"}, Action::Run, true, 2},
      {{"---"}, Action::Fail, false, 0},
      {{"--help", "--frobnicate"}, Action::Fail, false, 0},
      {{"--scale"}, Action::Fail, false, 0},
      {{"--scale", "0"}, Action::Fail, false, 0},
      {{"--scale", "9"}, Action::Fail, false, 0},
      {{"--scale", "12"}, Action::Fail, false, 0},
      {{"--scale", "-2"}, Action::Fail, false, 0},
      {{"--scale", "2x"}, Action::Fail, false, 0},
      {{"--scale="}, Action::Fail, false, 0},
      {{"--scale", "99999999999999999999"}, Action::Fail, false, 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandLine line = parse(c.args);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Fail) {
      EXPECT_FALSE(line.error.empty());
      EXPECT_EQ(line.error.find('\n'), std::string::npos);
      continue;
    }
    EXPECT_EQ(line.forceGdi, c.gdi);
    EXPECT_EQ(line.scale, c.scale);
  }
}

TEST(CommandLine, FullscreenOptionStartsInFullScreen) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool fullscreen;
  };
  for (const Case& c : {Case{{}, Action::Run, false}, Case{{"--fullscreen"}, Action::Run, true},
                        Case{{"--scale", "3", "--fullscreen", "gdi"}, Action::Run, true},
                        Case{{"--fullscreen=yes"}, Action::Fail, false},
                        Case{{"--full"}, Action::Fail, false}}) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    const CommandLine line = parse(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.fullscreen, c.fullscreen);
  }
}

// A scale asked for whose window is wider or taller than the display's
// usable area becomes the largest that fits (never below 1); one line says
// so, naming both scales and the display.
TEST(DisplayScale, ARequestedScaleThatDoesNotFitBecomesTheLargestThatDoes) {
  struct Case {
    int requested, usableWidth, usableHeight, used;
  };
  const Case cases[] = {
      {3, 1920, 1080, 3},  // 1263 x 804 fits
      {5, 1920, 1440, 4},  // 2105 wide does not; 1684 does
      {8, 3840, 2160, 8},  // 3368 x 2144 fits exactly in height
      {8, 3840, 2140, 7},  // 2144 rows do not
      {3, 1920, 804, 3},   {3, 1920, 803, 2},  // 804 rows fit exactly, or not
      {4, 1024, 768, 2},   {2, 842, 536, 2},  {2, 841, 536, 1},  {6, 300, 200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requested << " on " << c.usableWidth << " x " << c.usableHeight);
    EXPECT_EQ(fittingDisplayScale(c.requested, c.usableWidth, c.usableHeight), c.used);
  }
  const std::string line = scaleDoesNotFitLine(5, 4, 1920, 1440);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  for (const char* part : {"--scale 5", "2105 x 1340", "1920 x 1440", "scale 4"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
}

TEST(CommandLine, FailureLineNamesTheArgument) {
  EXPECT_NE(parse({"--frobnicate"}).error.find("'--frobnicate'"), std::string::npos);
  EXPECT_NE(parse({"--scale", "11"}).error.find("'11'"), std::string::npos);
}

TEST(CommandLine, UsageTellsOptionsKeysAndWhereTheMusicIs) {
  const std::string usage = usageText();
  for (const char* part : {"--scale N", "--fullscreen", "F11", "Alt+Enter", "bonus", "--help",
                           "--version", "gdi", "Space", "Escape", "knob", "wheel"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  const std::string installed = installedMusicFolderHelp();
  for (const char* part : {"music", "working directory", "XDG_DATA_DIRS", "share/lumivorten"})
    EXPECT_NE(installed.find(part), std::string::npos) << part;
  const std::string beside = besideProgramMusicFolderHelp();
  EXPECT_LT(beside.find("beside the program"), beside.find("working directory"));
  EXPECT_EQ(versionText().rfind("lumivorten ", 0), 0u);
  EXPECT_EQ(versionText().back(), '\n');
  EXPECT_NE(std::string(usageHint()).find("--help"), std::string::npos);
}

TEST(DefaultScale, LargestThatFitsEightyPercentAndTheHeightRule) {
  struct Case {
    int height, usableWidth, usableHeight;
    int scale;
  };
  const Case cases[] = {
      {768, 1024, 740, 1},    {1080, 1920, 1050, 1},  {1200, 1920, 1170, 1},
      {1440, 2560, 1400, 2},  {1440, 1920, 1440, 2},  {2160, 3840, 2120, 3},
      {2880, 5120, 2850, 4},  {4320, 7680, 4280, 6},  {8640, 15360, 8600, 8},
      {20000, 40000, 20000, 8},
      // The usable area limits: 80 % of 1000 is 800 < 842.
      {1440, 1000, 1400, 1},
      // Exactly 80 %: 842 = 0.8 x 1052.5, so 1053 fits and 1052 does not.
      {1440, 1053, 1400, 2},  {1440, 1052, 1400, 1},
      // 536 = 0.8 x 670.
      {1440, 2560, 670, 2},   {1440, 2560, 669, 1},
      // Tall but narrow, and degenerate displays.
      {2160, 1600, 2100, 3},  {2160, 1500, 2100, 2},
      {0, 0, 0, 1},           {600, 800, 560, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " rows, usable " << c.usableWidth << " x "
                                    << c.usableHeight);
    EXPECT_EQ(defaultDisplayScale(c.height, c.usableWidth, c.usableHeight), c.scale);
  }
}

// Windows scales by the monitor's DPI: one step per 96 dots, rounded to the
// nearest, as long as the window fits 80 % of the work area.
TEST(DpiScale, StepsOf96DotsThatFit) {
  struct Case {
    int dpi, usableWidth, usableHeight;
    int scale;
  };
  const Case cases[] = {
      {96, 1920, 1040, 1},   {120, 1920, 1040, 1},  {143, 1920, 1040, 1}, {144, 1920, 1040, 2},
      {192, 3840, 2100, 2},  {240, 3840, 2100, 3},  {288, 3840, 2100, 3}, {288, 5120, 2800, 3},
      {384, 7680, 4300, 4},  {2000, 40000, 40000, 8},
      // Too little room: the largest that fits. 2 x 421 = 842 needs 1053.
      {192, 1052, 1040, 1},  {192, 1053, 1040, 2},  {288, 1600, 1000, 2},
      {0, 1920, 1040, 1},    {96, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.usableWidth << " x " << c.usableHeight);
    EXPECT_EQ(dpiDisplayScale(c.dpi, c.usableWidth, c.usableHeight), c.scale);
  }
}

// A scratch folder made the working directory for one test.
class MusicSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumi-music-search-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = fs::path(pattern);
    old_ = fs::current_path();
    fs::create_directories(root_ / "work");
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(root_);
    setModuleFolder("");
  }
  std::string path(const char* p) const { return (root_ / p).string(); }
  // A music/ folder in `folder` that holds one of the seven pieces (by name;
  // what the file holds is the player's business).
  void makeMusic(const char* folder, const char* piece = "4 - Glasshouse.mod") {
    fs::create_directories(root_ / folder / "music");
    std::FILE* f = std::fopen((root_ / folder / "music" / piece).c_str(), "w");
    if (f != nullptr) std::fclose(f);
  }
  static MusicFolderSearch installed(const std::string& bin, const char* dirs) {
    return findMusicFolder(installedMusicFolders(bin, "../share/lumivorten", dirs));
  }

  fs::path root_, old_;
};

TEST_F(MusicSearch, WorkingDirectoryThenPrefixThenDataDirs) {
  const std::string bin = path("prefix/bin");
  const std::string dirs = path("xdg1") + ":" + path("xdg2");
  fs::create_directories(bin);
  // Nothing anywhere: every folder is named, in order.
  MusicFolderSearch s = installed(bin, dirs.c_str());
  EXPECT_FALSE(s.found);
  const std::vector<std::string> all = {path("work"), path("prefix/share/lumivorten"),
                                        path("xdg1/lumivorten"), path("xdg2/lumivorten")};
  EXPECT_EQ(s.tried, all);
  const std::string line = musicNotFoundLine(s);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  for (const std::string& folder : all) EXPECT_NE(line.find(folder), std::string::npos) << folder;

  // The later data folder, then the earlier one, then the prefix's, then the
  // working directory: each one found wins over those after it.
  makeMusic("xdg2/lumivorten");
  s = installed(bin, dirs.c_str());
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.folder, path("xdg2/lumivorten"));
  makeMusic("xdg1/lumivorten");
  EXPECT_EQ(installed(bin, dirs.c_str()).folder,
            path("xdg1/lumivorten"));
  makeMusic("prefix/share/lumivorten");
  EXPECT_EQ(installed(bin, dirs.c_str()).folder,
            path("prefix/share/lumivorten"));
  makeMusic("work");
  s = installed(bin, dirs.c_str());
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.folder, "");
  EXPECT_EQ(s.tried, std::vector<std::string>{path("work")});
}

// A music/ folder counts only when it holds one of the pieces by name: an
// empty one, or one of other files (an unknown module, a piece's name as a
// folder), lets the search go on.
TEST_F(MusicSearch, AMusicFolderWithoutAnyPieceDoesNotCount) {
  const std::string bin = path("prefix/bin");
  fs::create_directories(bin);
  makeMusic("prefix/share/lumivorten", "7 - Last Tram Home.mod");
  fs::create_directories(root_ / "work" / "music" / "1 - Copper Morning.mod");
  { std::FILE* f = std::fopen((root_ / "work/music/8 - Encore.mod").c_str(), "w"); std::fclose(f); }
  MusicFolderSearch s = installed(bin, "/nonexistent");
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.folder, path("prefix/share/lumivorten"));
  EXPECT_EQ(s.tried, (std::vector<std::string>{path("work"), path("prefix/share/lumivorten")}));
  // Any one of the seven is enough.
  makeMusic("work", "7 - Last Tram Home.mod");
  EXPECT_EQ(installed(bin, "/nonexistent").folder, "");
}

// A folder named more than once (the working directory that is also the
// program's, a data folder listed twice or with a trailing slash) is tried,
// and named in the line, once.
TEST_F(MusicSearch, AFolderNamedTwiceIsTriedOnce) {
  const MusicFolderSearch s =
      findMusicFolder({"", path("work"), path("xdg") + "/", path("work") + "/", path("xdg")});
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.tried, (std::vector<std::string>{path("work"), path("xdg")}));
}

TEST_F(MusicSearch, AFileNamedMusicIsNoFolder) {
  fs::create_directories(root_ / "xdg" / "lumivorten");
  { std::FILE* f = std::fopen((root_ / "work" / "music").c_str(), "w"); std::fclose(f); }
  { std::FILE* f = std::fopen((root_ / "xdg/lumivorten/music").c_str(), "w"); std::fclose(f); }
  const std::string dirs = path("xdg");
  EXPECT_FALSE(installed("", dirs.c_str()).found);
}

TEST_F(MusicSearch, UnsetOrEmptyDataDirsMeanTheStandardOnes) {
  for (const char* dirs : {static_cast<const char*>(nullptr), ""}) {
    MusicFolderSearch s = installed("", dirs);
    ASSERT_GE(s.tried.size(), 3u);
    EXPECT_EQ(s.tried[1], "/usr/local/share/lumivorten");
    EXPECT_EQ(s.tried[2], "/usr/share/lumivorten");
  }
  // Relative entries are not valid data folders and are skipped.
  MusicFolderSearch s = installed("", "relative:/opt/x/");
  EXPECT_EQ(s.tried, (std::vector<std::string>{path("work"), "/opt/x/lumivorten"}));
}

// Unpacked and run where it lies (Windows): the program's own folder first,
// then the working directory, each named once.
TEST_F(MusicSearch, BesideTheProgramThenTheWorkingDirectory) {
  const std::string program = path("unpacked");
  fs::create_directories(program);
  MusicFolderSearch s = findMusicFolder(besideProgramMusicFolders(program));
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.tried, (std::vector<std::string>{program, path("work")}));
  makeMusic("work");
  s = findMusicFolder(besideProgramMusicFolders(program));
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.folder, "");
  makeMusic("unpacked");
  s = findMusicFolder(besideProgramMusicFolders(program));
  EXPECT_EQ(s.folder, program);
  EXPECT_EQ(s.tried, std::vector<std::string>{program});
  // Started from the program's own folder: one folder, found as the working
  // directory.
  fs::current_path(program);
  s = findMusicFolder(besideProgramMusicFolders(program));
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.tried, std::vector<std::string>{program});
  EXPECT_EQ(findMusicFolder(besideProgramMusicFolders("")).tried, std::vector<std::string>{program});
}

// Started from a folder that was deleted since: the search passes over the
// working directory and goes on to the others.
TEST_F(MusicSearch, AWorkingDirectoryThatWasDeletedIsPassedOver) {
  fs::create_directories(root_ / "gone");
  fs::current_path(root_ / "gone");
  fs::remove(root_ / "gone");
  makeMusic("xdg/lumivorten");
  const std::string dirs = path("xdg");
  MusicFolderSearch s = installed("", dirs.c_str());
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.folder, path("xdg/lumivorten"));
  EXPECT_EQ(s.tried, std::vector<std::string>{path("xdg/lumivorten")});
  const std::string program = path("unpacked");
  makeMusic("unpacked");
  EXPECT_EQ(findMusicFolder(besideProgramMusicFolders(program)).folder, program);
  fs::remove_all(root_ / "unpacked");
  s = findMusicFolder(besideProgramMusicFolders(program));
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.tried, std::vector<std::string>{program});
}

TEST_F(MusicSearch, ModulesAreReadFromTheFolderFound) {
  EXPECT_EQ(modulePath("music\\1 - Copper Morning.mod"), "music/1 - Copper Morning.mod");
  setModuleFolder("/usr/share/lumivorten");
  EXPECT_EQ(modulePath("music\\1 - Copper Morning.mod"),
            "/usr/share/lumivorten/music/1 - Copper Morning.mod");
}

}  // namespace
}  // namespace lumi
