/*
 * Encodes an 8-bit picture as a PNG through libpng and reports failure by a false return with a
 * message in error. The channel check comes before the file is opened, so a rejected picture
 * leaves an existing file untouched. From then on each exit closes the file and frees the libpng
 * structs.
 */
#include "png_out.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace art {

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
    if (picture.channels != 3 && picture.channels != 4) {
        error = "unsupported channel count";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot open " + path + " for writing";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        error = "libpng could not start";
        return false;
    }
    // Built before setjmp so that a longjmp out of libpng doesn't skip its destructor; the error
    // branch returns normally and frees it.
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.rows));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.cols), static_cast<png_uint_32>(picture.rows), 8,
                 picture.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fixed encoder settings: the output depends on the pixels alone.
    png_set_compression_level(png, 9);
    png_set_compression_mem_level(png, 8);
    png_set_compression_strategy(png, 0);
    png_set_compression_window_bits(png, 15);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(picture.cols) * picture.channels;
    // Rows are tightly packed: 10 RGBA columns give a stride of 40, so row 2 starts at byte 80.
    // The cast only satisfies libpng's signature.
    for (int r = 0; r < picture.rows; ++r)
        rows[static_cast<std::size_t>(r)] = const_cast<png_bytep>(picture.bytes.data() + stride * r);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(file) != 0) {
        error = "cannot finish " + path;
        return false;
    }
    return true;
}

}  // namespace art
