/*
 * Connects the shared start-up to Windows: text output, the program's folder and the DPI setting.
 * Both text methods go through writeOut, which tries the standard handle and then the console of
 * the parent process, and they turn to a message box only when it reports that there is neither.
 * openDisplay has to run before the first window is created, since Windows fixes the DPI awareness
 * of a process by then.
 */
#include "platform/win32/program_host.h"

#include "app/music_folder.h"

namespace lumi::win32 {

namespace {

// The text Windows has for an error code, without its trailing line break. A code without a text
// gives a string such as "error 1234".
std::string systemMessage(DWORD code) {
  char text[256] = {};
  // Inserts are ignored because no arguments are passed to fill placeholders in the message.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 code, 0, text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

// Both values have to be tested: GetStdHandle gives null when the process has no such handle,
// while it and CreateFileA report failure with INVALID_HANDLE_VALUE.
bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

bool writeAll(HANDLE h, const std::string& text, std::string* why) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    // WriteFile may take less than it is offered, so the loop advances by what was written. If
    // each call takes its whole chunk, 150000 bytes go out as 65536, 65536 and 18928.
    const DWORD chunk = static_cast<DWORD>(text.size() - done > 65536 ? 65536 : text.size() - done);
    if (!WriteFile(h, text.data() + done, chunk, &written, nullptr) || written == 0) {
      if (why != nullptr) *why = systemMessage(GetLastError());
      return false;
    }
    done += written;
  }
  return true;
}

// The folder of the running program, "" when Windows cannot tell.
std::string executableFolder() {
  char path[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path that does not fit is cut and the buffer size returned, so that value counts as failure
  // too.
  if (n == 0 || n >= sizeof path) return "";
  std::string folder(path, n);
  const std::size_t slash = folder.find_last_of("\\/");
  // The separator is left out: "C:\disk\player.exe" gives "C:\disk".
  return slash == std::string::npos ? "" : folder.substr(0, slash);
}

}  // namespace

bool Win32ProgramHost::writeOut(DWORD which, const std::string& text, bool* noOutput,
                                std::string* why) {
  *noOutput = false;
  HANDLE h = GetStdHandle(which);
  // A handle that already works comes first, so redirection to a file or pipe is respected. The
  // flag is needed because attaching again would fail, yet later texts must still reach the
  // console.
  if (!usable(h) && !consoleAttached_ && AttachConsole(ATTACH_PARENT_PROCESS)) {
    consoleAttached_ = true;
  }
  if (!usable(h) && consoleAttached_) {
    h = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (usable(h)) {
      const bool ok = writeAll(h, text, why);
      CloseHandle(h);
      return ok;
    }
  }
  if (!usable(h)) {
    *noOutput = true;
    return false;
  }
  return writeAll(h, text, why);
}

bool Win32ProgramHost::showText(const std::string& text, std::string* why) {
  bool noOutput = false;
  if (writeOut(STD_OUTPUT_HANDLE, text, &noOutput, why)) return true;
  // A failed write is an error with its reason in *why; only the lack of an output leads to the
  // box.
  if (!noOutput) return false;
  // Started from no console: the text in a box of its own.
  MessageBoxA(nullptr, text.c_str(), "Lumivorten musicdisk", MB_OK | MB_ICONINFORMATION);
  return true;
}

void Win32ProgramHost::showError(const std::string& lines) {
  bool noOutput = false;
  if (writeOut(STD_ERROR_HANDLE, lines, &noOutput, nullptr) || !noOutput) return;
  MessageBoxA(nullptr, lines.c_str(), "Lumivorten musicdisk", MB_OK | MB_ICONERROR);
}

std::vector<std::string> Win32ProgramHost::musicFolders() {
  return besideProgramMusicFolders(executableFolder());
}

std::string Win32ProgramHost::musicFolderHelp() { return besideProgramMusicFolderHelp(); }

bool Win32ProgramHost::openDisplay(const CommandLine& commandLine, std::string*) {
  // Per-monitor DPI awareness, where Windows has it (10 version 1703 on);
  // else the whole process is DPI aware.
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  HMODULE user = GetModuleHandleA("user32.dll");
  auto setContext = user != nullptr ? reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                                          GetProcAddress(user, "SetProcessDpiAwarenessContext")))
                                    : nullptr;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (setContext == nullptr || !setContext(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) {
    SetProcessDPIAware();
  }
  platform_.setDisplayScale(commandLine.scale);
  return true;
}

}  // namespace lumi::win32
