// Turning a track index into sound: relight the list, read and verify the
// module, hand it to the audio library, fade it in and arm its end report.
#include "audio/track_loader.h"

#include <cstdio>

#include "app/music_disk.h"
#include "assets/asset_table.h"
#include "screens/transition.h"

namespace lumi {

std::uint32_t crcTable[256];
int crcTableBuilt = 0;

std::uint32_t reflectBits(std::uint32_t value, int n) {
  if (n <= 0) return 0;
  std::uint32_t out = 0;
  for (int k = 0; k < n && k < 32; ++k)
    if (value & (1u << k)) out |= 1u << (n - 1 - k);
  return out;
}

namespace {
void buildCrcTable() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = reflectBits(i, 8) << 24;
    for (int k = 0; k < 8; ++k) v = (v & 0x80000000u) ? (v << 1) ^ 0x04C11DB7u : v << 1;
    crcTable[i] = reflectBits(v, 32);
  }
  crcTableBuilt = 1;
}

// Reads a whole module file; the buffer stays empty when the file cannot be
// opened, is empty, or is too large to be a module.
void readModuleFile(const char* tablePath, ByteBuffer& buffer) {
  std::string path = modulePath(tablePath);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size > 0 && size <= kMaxModuleFileBytes && std::fseek(f, 0, SEEK_SET) == 0 &&
      buffer.allocate(static_cast<int>(size))) {
    if (std::fread(buffer.data, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size))
      buffer.fill(0);  // a short read can never match the checksum
  }
  std::fclose(f);
}

void copyCompiledModule(const AssetRecord& record, ByteBuffer& buffer) {
  if (!buffer.allocate(record.dim0)) return;
  buffer.fill(0);
  int n = record.byteCount < buffer.count ? record.byteCount : buffer.count;
  for (int i = 0; i < n; ++i) buffer.data[i] = record.data[i];
}
}  // namespace

std::uint32_t crc32Of(const std::uint8_t* data, long count) {
  if (!crcTableBuilt) buildCrcTable();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (long i = 0; i < count; ++i) crc = (crc >> 8) ^ crcTable[(crc ^ data[i]) & 0xFF];
  return ~crc;
}

namespace {
std::string moduleFolder;
}

void setModuleFolder(const std::string& folder) { moduleFolder = folder; }

std::string modulePath(const char* tablePath) {
  if (moduleFolder.empty()) return platformPath(tablePath);
  return moduleFolder + "/" + platformPath(tablePath);
}

std::string platformPath(const char* tablePath) {
  std::string path(tablePath);
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  return path;
}

void MusicDisk::loadTrack(int index, const Image* outgoingText) {
  if (index < 0 || index >= trackCount) return;
  currentTrack = index;

  Image& view = trackListView.image;
  const int litTop = listTop + index * listRowHeight;
  for (int r = 0; r < view.rows; ++r) {
    const Image& source = (r >= litTop && r < litTop + listRowHeight) ? trackListLit.image
                                                                        : trackList.image;
    for (int c = 0; c < view.cols; ++c) view.at(r, c) = source.at(r, c);
  }

  ByteBuffer fileBytes;
  ByteBuffer substitute;
  ByteBuffer* toPlay = &fileBytes;
  bool verified = true;
  if (index >= trackFileCount) {
    copyCompiledModule(bonusTrackModule, fileBytes);
  } else {
    readModuleFile(trackFiles[index].path, fileBytes);
    std::uint32_t crc = crc32Of(fileBytes.data, fileBytes.count);
    verified = crc == trackFiles[index].expectedCrc;
    if (verified && index == 4) {
      copyCompiledModule(track5Module, substitute);
      toPlay = &substitute;
    }
  }
  if (verified && toPlay->count > 0) {
    musicChannel = audioLibrary->loadModule(kLoadFromMemory, toPlay->data, 0,
                                            static_cast<std::uint32_t>(toPlay->count),
                                            kModuleLoadFlags, 0);
    if (musicChannel != 0) {
      audioLibrary->setAttributes(musicChannel, kKeepFrequency, 0, kKeepPan);
      audioLibrary->slideAttributes(musicChannel, kKeepFrequency, tracks[index].targetVolume,
                                    kKeepPan, static_cast<std::uint32_t>(volumeRampMs));
      audioLibrary->play(musicChannel, 0);
      audioLibrary->setSync(musicChannel, kSyncEnd, 0, moduleEndMessage, 0);
    }
  }
  playbackStarted = 1;
  if (isListState()) {
    composeFrame();
    return;
  }
  startTransition(TextFadeOut, trackStartMs, outgoingText);
}

}  // namespace lumi
