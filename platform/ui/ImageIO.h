#pragma once
// Image files: PNG (libpng) and JPEG (libjpeg-turbo) decoding and encoding, image sources with
// their properties and thumbnails, and image destinations.
//
// Decoding takes whole files only: truncated or malformed bytes, a file type other than PNG or
// JPEG, and pictures above CGImage::kMaxPixels give no image, never a partial one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/UIImage.h"

namespace platform::image {

enum class Format { Unknown, PNG, JPEG };
// By the file's first bytes.
Format formatOf(const std::uint8_t* data, std::size_t size);

struct Decoded {
  CGImageRef image;         // null on failure
  int exifOrientation = 1;  // 1 to 8, from a JPEG's orientation entry
};
Decoded decode(const std::uint8_t* data, std::size_t size);

// A file checked now and decoded when its pixels are first needed (CGImage::createDeferred; the
// image keeps the file's bytes until then): its size, opacity and orientation entry come from its
// header, and it gives no image where that reading shows it would not decode. A PNG's chunks are
// walked to its end chunk (a valid header chunk, every chunk whole, right checksums on the critical
// ones, a palette before a paletted picture's data); a JPEG's markers are read up to its first
// scan, and an end-of-image marker must follow. What can only fail while the pixels are decoded
// (a compressed stream broken within right checksums) gives transparent pixels then.
Decoded decodeDeferred(std::string bytes);

// The width, height and orientation entry from the file's header, without decoding the pixels.
struct Header {
  std::size_t width = 0, height = 0;
  int exifOrientation = 1;
};
std::optional<Header> readHeader(const std::uint8_t* data, std::size_t size);

// Straight RGBA (RGB for an opaque image) PNG; nullopt when the encoder fails.
std::optional<std::string> encodePNG(const CGImage& image);
// quality from 0 to 1; the orientation entry is written when it is not 1.
std::optional<std::string> encodeJPEG(const CGImage& image, double quality, int exifOrientation = 1);

UIImageOrientation orientationFromEXIF(int exifOrientation);
int exifFromOrientation(UIImageOrientation orientation);

// No image file is read beyond this size.
inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
// The file's bytes; nullopt when it cannot be read or is larger than kMaxFileBytes.
std::optional<std::string> readFile(const std::string& path);

}  // namespace platform::image

// The image's pixels as a PNG file (the orientation is not kept); null for an empty image.
std::shared_ptr<NSData> UIImagePNGRepresentation(const UIImage& image);
// As a JPEG file of that quality (0 to 1) with the image's orientation; null for an empty image.
std::shared_ptr<NSData> UIImageJPEGRepresentation(const UIImage& image, CGFloat quality);

// Keys of an image's properties.
inline constexpr const char* kCGImagePropertyPixelWidth = "PixelWidth";
inline constexpr const char* kCGImagePropertyPixelHeight = "PixelHeight";
inline constexpr const char* kCGImagePropertyOrientation = "Orientation";
// Type identifiers.
inline constexpr const char* kUTTypePNG = "public.png";
inline constexpr const char* kUTTypeJPEG = "public.jpeg";

// The images of a file or of bytes. A PNG or JPEG holds one image; anything else none.
class CGImageSource {
 public:
  // Null when the file cannot be read.
  static std::shared_ptr<CGImageSource> createWithURL(const std::string& path);
  static std::shared_ptr<CGImageSource> createWithData(std::string bytes);

  // "public.png", "public.jpeg", or empty.
  std::string type() const;
  // 1 when the header reads as a PNG or JPEG, else 0.
  std::size_t count() const { return header_ ? 1 : 0; }
  // PixelWidth, PixelHeight and Orientation of the image at the index; null when there is none.
  std::shared_ptr<NSDictionary> copyPropertiesAtIndex(std::size_t index) const;
  // The stored pixels; null when there is no such image or it cannot be decoded.
  CGImageRef createImageAtIndex(std::size_t index) const;

  struct ThumbnailOptions {
    bool createThumbnailFromImageAlways = false;  // files here carry no embedded thumbnail: always from the image
    bool createThumbnailWithTransform = false;    // turn the pixels upright by the orientation entry
    std::size_t thumbnailMaxPixelSize = 0;        // the longer side at most this (0: the image's own)
  };
  // The image reduced (by area averaging) so that its longer side is at most the maximum size;
  // null when there is no such image or it cannot be decoded.
  CGImageRef createThumbnailAtIndex(std::size_t index, const ThumbnailOptions& options) const;

  explicit CGImageSource(std::string bytes);

 private:
  std::string bytes_;
  std::optional<platform::image::Header> header_;
};

// Writes images into a file of one type, at finalize.
class CGImageDestination {
 public:
  // Null for a type other than PNG or JPEG, or a count of 0.
  static std::shared_ptr<CGImageDestination> createWithURL(const std::string& path, const std::string& type,
                                                           std::size_t count);
  // Images beyond the count are ignored.
  void addImage(const CGImageRef& image, int exifOrientation = 1);
  // Encodes the first image (the others are not kept, as the formats hold one) and writes the
  // file atomically; false when there is no image or a step fails.
  bool finalize();

  CGImageDestination(std::string path, std::string type, std::size_t count)
      : path_(std::move(path)), type_(std::move(type)), count_(count) {}

 private:
  std::string path_, type_;
  std::size_t count_;
  std::size_t added_ = 0;
  CGImageRef image_;
  int orientation_ = 1;
};
