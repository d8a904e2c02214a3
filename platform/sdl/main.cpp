// The musicdisk's entry point on SDL: the platform, the audio library on
// libopenmpt and SDL audio, and the shared start-up.
#include "app/program.h"
#include "platform/sdl/program_host.h"
#include "platform/sdl/sdl_output.h"
#include "platform/sdl/sdl_platform.h"

#ifndef LUMI_DATA_FROM_BIN
#define LUMI_DATA_FROM_BIN "../share/lumivorten"
#endif

int main(int argc, char** argv) {
  lumi::platform::SdlPlatform platform;
  lumi::audio::SdlModulePlayer player(platform);
  lumi::platform::SdlProgramHost host(platform, player, LUMI_DATA_FROM_BIN);
  return lumi::runProgram(argc, argv, host, platform, player);
}
