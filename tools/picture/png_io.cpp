// PNG encoding and decoding through libpng, in memory, so that the caller decides where and how
// the bytes are stored.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "tools/picture/canvas.h"

namespace footprint::tools {

namespace {

// libpng leaves through longjmp on an error; the message is kept for the exception thrown after.
thread_local char gError[256];

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  std::snprintf(gError, sizeof gError, "PNG: %s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

struct Source {
  const std::string* bytes;
  size_t offset;
};

void Take(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<Source*>(png_get_io_ptr(png));
  if (in->bytes->size() - in->offset < length) png_error(png, "unexpected end of data");
  std::memcpy(data, in->bytes->data() + in->offset, length);
  in->offset += length;
}

}  // namespace

std::string EncodePng(const Canvas& canvas) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) throw std::runtime_error("PNG: cannot start the encoder");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error(info == nullptr ? "PNG: cannot start the encoder" : gError);
  }
  {
    png_set_write_fn(png, &out, Append, Flush);
    // The fastest deflate level, in about a third of the default level's time: files of a few
    // items come out a few percent larger, those of a million crossing outlines up to half again
    // as large.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width()),
                 static_cast<png_uint_32>(canvas.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    static_assert(sizeof(Rgb) == 3);
    for (int y = 0; y < canvas.height(); ++y) {
      const Rgb* row = canvas.pixels().data() + static_cast<size_t>(y) * canvas.width();
      png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

Canvas DecodePng(const std::string& bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    throw std::runtime_error("PNG: not a PNG file");
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) throw std::runtime_error("PNG: cannot start the decoder");
  png_infop info = png_create_info_struct(png);
  Source source{&bytes, 0};
  // The buffer object is made before setjmp and only its contents change after it, so after a
  // longjmp it is still a valid object to destroy.
  const auto buffer = std::make_unique<std::string>();
  std::string& pixels = *buffer;
  png_uint_32 width = 0, height = 0;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error(info == nullptr ? "PNG: cannot start the decoder" : gError);
  }
  png_set_read_fn(png, &source, Take);
  png_read_info(png, info);
  if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB) {
    png_error(png, "expected 8-bit RGB");
  }
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  pixels.resize(static_cast<size_t>(width) * height * 3);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png,
                 reinterpret_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width * 3),
                 nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  Canvas canvas(static_cast<int>(width), static_cast<int>(height), Rgb{0, 0, 0});
  for (png_uint_32 y = 0; y < height; ++y) {
    for (png_uint_32 x = 0; x < width; ++x) {
      const size_t i = (static_cast<size_t>(y) * width + x) * 3;
      canvas.Set(static_cast<int>(x), static_cast<int>(y),
                 Rgb{static_cast<uint8_t>(pixels[i]), static_cast<uint8_t>(pixels[i + 1]),
                     static_cast<uint8_t>(pixels[i + 2])});
    }
  }
  return canvas;
}

}  // namespace footprint::tools
