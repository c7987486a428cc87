/*
 * Encodes a raster in memory: encode_png sets libpng up, points one row pointer at each line of
 * pixels, and write_rows does the writing, with append_bytes collecting the bytes in a vector. A
 * libpng error goes through on_error, which stores the text and jumps back to the setjmp in
 * write_rows; that returns false, and encode_png frees libpng's structures and only then throws.
 */
#include "quicklook/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <string>

namespace kelvane {

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// libpng reports through longjmp; the message is kept for the exception.
void on_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message != nullptr ? message : "unknown error";
    // libpng requires that an error handler does not return, so control leaves here for the
    // setjmp.
    png_longjmp(png, 1);
}

// Warnings are dropped here; libpng's default would print them to standard error.
void on_warning(png_structp, png_const_charp) {}

// The steps that may longjmp, in a function with no object that needs its
// destructor run.
bool write_rows(png_structp png, png_infop info, const rgba_raster& raster, std::vector<std::uint8_t>* out,
                png_bytep* rows) {
    // Must come before the libpng calls below; an error in one of them resumes here with a nonzero
    // value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, append_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Small pictures of few colours: fast deflate is as good as the best here.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const rgba_raster& raster) {
    // The size check keeps the row pointers below inside pixels.
    if (raster.width == 0 || raster.height == 0 || raster.pixels.size() != raster.width * raster.height * 4)
        throw std::runtime_error("cannot make a PNG of an empty picture");
    std::string message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, on_error, on_warning);
    if (png == nullptr) throw std::runtime_error("cannot start libpng");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot start libpng");
    }
    std::vector<png_bytep> rows(raster.height);
    for (std::size_t y = 0; y < raster.height; ++y)
        rows[y] = const_cast<png_bytep>(raster.pixels.data() + y * raster.width * 4);
    std::vector<std::uint8_t> out;
    const bool written = write_rows(png, info, raster, &out, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error("libpng: " + message);
    return out;
}

}  // namespace kelvane
