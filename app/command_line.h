#pragma once
// The program's command line, apart from any windowing system: the options
// (--help, --version, --scale N), the "gdi" switch, and the display scale
// chosen when none is asked for. Shared by every platform layer.
#include <string>

namespace lumi {

inline constexpr int kMinDisplayScale = 1;
inline constexpr int kMaxDisplayScale = 8;

struct CommandLine {
  enum class Action { Run, Help, Version, Fail };
  Action action = Action::Run;
  // "gdi" somewhere in an argument: the compatibility presenter.
  bool forceGdi = false;
  // 1 to 8 from --scale; 0 when the display decides.
  int scale = 0;
  // --fullscreen: start in full screen.
  bool fullscreen = false;
  // For Fail: the one line that says what was wrong (no line feed).
  std::string error;
};

// Reads the arguments after the program's own name. An argument that starts
// with "--", is no known option and holds no "gdi" fails; every other
// argument only counts for the "gdi" switch. "--" ends the options: no
// argument after it is one.
CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help prints before the platform's description of where the music
// is looked for, and the line printed after a failing argument.
const char* usageText();
const char* usageHint();
// "lumivorten <version>" and a line feed.
std::string versionText();

// The exit code for a command line that fails.
inline constexpr int kUsageExitCode = 2;

// The largest scale whose window (421 N x 268 N) fits within 80 % of the
// display's usable width and height, at most displayHeight / 720, at least 1.
int defaultDisplayScale(int displayHeight, int usableWidth, int usableHeight);

// The scale for a monitor of `dpi` dots per inch, as Windows scales for it:
// one step per 96 dots, rounded to the nearest (150 % and up gives 2), then
// no larger than the largest whose window fits within 80 % of the usable
// area, at least 1.
int dpiDisplayScale(int dpi, int usableWidth, int usableHeight);
// The largest scale up to `requested` whose window (421 N x 268 N) fits the
// display's usable width and height; at least 1.
int fittingDisplayScale(int requested, int usableWidth, int usableHeight);
// The one line (with its line feed) that says a scale asked for on the
// command line does not fit and which one is used instead.
std::string scaleDoesNotFitLine(int requested, int used, int usableWidth, int usableHeight);

}  // namespace lumi
