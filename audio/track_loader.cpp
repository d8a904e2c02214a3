// Turning a track index into sound: relight the list, read and verify the
// module, hand it to the audio library, fade it in and arm its end report.
#include "audio/track_loader.h"

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/music_disk.h"
#include "assets/asset_table.h"
#include "screens/transition.h"

namespace lumi {

std::uint32_t crcTable[256];
int crcTableBuilt = 0;

std::uint32_t reflectBits(std::uint32_t value, int n) {
  // A 32-bit value has no reflection wider than 32 bits.
  if (n <= 0 || n > 32) return 0;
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

// Reads a whole module file. The file is opened without waiting (a FIFO
// opened for reading would wait for a writer) and what was opened is then
// checked: only a regular file of at most kMaxModuleFileBytes is read, so a
// file swapped in after any earlier look cannot block, and a large one costs
// nothing. The buffer stays empty when nothing usable was read. Returns why,
// or nullptr.
const char* readModuleFile(const char* tablePath, ByteBuffer& buffer) {
  const std::string path = modulePath(tablePath);
#if defined(_WIN32)
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return errno == ENOENT ? "missing" : "cannot be read";
  struct _stat64 info {};
  if (_fstat64(_fileno(f), &info) != 0) {
    std::fclose(f);
    return "cannot be read";
  }
  const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
  auto readBytes = [f](void* to, std::size_t n) { return std::fread(to, 1, n, f) == n; };
  auto closeFile = [f] { std::fclose(f); };
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? "missing" : "cannot be read";
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return "cannot be read";
  }
  const bool regular = S_ISREG(info.st_mode);
  auto readBytes = [fd](void* to, std::size_t n) {
    auto* p = static_cast<unsigned char*>(to);
    while (n > 0) {
      const ssize_t got = ::read(fd, p, n);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  };
  auto closeFile = [fd] { ::close(fd); };
#endif
  const long long size = static_cast<long long>(info.st_size);
  const char* problem = nullptr;
  if (!regular) {
    problem = "not a regular file";
  } else if (size == 0) {
    problem = "empty";
  } else if (size > kMaxModuleFileBytes) {
    problem = "too large to be a module";
  } else if (!buffer.allocate(static_cast<int>(size))) {
    problem = "too large to be read into memory";
  } else if (!readBytes(buffer.data, static_cast<std::size_t>(size))) {
    buffer.fill(0);  // a short read can never match the checksum
    problem = "cannot be read";
  }
  closeFile();
  return problem;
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

bool MusicDisk::trackFileChecksOut(int index) {
  if (index < 0 || index >= trackFileCount) return false;
  ByteBuffer bytes;
  if (readModuleFile(trackFiles[index].path, bytes) != nullptr) return false;
  return crc32Of(bytes.data, bytes.count) == trackFiles[index].expectedCrc;
}

void MusicDisk::startMusic(AudioHandle channel, int index) {
  audioLibrary->setAttributes(channel, kKeepFrequency, 0, kKeepPan);
  audioLibrary->slideAttributes(channel, kKeepFrequency, tracks[index].targetVolume, kKeepPan,
                                static_cast<std::uint32_t>(volumeRampMs));
  audioLibrary->play(channel, 0);
  audioLibrary->setSync(channel, kSyncEnd, 0, moduleEndMessage, 0);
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
  const char* problem = nullptr;
  if (index >= trackFileCount) {
    copyCompiledModule(bonusTrackModule, fileBytes);
  } else {
    problem = readModuleFile(trackFiles[index].path, fileBytes);
    if (problem == nullptr) {
      std::uint32_t crc = crc32Of(fileBytes.data, fileBytes.count);
      if (crc != trackFiles[index].expectedCrc) problem = "does not match its checksum";
    }
    if (problem == nullptr && index == 4) {
      copyCompiledModule(track5Module, substitute);
      toPlay = &substitute;
    }
  }
  musicChannel = 0;
  if (problem == nullptr && toPlay->count > 0) {
    musicChannel = audioLibrary->loadModule(kLoadFromMemory, toPlay->data, 0,
                                            static_cast<std::uint32_t>(toPlay->count),
                                            kModuleLoadFlags, 0);
    if (musicChannel != 0) {
      // While the piece that was left fades out, this one waits, silent.
      if (fadingChannel == 0) startMusic(musicChannel, index);
    } else {
      problem = "not a module the player can play";
    }
  } else if (problem == nullptr) {
    problem = "nothing to play";
  }
  trackUnplayable[index] = musicChannel == 0 ? 1 : 0;
  // A silent piece says why, once per run.
  if (problem != nullptr && !trackProblemReported[index]) {
    trackProblemReported[index] = 1;
    const std::string name =
        index < trackFileCount ? modulePath(trackFiles[index].path) : std::string("bonus piece");
    std::fprintf(stderr, "lumivorten: %s: %s\n", name.c_str(), problem);
    std::fflush(stderr);
  }
  playbackStarted = 1;
  if (isListState()) {
    composeFrame();
    return;
  }
  // A fade-out that runs already goes on with the text it fades; the new
  // piece's text follows it.
  if (transition.state == TextFadeOut) return;
  startTransition(TextFadeOut, trackStartMs, outgoingText);
}

}  // namespace lumi
