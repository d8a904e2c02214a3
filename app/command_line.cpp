/*
 * Turns the argument list into a CommandLine and works out how large the window is drawn.
 * parseCommandLine goes through the arguments once and either stops at the first bad option with a
 * Fail result and its message, or returns the settings it gathered. The scale functions are plain
 * arithmetic on the sizes passed in: two choose a scale within 80 % of the usable area, while
 * fittingDisplayScale lowers a requested one until it fits the whole area. Nothing here prints or
 * exits; texts go back to the caller.
 */
#include "app/command_line.h"

#include <cstring>
#include <string>

#include "app/music_disk.h"

#ifndef LUMI_VERSION
#define LUMI_VERSION "0"
#endif

namespace lumi {

namespace {

// A whole number from 1 to 8 written as plain digits; 0 otherwise.
int scaleFrom(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    // Testing after each digit keeps value at 89 or less (8 * 10 + 9), so a long run of digits
    // cannot overflow. "12" is refused at its second digit; leading zeros pass, so "08" gives 8.
    if (value > kMaxDisplayScale) return 0;
  }
  return value >= kMinDisplayScale ? value : 0;
}

// Starts from a fresh CommandLine, so settings made by earlier arguments are dropped.
CommandLine failure(std::string line) {
  CommandLine c;
  c.action = CommandLine::Action::Fail;
  c.error = std::move(line);
  return c;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine c;
  bool help = false;
  bool version = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr) continue;
    // Tested before everything else, so "--gdi" is the switch and no unknown option, and the
    // switch still counts after "--". An argument taken as the value of --scale never gets here:
    // "--scale gdi" fails.
    if (std::strstr(arg, "gdi") != nullptr) {
      c.forceGdi = true;
      continue;
    }
    if (optionsEnded || std::strncmp(arg, "--", 2) != 0) continue;
    if (arg[2] == '\0') {
      optionsEnded = true;  // "--": what follows is no option
      continue;
    }
    if (std::strcmp(arg, "--help") == 0) {
      help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      version = true;
    } else if (std::strcmp(arg, "--fullscreen") == 0) {
      c.fullscreen = true;
    } else if (std::strcmp(arg, "--scale") == 0 || std::strncmp(arg, "--scale=", 8) == 0) {
      // Index 7 is readable in both forms: it holds the terminator of "--scale" or the '=' of
      // "--scale=". The separate form takes the next argument whatever it is, so "--scale --help"
      // fails on '--help', and ++i keeps the loop from reading that value again.
      const char* value = arg[7] == '=' ? arg + 8 : (i + 1 < argc ? argv[++i] : nullptr);
      if (value == nullptr) return failure("lumivorten: --scale needs a number from 1 to 8");
      c.scale = scaleFrom(value);
      // 0 can stand for a bad value because no valid scale is 0; "--scale=" with nothing after it
      // ends here too.
      if (c.scale == 0) {
        return failure(std::string("lumivorten: --scale takes a whole number from 1 to 8, not '") +
                       value + "'");
      }
    } else {
      return failure(std::string("lumivorten: unknown option '") + arg + "'");
    }
  }
  // Decided after the loop, so a bad option anywhere before "--" wins over --help and --version.
  // With both given, help wins.
  if (help) {
    c.action = CommandLine::Action::Help;
  } else if (version) {
    c.action = CommandLine::Action::Version;
  }
  return c;
}

// The range 1 to 8 is spelled out here and in both --scale errors, apart from kMinDisplayScale and
// kMaxDisplayScale; change them together. The closing blank line separates this text from what is
// printed next.
const char* usageText() {
  return "Usage: lumivorten [--scale N] [--fullscreen] [gdi]\n"
         "The Lumivorten musicdisk: seven tracker-music pieces and a bonus piece.\n"
         "After the welcome page piece 1 starts; each piece that ends is followed by\n"
         "the next, piece 7 by piece 1. Once all seven have played to their end, the\n"
         "bonus piece unlocks: the screw above the PAGE slider on the track list.\n"
         "\n"
         "Options:\n"
         "  --scale N      show every pixel as an N x N block (N from 1 to 8); without\n"
         "                it the largest scale that fits the display is chosen, and a\n"
         "                scale too large for the display becomes the largest that fits\n"
         "  --fullscreen   start in full screen\n"
         "  gdi            (anywhere in an argument) the compatibility presenter\n"
         "  --help         print this text and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "Keys and mouse:\n"
         "  Space, PAUSE, play/pause key      start, pause and resume\n"
         "  Left, Right, PREV, NEXT, media keys\n"
         "                                    previous or next piece\n"
         "  1 to 7                            that piece\n"
         "  + / = and -, volume keys          volume up and down\n"
         "  drag the VOLUME knob up or down   volume; a double click on it mutes\n"
         "  m, mute key                       mute\n"
         "  Up, Down, Page Up, Page Down, Home, End, the wheel, the arrows by the text\n"
         "                                    scroll the description\n"
         "  l, the screw below the VOLUME knob\n"
         "                                    English or Russian\n"
         "  p, the TRACKS knob, right click   the track list; a row plays its piece,\n"
         "                                    the last row opens the authors' web page\n"
         "  d, i, the PAGE slider, right click\n"
         "                                    back to the description\n"
         "  F11, Alt+Enter                    full screen on and off\n"
         "  Escape, the close box             quit\n"
         "Capital letters do nothing; with the Russian layout the same keys act\n"
         "(д l, з p, в d, ш i, ь m). The desktop's media controls reach the\n"
         "program as org.mpris.MediaPlayer2.lumivorten on the session bus.\n"
         "\n";
}

const char* usageHint() { return "Try 'lumivorten --help' for more information.\n"; }

std::string versionText() { return std::string("lumivorten ") + LUMI_VERSION + "\n"; }

namespace {
// Multiplying both sides avoids fractions, and long long avoids overflow. Scale 2 needs 4210 <= 4
// x width and 2680 <= 4 x height, so at least 1053 x 670 usable pixels.
bool fits(int n, int usableWidth, int usableHeight) {
  // 80 % of the usable area, in whole pixels: 5 N x 421 <= 4 x width.
  return 5LL * n * kFrameCols <= 4LL * usableWidth && 5LL * n * kFrameRows <= 4LL * usableHeight;
}
}  // namespace

int dpiDisplayScale(int dpi, int usableWidth, int usableHeight) {
  // Adding half a step rounds to the nearest: 143 dpi gives 191 / 96 = 1, 144 gives 192 / 96 = 2.
  // An unknown dpi (0 or less) counts as scale 1.
  int scale = dpi > 0 ? (dpi + 48) / 96 : 1;
  if (scale > kMaxDisplayScale) scale = kMaxDisplayScale;
  while (scale > 1 && !fits(scale, usableWidth, usableHeight)) --scale;
  // Below 48 dpi the division gives 0, which is raised to 1 here.
  return scale < 1 ? 1 : scale;
}

int fittingDisplayScale(int requested, int usableWidth, int usableHeight) {
  int scale = requested > kMaxDisplayScale ? kMaxDisplayScale : requested;
  // Stops at scale 1 even when that window is too large. For 8 requested on 1920 x 1040, scale 4
  // is 1684 x 1072 and still too high, so the result is 3 (1263 x 804).
  while (scale > kMinDisplayScale &&
         (static_cast<long long>(scale) * kFrameCols > usableWidth ||
          static_cast<long long>(scale) * kFrameRows > usableHeight)) {
    --scale;
  }
  return scale < kMinDisplayScale ? kMinDisplayScale : scale;
}

std::string scaleDoesNotFitLine(int requested, int used, int usableWidth, int usableHeight) {
  return "lumivorten: --scale " + std::to_string(requested) + " makes a window of " +
         std::to_string(requested * kFrameCols) + " x " + std::to_string(requested * kFrameRows) +
         ", larger than the display's " + std::to_string(usableWidth) + " x " +
         std::to_string(usableHeight) + "; using scale " + std::to_string(used) + "\n";
}

int defaultDisplayScale(int displayHeight, int usableWidth, int usableHeight) {
  // Whole division: a height of 1080 allows only scale 1, 1440 allows 2 and 2160 allows 3.
  int limit = displayHeight / 720;
  if (limit > kMaxDisplayScale) limit = kMaxDisplayScale;
  int scale = 1;
  // A larger n never fits where a smaller one did not, so the last hit is the largest. Scale 1 is
  // the fallback and is not tested.
  for (int n = 2; n <= limit; ++n) {
    if (fits(n, usableWidth, usableHeight)) scale = n;
  }
  return scale;
}

}  // namespace lumi
