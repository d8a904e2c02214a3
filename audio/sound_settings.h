#pragma once
// How the musicdisk renders modules. The player, the listening tool and the
// music checks all use these, so what a test measures is what a listener hears.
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

}  // namespace lumi::sound
