/*
 * Reads and writes PNG and JPEG pictures through libpng and libjpeg, choosing the codec by the
 * leading bytes and not by a file name. Pixels are made in one of two ways: decode makes them at
 * once, while decodeDeferred checks the file's structure and gives the image a closure that owns
 * the bytes and decodes them when called. A JPEG is parsed twice, once for its size and once into
 * a buffer of that size. An image source reads its header on construction, and its properties,
 * images and thumbnails all depend on that having worked. An image destination keeps the first
 * image it is given until finalize encodes and writes it.
 */
#include "platform/ui/ImageIO.h"

#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/core/PropertyCoding.h"

// The deferred decoders let libpng and libjpeg write blue, green, red, alpha bytes straight into
// 32-bit words. Only on a little-endian machine does that give alpha in the high byte, which
// premultiplyWords relies on.
static_assert(std::endian::native == std::endian::little,
              "blue, green, red and alpha bytes are the engine's 32-bit words in little-endian order");

namespace platform::image {

namespace {
constexpr std::uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Needs four readable bytes at p. The widening comes before the shift because a byte of 0x80 or
// more shifted by 24 would overflow a signed int.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// ---- EXIF orientation (tag 0x0112 of the first image directory), every read bounds-checked
int exifOrientationOf(const std::uint8_t* p, std::size_t n) {
  // Six bytes of prefix and eight of TIFF header make 14, so the reads at offsets 0 to 7 below
  // need no check of their own. Malformed data gives 1, the upright orientation.
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
  // Offsets inside the block count from the TIFF header, so the prefix is dropped before any is
  // used.
  p += 6, n -= 6;
  bool little;
  if (p[0] == 'I' && p[1] == 'I') little = true;
  else if (p[0] == 'M' && p[1] == 'M') little = false;
  else return 1;
  // Neither reader checks its range; the code that calls them does so first.
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? (p[at] | (p[at + 1] << 8)) : ((p[at] << 8) | p[at + 1]);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? (std::uint32_t{p[at]} | (std::uint32_t{p[at + 1]} << 8) | (std::uint32_t{p[at + 2]} << 16) |
                     (std::uint32_t{p[at + 3]} << 24))
                  : be32(p + at);
  };
  if (u16(2) != 42) return 1;
  const std::uint32_t ifd = u32(4);
  // The directory offset comes from the file. Comparing by subtraction, after ifd > n is ruled
  // out, keeps the test from wrapping.
  if (ifd > n || n - ifd < 2) return 1;
  const std::uint32_t entries = u16(ifd);
  for (std::uint32_t i = 0; i < entries; ++i) {
    // An entry is 12 bytes: tag, type, count and value at offsets 0, 2, 4 and 8. With the
    // directory at 8, the first entry starts at 10 and its value at 18.
    const std::size_t at = ifd + 2 + std::size_t{i} * 12;
    // The entry count is also the file's word, so each entry is checked against the end before it
    // is read.
    if (at + 12 > n) return 1;
    // Type 3 is a 16-bit number, which sits in the first two bytes of the value field in either
    // byte order.
    if (u16(at) == 0x0112 && u16(at + 2) == 3) {
      const std::uint32_t v = u16(at + 8);
      return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
  }
  return 1;
}

// ---- JPEG through libjpeg: errors and the warnings of cut data end the work through longjmp.
// Only plain C state lives in the frames that set the jump points; the callers own every C++
// object.
struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to it, which the callbacks cast to
  // the whole JpegError to reach the jump point.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg does not expect this callback to return, and its default one ends the process.
[[noreturn]] void jpegErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// A negative level is a warning and the others are trace messages. Whatever is not one of the two
// warnings below is dropped, and decoding goes on.
void jpegEmitMessage(j_common_ptr c, int level) {
  // A file that ends early, or whose data ends inside a segment, is a failure here, not a
  // picture with a grey tail.
  if (level < 0 && (c->err->msg_code == JWRN_JPEG_EOF || c->err->msg_code == JWRN_HIT_MARKER))
    std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

void jpegSilence(j_common_ptr) {}

// The error manager for a decompression or compression: errors and cut data jump back to
// the caller's jump point, messages are not printed.
jpeg_error_mgr* jpegErrors(JpegError& e) {
  // This fills in every callback, so the replacements have to follow it.
  jpeg_std_error(&e.mgr);
  e.mgr.error_exit = jpegErrorExit;
  e.mgr.emit_message = jpegEmitMessage;
  e.mgr.output_message = jpegSilence;
  return &e.mgr;
}

// What a read gives and where its pixels go: the header alone when `pixels` is null, else the
// pixels in `space` (four bytes a pixel) into a buffer of width × height pixels, whose size the
// caller took from the header it read first.
struct JpegOut {
  std::uint8_t* pixels = nullptr;
  J_COLOR_SPACE space = JCS_EXT_RGBA;
  std::size_t width = 0, height = 0;
  int orientation = 1;
};

// With no buffer it stops after the header and returns true. With one, it also requires the size
// in `out` to match the file. The size and orientation in `out` are overwritten once the header
// has been read.
bool jpegRead(const std::uint8_t* data, std::size_t size, JpegOut* out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  // The error manager is set before the decompressor is created, because creating it can already
  // report an error.
  cinfo.err = jpegErrors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  // libjpeg discards application segments unless told beforehand to keep them, so this precedes
  // the header read. APP1 is the one that carries EXIF, and 0xFFFF keeps it at its full length.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The size the buffer was made for, taken before the next lines replace it with the file's.
  const std::size_t expectedWidth = out->width, expectedHeight = out->height;
  out->width = cinfo.image_width;
  out->height = cinfo.image_height;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) {
      // Only the first APP1 segment is looked at.
      out->orientation = exifOrientationOf(m->data, m->data_length);
      break;
    }
  // Checked before decompression starts, so a header claiming a huge picture costs no pixel
  // memory.
  if (!CGImage::sizeIsAllowed(out->width, out->height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Two exits in one: without a buffer the header was all that was wanted, giving true; with one,
  // the sizes differ and the rows would not fit, giving false.
  if (!out->pixels || out->width != expectedWidth || out->height != expectedHeight) {
    jpeg_destroy_decompress(&cinfo);
    return !out->pixels;
  }
  cinfo.out_color_space = out->space;
  jpeg_start_decompress(&cinfo);
  // The stride below is four bytes times the header's width, so any other output shape would put
  // rows in the wrong place or past the buffer.
  if (cinfo.output_width != out->width || cinfo.output_height != out->height || cinfo.output_components != 4) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  std::uint8_t* base = out->pixels;
  const std::size_t stride = out->width * 4;
  // libjpeg advances output_scanline itself as it delivers rows, so the loop needs no counter.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = base + std::size_t{cinfo.output_scanline} * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // This reads on to the end-of-image marker, so data missing after the last row still raises the
  // end-of-file warning and fails through the jump point.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The pixel vector is sized and owned here, outside the frame that longjmp may return to, which is
// why the file is read twice. JPEG has no alpha and libjpeg fills the fourth byte with 255, so the
// pixels already count as premultiplied.
Decoded decodeJPEG(const std::uint8_t* data, std::size_t size) {
  JpegOut header;
  if (!jpegRead(data, size, &header)) return {};
  std::vector<std::uint8_t> pixels(header.width * header.height * 4);
  JpegOut full{pixels.data(), JCS_EXT_RGBA, header.width, header.height};
  if (!jpegRead(data, size, &full)) return {};
  return {CGImage::createPremultiplied(full.width, full.height, std::move(pixels), true), full.orientation};
}

struct JpegWrite {
  const CGImage* image;
  int quality;
  int orientation;
  // libjpeg allocates this with malloc and enlarges it as needed; encodeJPEG copies it out and
  // frees it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool jpegWrite(JpegWrite* w) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpegErrors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &w->buffer, &w->size);
  cinfo.image_width = static_cast<JDIMENSION>(w->image->width());
  cinfo.image_height = static_cast<JDIMENSION>(w->image->height());
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  // The defaults are derived from in_color_space, so that is set first. They also set a quality,
  // so the caller's is applied after them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, w->quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // An orientation of 1 is what readers assume anyway, so no block is written. libjpeg takes extra
  // markers only between starting the compression and the first row.
  if (w->orientation != 1) {
    // A minimal EXIF block: a little-endian directory with the one orientation entry.
    const JOCTET exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                           static_cast<JOCTET>(w->orientation), 0, 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
  }
  // The fourth byte is ignored by the compressor. As the colours are premultiplied, translucent
  // pixels come out as if laid over black.
  const std::uint8_t* base = w->image->premultipliedBytes().data();
  const std::size_t stride = w->image->bytesPerRow();
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, though the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(base + std::size_t{cinfo.next_scanline} * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// ---- PNG through libpng's simplified interface, which reports every error as a return value.

// The chunks run from the signature to a whole end chunk. libpng stops reading once it has the
// pixels, so a file cut after its image data would otherwise pass as whole.
bool pngIsWhole(const std::uint8_t* data, std::size_t size) {
  // Skips the signature, which decode has already matched.
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::uint32_t length = be32(data + at);
    // A chunk is 12 bytes of length, type and checksum around its body. The loop condition
    // guarantees those 12, so the subtraction cannot wrap.
    if (length > size - at - 12) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + std::size_t{length};
  }
  return false;
}

Decoded decodePNG(const std::uint8_t* data, std::size_t size) {
  if (!pngIsWhole(data, size)) return {};
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return {};
  if (!CGImage::sizeIsAllowed(img.width, img.height)) {
    png_image_free(&img);
    return {};
  }
  // Has to be read before the next line replaces the file's format with the wanted one.
  // PNG_IMAGE_SIZE in turn depends on the new format.
  const bool opaque = (img.format & PNG_FORMAT_FLAG_ALPHA) == 0;
  img.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&img);
    return {};
  }
  const std::size_t w = img.width, h = img.height;
  png_image_free(&img);
  // PNG stores colours not multiplied by alpha, hence the straight constructor. Orientation is
  // reported as 1 for every PNG.
  return {CGImage::createFromStraightRGBA(w, h, std::move(pixels), opaque), 1};
}

// ---- files checked now and decoded when first drawn

// What the chunks of a PNG say, once they have been walked from the signature to the end chunk:
// a valid header chunk first, every chunk whole, the critical ones with right checksums (libpng
// only warns about an ancillary one) and none libpng does not know, a palette before the data of
// a paletted image, and data. Null when any of that fails: such a file would not decode.
struct PNGLayout {
  std::size_t width = 0, height = 0;
  bool alpha = false;  // an alpha channel, or a transparency chunk before the data
};

// The pairs PNG allows: palette indexes stop at 8 bits, and types with several channels start
// there.
bool pngDepthFits(int colourType, int depth) {
  switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Stricter than pngIsWhole because decodeDeferred has to judge the file before anything is
// decoded. It inflates no image data, so damage inside the compressed stream can still make the
// later decode fail.
std::optional<PNGLayout> walkPNG(const std::uint8_t* data, std::size_t size) {
  if (formatOf(data, size) != Format::PNG) return std::nullopt;
  PNGLayout layout;
  // Stays -1 until the header chunk has been read, which is how the loop knows it is at the first
  // chunk.
  int colourType = -1;
  bool palette = false, imageData = false;
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::uint32_t length = be32(data + at);
    // PNG limits a length to 31 bits. The second test keeps the body and checksum inside the file.
    if (length > 0x7FFFFFFFu || length > size - at - 12) return std::nullopt;
    const std::uint8_t* type = data + at + 4;
    const std::uint8_t* body = type + 4;
    for (int i = 0; i < 4; ++i)
      if (!std::isalpha(type[i])) return std::nullopt;
    // An upper-case first letter marks a chunk a decoder must understand.
    const bool critical = std::isupper(type[0]) != 0;
    // The checksum covers the type and the body but not the length field, hence the start at
    // `type` and the four extra bytes. It is stored right after the body.
    if (critical && crc32(crc32(0, nullptr, 0), type, length + 4) != be32(body + length)) return std::nullopt;
    auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (colourType < 0) {
      if (!is("IHDR") || length != 13) return std::nullopt;
      layout.width = be32(body);
      layout.height = be32(body + 4);
      colourType = body[9];
      // Bytes 8 and 9 are depth and colour type. Compression and filter methods have only the
      // value 0, and interlacing is 0 or 1.
      if (!pngDepthFits(colourType, body[8]) || body[10] != 0 || body[11] != 0 || body[12] > 1 ||
          !CGImage::sizeIsAllowed(layout.width, layout.height))
        return std::nullopt;
      layout.alpha = colourType == 4 || colourType == 6;
    } else if (is("IEND")) {
      // The walk ends here, so bytes after the end chunk are ignored.
      return imageData ? std::optional<PNGLayout>(layout) : std::nullopt;
    } else if (is("IDAT")) {
      if (colourType == 3 && !palette) return std::nullopt;
      imageData = true;
    } else if (is("PLTE")) {
      palette = true;
    } else if (is("tRNS")) {
      // This flag decides both whether the image is declared opaque and whether decodePNGWords
      // premultiplies, so it must agree with the alpha libpng produces.
      layout.alpha = layout.alpha || !imageData;
    } else if (critical) {
      return std::nullopt;  // a second header or a critical chunk libpng does not know
    }
    // The header chunk at 8 has a 13-byte body, so the next chunk starts at 8 + 12 + 13 = 33.
    at += 12 + std::size_t{length};
  }
  return std::nullopt;
}

// The engine's words (CGImage::enginePixels: premultiplied, alpha red green blue from the high
// byte down) of a straight-alpha picture read as blue, green, red, alpha bytes.
void premultiplyWords(std::uint32_t* words, std::size_t count) {
  for (std::uint32_t* w = words; w != words + count; ++w) {
    const std::uint32_t v = *w;
    const auto a = static_cast<std::uint8_t>(v >> 24);
    // An opaque pixel is its own premultiplied form.
    if (a == 255) continue;
    auto part = [&](int shift) {
      // The cast cuts one channel out of the word. For 0x80FF0000, shift 16 gives red 0xFF, which
      // is multiplied by alpha 0x80 and put back in the same bits.
      return std::uint32_t{platform::ui::premultiply(static_cast<std::uint8_t>(v >> shift), a)} << shift;
    };
    *w = (v & 0xFF000000u) | part(16) | part(8) | part(0);
  }
}

bool decodePNGWords(const std::uint8_t* data, std::size_t size, std::size_t width, std::size_t height, bool alpha,
                    std::uint32_t* words) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return false;
  // The caller's buffer holds width × height words, so a picture of another size must not be
  // written into it.
  if (img.width != width || img.height != height) {
    png_image_free(&img);
    return false;
  }
  img.format = PNG_FORMAT_BGRA;  // in memory, on this machine, the engine's words
  if (!png_image_finish_read(&img, nullptr, words, 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  png_image_free(&img);
  // Without alpha libpng fills in 255 everywhere, and the pass would change nothing. After a
  // failure above, the buffer may be partly written.
  if (alpha) premultiplyWords(words, width * height);
  return true;
}

// A JPEG's last end-of-image marker lies after its header (the coded data never holds one:
// a 0xFF there is followed by 0 or a restart marker); a file cut short has none.
bool jpegHasEnd(const std::uint8_t* data, std::size_t size) {
  // Searching from the back finds the marker at once in a file that ends with it. Stopping at 4
  // keeps the two-byte start marker out, and anything shorter than four bytes fails.
  for (std::size_t at = size; at >= 4; --at)
    if (data[at - 2] == 0xFF && data[at - 1] == 0xD9) return true;
  return false;
}
}  // namespace

// Sizes are tested before bytes are read, so short or empty input is Unknown. The third JPEG byte
// is the start of the marker that follows the start-of-image one.
Format formatOf(const std::uint8_t* data, std::size_t size) {
  if (size >= 8 && std::memcmp(data, kPNGSignature, 8) == 0) return Format::PNG;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::JPEG;
  return Format::Unknown;
}

Decoded decode(const std::uint8_t* data, std::size_t size) {
  if (!data) return {};
  switch (formatOf(data, size)) {
    case Format::PNG: return decodePNG(data, size);
    case Format::JPEG: return decodeJPEG(data, size);
    default: return {};
  }
}

// Cheap, but no promise that the picture decodes: for a PNG neither the checksums nor the later
// chunks are looked at.
std::optional<Header> readHeader(const std::uint8_t* data, std::size_t size) {
  if (!data) return std::nullopt;
  switch (formatOf(data, size)) {
    case Format::PNG: {
      // The header chunk comes first in a PNG, so its fields have fixed places: length at 8, type
      // at 12, width at 16, height at 20. The 24 bytes cover them all.
      if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0 || be32(data + 8) != 13) return std::nullopt;
      Header h{be32(data + 16), be32(data + 20), 1};
      if (!CGImage::sizeIsAllowed(h.width, h.height)) return std::nullopt;
      return h;
    }
    case Format::JPEG: {
      JpegOut out;
      if (!jpegRead(data, size, &out)) return std::nullopt;
      return Header{out.width, out.height, out.orientation};
    }
    default: return std::nullopt;
  }
}

// Structural faults are caught here, while the caller can still be given an empty result; after
// that a failure shows only as false from the closure.
Decoded decodeDeferred(std::string bytes) {
  // Kept by the image until its pixels are made.
  auto file = std::make_shared<const std::string>(std::move(bytes));
  // Taken after the move into the shared string, since moving a short string changes where its
  // characters lie.
  const auto* data = reinterpret_cast<const std::uint8_t*>(file->data());
  const std::size_t size = file->size();
  switch (formatOf(data, size)) {
    case Format::PNG: {
      const auto layout = walkPNG(data, size);
      if (!layout) return {};
      const PNGLayout l = *layout;
      return {CGImage::createDeferred(l.width, l.height, !l.alpha,
                                      [file, l](std::uint32_t* words) {
                                        return decodePNGWords(reinterpret_cast<const std::uint8_t*>(file->data()),
                                                              file->size(), l.width, l.height, l.alpha, words);
                                      }),
              1};
    }
    case Format::JPEG: {
      JpegOut header;
      // A file cut after its header would pass the first test alone and fail only when drawn.
      if (!jpegRead(data, size, &header) || !jpegHasEnd(data, size)) return {};
      return {CGImage::createDeferred(header.width, header.height, true,
                                      [file, header](std::uint32_t* words) {
                                        // Passing the checked size makes jpegRead compare it with
                                        // the file before writing. Alpha comes out as 255, so
                                        // these words need no premultiplying. The pixels stay as
                                        // stored; the orientation is returned beside the image.
                                        JpegOut out{reinterpret_cast<std::uint8_t*>(words), JCS_EXT_BGRA, header.width,
                                                    header.height};
                                        return jpegRead(reinterpret_cast<const std::uint8_t*>(file->data()),
                                                        file->size(), &out);
                                      }),
              header.orientation};
    }
    default: return {};
  }
}

std::optional<std::string> encodePNG(const CGImage& image) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width());
  img.height = static_cast<png_uint_32>(image.height());
  // An opaque image is written with three bytes a pixel and no alpha channel.
  img.format = image.isOpaque() ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  // The rows, straight, written whole before they are read; the file, compressed once into room
  // for the largest it can be.
  auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(PNG_IMAGE_SIZE(img));
  // The flag has to match the format chosen above, because it settles whether a pixel takes three
  // or four bytes in the rows.
  image.copyStraightPixels(rows.get(), !image.isOpaque());
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(img);
  auto file = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  // On input `size` is the room available; on success it becomes the true length, which the string
  // below is cut to.
  if (!png_image_write_to_memory(&img, file.get(), &size, 0, rows.get(), 0, nullptr)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(file.get()), size);
}

std::optional<std::string> encodeJPEG(const CGImage& image, double quality, int exifOrientation) {
  // The finite test comes first because clamp would let a NaN through; NaN and infinities count as
  // 1.0. A quality of 0.75 becomes 75, and 1.7 becomes 100.
  JpegWrite w{&image, static_cast<int>(std::lround(std::clamp(std::isfinite(quality) ? quality : 1.0, 0.0, 1.0) * 100)),
              exifOrientation >= 1 && exifOrientation <= 8 ? exifOrientation : 1};
  const bool ok = jpegWrite(&w);
  std::optional<std::string> out;
  if (ok && w.buffer) out = std::string(reinterpret_cast<const char*>(w.buffer), w.size);
  std::free(w.buffer);
  return out;
}

// Whatever is not 2 to 8 is treated as upright, including 1.
UIImageOrientation orientationFromEXIF(int v) {
  switch (v) {
    case 2: return UIImageOrientationUpMirrored;
    case 3: return UIImageOrientationDown;
    case 4: return UIImageOrientationDownMirrored;
    case 5: return UIImageOrientationLeftMirrored;
    case 6: return UIImageOrientationRight;
    case 7: return UIImageOrientationRightMirrored;
    case 8: return UIImageOrientationLeft;
    default: return UIImageOrientationUp;
  }
}

// Searches the mapping above instead of keeping a second table, so the two directions cannot
// disagree. An orientation without a match gives 1.
int exifFromOrientation(UIImageOrientation o) {
  for (int v = 1; v <= 8; ++v)
    if (orientationFromEXIF(v) == o) return v;
  return 1;
}

// The file is examined before it is opened, so a folder, device or pipe is refused and an
// oversized file is not loaded.
std::optional<std::string> readFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes)
    return std::nullopt;
  auto bytes = platform::coding::readFile(path);
  // Checked again because the file may have grown since its size was taken.
  if (bytes && bytes->size() > kMaxFileBytes) return std::nullopt;
  return bytes;
}

}  // namespace platform::image

namespace {
const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
}  // namespace

// The PNG holds the pixels as stored, and the image's orientation is not recorded. Null when there
// is no bitmap or encoding fails.
std::shared_ptr<NSData> UIImagePNGRepresentation(const UIImage& image) {
  if (!image.CGImage()) return nullptr;
  auto bytes = platform::image::encodePNG(*image.CGImage());
  return bytes ? NSData::make(*bytes) : nullptr;
}

// The pixels are not turned; the orientation travels as the EXIF tag.
std::shared_ptr<NSData> UIImageJPEGRepresentation(const UIImage& image, CGFloat quality) {
  if (!image.CGImage()) return nullptr;
  auto bytes = platform::image::encodeJPEG(*image.CGImage(), quality,
                                           platform::image::exifFromOrientation(image.imageOrientation()));
  return bytes ? NSData::make(*bytes) : nullptr;
}

// ---- image sources

CGImageSource::CGImageSource(std::string bytes)
    : bytes_(std::move(bytes)), header_(platform::image::readHeader(bytesOf(bytes_), bytes_.size())) {}

std::shared_ptr<CGImageSource> CGImageSource::createWithURL(const std::string& path) {
  auto bytes = platform::image::readFile(path);
  if (!bytes) return nullptr;
  return std::make_shared<CGImageSource>(std::move(*bytes));
}

// Succeeds even for bytes that are no picture. The header is then empty, and the properties, image
// and thumbnail are null.
std::shared_ptr<CGImageSource> CGImageSource::createWithData(std::string bytes) {
  return std::make_shared<CGImageSource>(std::move(bytes));
}

// Judged by the leading bytes alone, so a damaged file can have a type and still no header.
std::string CGImageSource::type() const {
  switch (platform::image::formatOf(bytesOf(bytes_), bytes_.size())) {
    case platform::image::Format::PNG: return kUTTypePNG;
    case platform::image::Format::JPEG: return kUTTypeJPEG;
    default: return {};
  }
}

// A source holds one image, so only index 0 answers. Width and height are those of the stored
// pixels, before the orientation is applied.
std::shared_ptr<NSDictionary> CGImageSource::copyPropertiesAtIndex(std::size_t index) const {
  if (index != 0 || !header_) return nullptr;
  return NSDictionary::make({{kCGImagePropertyPixelWidth, NSNumber::make(static_cast<long long>(header_->width))},
                             {kCGImagePropertyPixelHeight, NSNumber::make(static_cast<long long>(header_->height))},
                             {kCGImagePropertyOrientation, NSNumber::make(static_cast<long long>(header_->exifOrientation))}});
}

// Decodes afresh on each call and drops the orientation; createThumbnailAtIndex is the one that
// can apply it.
CGImageRef CGImageSource::createImageAtIndex(std::size_t index) const {
  if (index != 0 || !header_) return nullptr;
  return platform::image::decode(bytesOf(bytes_), bytes_.size()).image;
}

namespace {
// Area-averaging reduction to w × h (never larger than the source).
CGImageRef reduce(const CGImage& src, std::size_t w, std::size_t h) {
  if (w == src.width() && h == src.height()) return std::make_shared<const CGImage>(src);
  std::vector<std::uint8_t> out(w * h * 4);
  const double sx = static_cast<double>(src.width()) / static_cast<double>(w);
  const double sy = static_cast<double>(src.height()) / static_cast<double>(h);
  // Averaging premultiplied values weights each colour by its alpha, so clear pixels do not tint
  // their neighbours.
  const auto& b = src.premultipliedBytes();
  for (std::size_t y = 0; y < h; ++y) {
    const auto y0 = static_cast<std::size_t>(static_cast<double>(y) * sy);
    // Source rows y0 up to but not including y1. Reducing 5 rows to 2 gives a step of 2.5: rows 0
    // to 2, then 2 to 4, with the middle row counted in both. The outer max keeps at least one
    // row, so n is never zero.
    const auto y1 = std::max(y0 + 1, std::min(src.height(), static_cast<std::size_t>(std::ceil(static_cast<double>(y + 1) * sy))));
    for (std::size_t x = 0; x < w; ++x) {
      const auto x0 = static_cast<std::size_t>(static_cast<double>(x) * sx);
      const auto x1 = std::max(x0 + 1, std::min(src.width(), static_cast<std::size_t>(std::ceil(static_cast<double>(x + 1) * sx))));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::size_t yy = y0; yy < y1; ++yy)
        for (std::size_t xx = x0; xx < x1; ++xx)
          for (int c = 0; c < 4; ++c) sum[c] += b[(yy * src.width() + xx) * 4 + c];
      const std::uint64_t n = (y1 - y0) * (x1 - x0);
      // Adding half of n rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
      for (int c = 0; c < 4; ++c) out[(y * w + x) * 4 + c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return CGImage::createPremultiplied(w, h, std::move(out), src.isOpaque());
}
}  // namespace

// Orientation is applied at full size and the reduction comes last, so the size limit is measured
// on the image being returned.
CGImageRef CGImageSource::createThumbnailAtIndex(std::size_t index, const ThumbnailOptions& options) const {
  if (index != 0 || !header_) return nullptr;
  auto decoded = platform::image::decode(bytesOf(bytes_), bytes_.size());
  if (!decoded.image) return nullptr;
  CGImageRef image = decoded.image;
  if (options.createThumbnailWithTransform && decoded.exifOrientation != 1) {
    const auto orientation = platform::image::orientationFromEXIF(decoded.exifOrientation);
    // Quarter turns swap the sides: a 4000 × 3000 picture with orientation 6 is drawn into a 3000
    // × 4000 context.
    const bool turned = orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
                        orientation == UIImageOrientationLeftMirrored || orientation == UIImageOrientationRightMirrored;
    const std::size_t w = turned ? image->height() : image->width(), h = turned ? image->width() : image->height();
    auto ctx = std::make_shared<CGContext>(w, h, image->isOpaque(), CGAffineTransformIdentity);
    // Copying replaces the context's pixels, alpha included, instead of blending over them.
    ctx->setBlendMode(kCGBlendModeCopy);
    ctx->drawImageWithTransform(*image, UIImage::orientationTransform(orientation, static_cast<CGFloat>(image->width()),
                                                                      static_cast<CGFloat>(image->height())));
    image = ctx->createImage();
    if (!image) return nullptr;
  }
  const std::size_t longer = std::max(image->width(), image->height());
  const std::size_t limit = options.thumbnailMaxPixelSize;
  // A limit of 0 means none, and a smaller picture is not enlarged, which reduce depends on.
  if (limit == 0 || longer <= limit) return image;
  const double f = static_cast<double>(limit) / static_cast<double>(longer);
  // 4000 × 3000 with a limit of 200 has f = 0.05 and gives 200 × 150. For 1000 × 1 with a limit of
  // 100 the short side rounds to 0, so it is held at 1.
  auto side = [&](std::size_t v) { return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(static_cast<double>(v) * f))); };
  return reduce(*image, side(image->width()), side(image->height()));
}

// ---- image destinations

namespace {
// The quality of a JPEG written without options.
constexpr double kDefaultJPEGQuality = 0.75;
}  // namespace

// Only the arguments are checked; the path is first written to in finalize.
std::shared_ptr<CGImageDestination> CGImageDestination::createWithURL(const std::string& path, const std::string& type,
                                                                      std::size_t count) {
  if (count == 0 || (type != kUTTypePNG && type != kUTTypeJPEG) || path.empty()) return nullptr;
  return std::make_shared<CGImageDestination>(path, type, count);
}

// Calls beyond the declared count are ignored, and of those within it only the first image is
// kept. A null first image still uses up its turn, leaving finalize nothing to write.
void CGImageDestination::addImage(const CGImageRef& image, int exifOrientation) {
  if (added_ >= count_) return;
  if (added_++ == 0) {
    image_ = image;
    orientation_ = exifOrientation;
  }
}

// False when there is no image, or when encoding or writing fails. The orientation reaches the
// file only for a JPEG.
bool CGImageDestination::finalize() {
  if (!image_) return false;
  auto bytes = type_ == kUTTypePNG ? platform::image::encodePNG(*image_)
                                   : platform::image::encodeJPEG(*image_, kDefaultJPEGQuality, orientation_);
  return bytes && platform::coding::writeFileAtomically(path_, *bytes, 0644);
}
