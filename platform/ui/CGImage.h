#pragma once
// The pixel image beneath UIImage: width × height pixels of 8-bit red, green, blue and alpha in
// that order, the colour premultiplied by alpha (the layout of the platform's bitmap contexts),
// rows from the top, four bytes a pixel and no padding. Immutable once made, so it may be shared
// between threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/UIGeometry.h"

class CGImage {
 public:
  // No pixel image is larger than this (256 MiB of pixels): decoders and contexts refuse more.
  static constexpr std::size_t kMaxPixels = std::size_t{1} << 26;
  static constexpr std::size_t kMaxSide = std::size_t{1} << 16;

  // A colour with straight (not premultiplied) components.
  struct RGBA8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const RGBA8&) const = default;
  };

  // Null when a side is 0 or too large, or the bytes are not width × height × 4.
  static std::shared_ptr<const CGImage> createPremultiplied(std::size_t width, std::size_t height,
                                                            std::vector<std::uint8_t> rgba, bool opaque = false);
  // The same from straight RGBA (as image files keep it); premultiplies.
  static std::shared_ptr<const CGImage> createFromStraightRGBA(std::size_t width, std::size_t height,
                                                               std::vector<std::uint8_t> rgba, bool opaque = false);
  // Whether a pixel image of that size may be made.
  static bool sizeIsAllowed(std::size_t width, std::size_t height);

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t bytesPerRow() const { return width_ * 4; }
  std::size_t bitsPerComponent() const { return 8; }
  std::size_t bitsPerPixel() const { return 32; }
  // True for images without alpha (alpha is 255 everywhere: decoded JPEG, opaque contexts).
  bool isOpaque() const { return opaque_; }
  // Made on first use for an image that came from a drawing context (thread-safe).
  const std::vector<std::uint8_t>& premultipliedBytes() const;
  // Straight RGBA, as files keep it.
  std::vector<std::uint8_t> straightBytes() const;
  // The pixel at (x, y) counted from the top left, with straight components; zero outside.
  RGBA8 pixelAt(std::size_t x, std::size_t y) const;

  // The pixels as the drawing engine reads them: one 32-bit word a pixel, premultiplied alpha,
  // red, green and blue from the high byte down, in the machine's byte order. Made on first use
  // and kept (thread-safe).
  const std::uint32_t* enginePixels() const;

  CGImage(std::size_t width, std::size_t height, std::vector<std::uint8_t> rgba, bool opaque);
  // An image of the engine's words (a drawing context's pixels); the bytes are made when asked.
  CGImage(std::size_t width, std::size_t height, std::vector<std::uint32_t> words, bool opaque);
  CGImage(const CGImage& other);
  CGImage& operator=(const CGImage&) = delete;
  ~CGImage();

  // Buffers of engine words are reused within a thread: a buffer of `size` words (contents
  // unspecified), and one given back when its context or image goes (taken from the caller;
  // kept for reuse when the size is worth it and the pool has room, else freed).
  static std::vector<std::uint32_t> takePixelBuffer(std::size_t size);
  static void givePixelBuffer(std::vector<std::uint32_t>&& buffer);

 private:
  // One form of the pixels, made from the other once on first use.
  template <typename T>
  struct Lazy {
    std::once_flag once;
    std::vector<T> data;
  };
  std::size_t width_;
  std::size_t height_;
  bool opaque_;
  mutable Lazy<std::uint8_t> bytes_;
  mutable Lazy<std::uint32_t> engine_;
};

using CGImageRef = std::shared_ptr<const CGImage>;

// The part of the image inside the rectangle (in pixels; made integral, cut to the image); null
// when nothing of the image is inside.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, const CGRect& rect);

namespace platform::ui {
std::uint8_t premultiply(std::uint8_t component, std::uint8_t alpha);
std::uint8_t unpremultiply(std::uint8_t component, std::uint8_t alpha);
}  // namespace platform::ui
