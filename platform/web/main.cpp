// The musicdisk's entry point in a browser page: the platform, the audio
// library on libopenmpt and Web Audio, and the shared start-up. The page
// (page.js) starts it and drives it through the platform's calls.
#include "app/program.h"
#include "audio/backend/module_player.h"
#include "platform/web/program_host.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_sound_output.h"

int main(int argc, char** argv) {
  lumi::platform::WebPlatform platform;
  lumi::platform::WebSoundOutput output(platform);
  lumi::audio::ModulePlayer player(platform, output, output.clock());
  lumi::platform::WebProgramHost host;
  return lumi::runProgram(argc, argv, host, platform, player);
}
