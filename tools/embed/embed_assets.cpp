// Reads content/assets.manifest, converts every listed content file into the
// byte layout of its asset kind, and writes:
//   <out>/<name>.bin          the bytes as the program sees them
//   <out>/embedded_assets.S   the bytes, placed in read-only data
//   <out>/embedded_assets.cpp the AssetRecord of each asset
// It fails with a message naming the file when a file is missing, unreadable
// or of another size than the manifest gives.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of the manifest. The file is relative to the content directory; for the kind "raw",
// rows holds the size in bytes.
struct Entry {
  std::string name, kind, file;
  long rows = 0, cols = 0;
};

// Ends the process at once, so callers need no error path and code after a failed check can rely
// on that check.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << "embed_assets: error: " << message << "\n";
  std::exit(1);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open content file " + path);
  // Stream buffer iterators copy every byte, whitespace included; an empty file gives an empty
  // vector.
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

// Loads an 8-bit PNG as RGB or RGBA rows.
std::vector<std::uint8_t> readPng(const std::string& path, int wantChannels, long& width,
                                  long& height) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) fail("cannot open content file " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a damaged file met in any later read call ends
  // in this branch.
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(f);
    fail("cannot read PNG " + path);
  }
  png_init_io(png, f);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  int colourType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  // No libpng transformations are requested, so the file must already have the depth and channels
  // wanted.
  if (depth != 8) {
    std::fclose(f);
    fail(path + ": expected 8 bits per channel");
  }
  // Palette and grey images map to 0, which matches neither wanted count and is therefore refused
  // below.
  int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGBA ? 4 : 0;
  if (channels != wantChannels) {
    std::fclose(f);
    fail(path + (wantChannels == 3 ? ": expected an RGB PNG" : ": expected an RGBA PNG"));
  }
  std::vector<std::uint8_t> pixels(static_cast<size_t>(width * height * channels));
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // The row pointers lead into one block, so the image arrives without gaps: in an RGB image 10
  // pixels wide, row 2 starts at byte 60.
  for (long r = 0; r < height; ++r) rows[r] = pixels.data() + r * width * channels;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return pixels;
}

// Reads a binary PBM (P4): 1 = black = ink.
std::vector<std::uint8_t> readPbm(const std::string& path, long& width, long& height) {
  std::vector<std::uint8_t> bytes = readFile(path);
  size_t pos = 0;
  // Returns the next header word, skipping whitespace and comments before it, or an empty string
  // when the data ends.
  auto token = [&]() {
    std::string t;
    while (pos < bytes.size()) {
      char ch = static_cast<char>(bytes[pos]);
      if (ch == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(ch))) {
        // The whitespace that ends a word is not consumed. The step over a single byte after the
        // height depends on this, since pixel data may itself begin with a byte that looks like
        // whitespace.
        if (!t.empty()) break;
        ++pos;
      } else {
        t += ch;
        ++pos;
      }
    }
    return t;
  };
  if (token() != "P4") fail(path + ": expected a binary PBM (P4)");
  std::string w = token(), h = token();
  if (w.empty() || h.empty()) fail(path + ": PBM header is incomplete");
  width = std::stol(w);
  height = std::stol(h);
  ++pos;  // the single whitespace after the header
  // PBM pads each row to whole bytes, so a width of 10 takes 2 bytes per row.
  long rowBytes = (width + 7) / 8;
  // This bounds the reads in the loop below. Bytes beyond the last row are accepted and ignored.
  if (width <= 0 || height <= 0 || bytes.size() < pos + static_cast<size_t>(rowBytes * height))
    fail(path + ": PBM data is shorter than its header says");
  // Ink flags, one per pixel.
  std::vector<std::uint8_t> ink(static_cast<size_t>(width * height));
  // The leftmost pixel is the highest bit: column 0 is shifted by 7, and column 9 is read from the
  // row's second byte, shifted by 6.
  for (long r = 0; r < height; ++r)
    for (long c = 0; c < width; ++c)
      ink[r * width + c] = (bytes[pos + r * rowBytes + c / 8] >> (7 - c % 8)) & 1;
  return ink;
}

// Picks the byte layout by kind and holds the content to the manifest's size. A mismatch or an
// unknown kind ends the program, so a returned vector has passed its check.
std::vector<std::uint8_t> convert(const Entry& e, const std::string& path) {
  std::vector<std::uint8_t> out;
  long w = 0, h = 0;
  // Takes rows before columns, whereas the readers give width before height; hence the swapped
  // order in the calls.
  auto checkSize = [&](long rows, long cols) {
    if (rows != e.rows || cols != e.cols)
      fail(path + ": is " + std::to_string(rows) + " x " + std::to_string(cols) +
           " (rows x columns), the asset " + e.name + " needs " + std::to_string(e.rows) + " x " +
           std::to_string(e.cols));
  };
  if (e.kind == "rgb24") {
    out = readPng(path, 3, w, h);
    checkSize(h, w);
  } else if (e.kind == "argb32") {
    std::vector<std::uint8_t> rgba = readPng(path, 4, w, h);
    checkSize(h, w);
    out.resize(rgba.size());
    // Moves alpha to the front of each pixel: bytes 10 20 30 40 become 40 10 20 30.
    for (size_t i = 0; i < rgba.size(); i += 4) {
      out[i] = rgba[i + 3];
      out[i + 1] = rgba[i];
      out[i + 2] = rgba[i + 1];
      out[i + 3] = rgba[i + 2];
    }
  } else if (e.kind == "mask") {
    std::vector<std::uint8_t> ink = readPbm(path, w, h);
    checkSize(h, w);
    // Bit i (LSB first, running on across rows) is 1 for paper, 0 for ink;
    // the stored mask has floor(rows * cols / 8) + 1 bytes.
    size_t n = ink.size();
    // A mask of 100 pixels takes 13 bytes, and one of 64 takes 9, the last staying zero. Rows are
    // not padded here as in PBM: with 10 columns, the first pixel of row 1 is bit 2 of byte 1.
    out.assign(n / 8 + 1, 0);
    for (size_t i = 0; i < n; ++i)
      if (!ink[i]) out[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  } else if (e.kind == "raw") {
    out = readFile(path);
    // Only the byte count is compared; the column field plays no part in this check.
    if (static_cast<long>(out.size()) != e.rows)
      fail(path + ": is " + std::to_string(out.size()) + " bytes, the asset " + e.name +
           " needs " + std::to_string(e.rows));
  } else {
    fail("manifest: unknown kind '" + e.kind + "' for " + e.name);
  }
  return out;
}

// A file that already has this content is left untouched and keeps its modification time, so
// builds that compare times do not redo what depends on it.
void writeIfChanged(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == text) return;
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  // A failed open ends here too, because writing to an unopened stream leaves it in a failed
  // state.
  if (!out) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_assets <manifest> <content-dir> <out-dir>\n";
    return 2;
  }
  std::string manifest = argv[1], contentDir = argv[2], outDir = argv[3];
  std::ifstream in(manifest);
  if (!in) fail("cannot open " + manifest);
  std::vector<Entry> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Entry e;
    if (!(fields >> e.name >> e.kind >> e.rows >> e.cols)) fail("manifest: bad line: " + line);
    // The file name is the rest of the line after leading whitespace, so it may contain spaces.
    std::getline(fields >> std::ws, e.file);
    if (e.file.empty()) fail("manifest: no file for " + e.name);
    entries.push_back(e);
  }
  std::ostringstream asmText, cppText;
  // The #if lines are resolved by the C preprocessor when the .S file is assembled, which lets one
  // generated file serve WebAssembly, ELF and other targets.
  asmText << "# Generated by embed_assets from content/assets.manifest.\n"
          << "#if defined(__wasm__)\n"
          << "#elif defined(__ELF__)\n"
          << "\t.section .note.GNU-stack,\"\",@progbits\n\t.section .rodata\n"
          << "#else\n"
          << "\t.section .rdata,\"dr\"\n"
          << "#endif\n";
  cppText << "// Generated by embed_assets from content/assets.manifest.\n"
          << "#include \"assets/asset_table.h\"\n\nextern \"C\" {\n";
  // Declared inside extern "C" so that the names stay unmangled and match the assembler labels.
  for (const Entry& e : entries)
    cppText << "extern const unsigned char lumi_asset_" << e.name << "[];\n";
  cppText << "}\n\nnamespace lumi {\n";
  for (const Entry& e : entries) {
    std::string path = contentDir + "/" + e.file;
    std::vector<std::uint8_t> bytes = convert(e, path);
    // The same path goes into .incbin, so a relative output directory must also resolve for the
    // assembler.
    std::string bin = outDir + "/" + e.name + ".bin";
    writeIfChanged(bin, std::string(bytes.begin(), bytes.end()));
    // WebAssembly objects keep each data symbol in a section of its own,
    // with its size.
    asmText << "#if defined(__wasm__)\n\t.section .rodata.lumi_asset_" << e.name << ",\"\",@\n#endif\n"
            << "\t.balign 16\n\t.globl lumi_asset_" << e.name << "\nlumi_asset_" << e.name
            << ":\n\t.incbin \"" << bin << "\"\n\t.byte 0\n"
            << "#if defined(__wasm__)\n\t.size lumi_asset_" << e.name << ", " << bytes.size() + 1
            << "\n#endif\n";
    // The extern declaration comes first because a const object at namespace scope would otherwise
    // be local to its file. The recorded size leaves out the zero byte added after the data. The
    // asset name becomes an identifier here and must be valid as one.
    cppText << "extern const AssetRecord " << e.name << ";\nconst AssetRecord " << e.name << " = {"
            << e.rows << ", " << e.cols << ", " << bytes.size() << ", lumi_asset_" << e.name
            << "};\n";
  }
  cppText << "}  // namespace lumi\n";
  // Written after every asset has been converted, so a failing asset leaves both generated sources
  // as they were.
  writeIfChanged(outDir + "/embedded_assets.S", asmText.str());
  writeIfChanged(outDir + "/embedded_assets.cpp", cppText.str());
  return 0;
}
