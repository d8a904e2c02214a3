#pragma once
// How the musicdisk renders modules. The player, the listening tool and the
// music checks all use these, so what a test measures is what a listener hears.
namespace openmpt {
class module;
}

namespace lumi::sound {

inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;
// libopenmpt "render.interpolationfilter_length": 8 taps = windowed sinc.
inline constexpr int kInterpolationFilterLength = 8;
// libopenmpt "render.stereoseparation_percent": hard-panned Amiga channels
// are narrowed so headphone listening is comfortable.
inline constexpr int kStereoSeparationPercent = 70;
// libopenmpt "render.volumeramping_strength": -1 = library default ramping.
inline constexpr int kVolumeRampingStrength = -1;
// Output buffer of the device, in sample frames.
inline constexpr int kDeviceBufferFrames = 1024;

// Applies all of the above, one play through and a stop at the end, to a
// module that is open. The player calls it for every module it plays; so do
// the measuring program and the checks. Defined beside the player's mixer.
void applySoundSettings(openmpt::module& module);

}  // namespace lumi::sound
