// The Windows program's entry point: the Win32 platform, the audio library
// on libopenmpt and waveOut, and the shared start-up.
#include "app/program.h"
#include "platform/win32/program_host.h"
#include "platform/win32/wave_output.h"
#include "platform/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  lumi::win32::Win32Platform platform;
  lumi::win32::WaveModulePlayer player(platform);
  lumi::win32::Win32ProgramHost host(platform);
  // The C runtime has split the command line into __argc and __argv.
  return lumi::runProgram(__argc, __argv, host, platform, player);
}
