#pragma once
// Pieces of the MO3 writer that the tests look at directly.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumi::music {

struct Module;

// The unpacked music data (strings, header, orders, tracks) without sample headers.
std::vector<std::uint8_t> mo3MusicData(const Module& m);
// The LZ-style packing of the music data and its inverse.
std::vector<std::uint8_t> mo3Pack(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> mo3Unpack(const std::uint8_t* src, std::size_t srcSize, std::size_t outSize,
                                    std::size_t* consumed = nullptr);

}  // namespace lumi::music
