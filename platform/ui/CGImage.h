#pragma once
// The pixel image beneath UIImage: width × height pixels of 8-bit red, green, blue and alpha in
// that order, the colour premultiplied by alpha (the layout of the platform's bitmap contexts),
// rows from the top, four bytes a pixel and no padding. Immutable once made, so it may be shared
// between threads.
//
// An image may also be made before its pixels (CGImage::createDeferred): its size and opacity are
// known at once, and its pixels are made by a producer the first time anything asks for them
// (drawing it, its bytes, a pixel), once, on whichever thread asks first.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ui/UIGeometry.h"

// A buffer of engine words whose new words are left as they are (uninitialised): pixel buffers
// are cleared by whoever needs them cleared, and never when they are written over whole.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PixelBuffer = std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>>;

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
  // Writes the engine's words of the pixels (width × height, see enginePixels) into a buffer of
  // that many words, whose contents are unspecified before; false when it cannot.
  using PixelProducer = std::function<bool(std::uint32_t* words)>;
  // An image whose pixels `produce` makes when they are first needed, and is then let go (with
  // what it holds). Pixels a producer fails to make are transparent (black for an opaque image). Null when a side is 0
  // or too large, or there is no producer.
  static std::shared_ptr<const CGImage> createDeferred(std::size_t width, std::size_t height, bool opaque,
                                                       PixelProducer produce);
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
  // The same written into `out` (width × height × 4 bytes), or without alpha, RGB (× 3), from
  // whichever form of the pixels the image was made with: no other form is made for it.
  void copyStraightPixels(std::uint8_t* out, bool withAlpha) const;
  // The pixel at (x, y) counted from the top left, with straight components; zero outside.
  RGBA8 pixelAt(std::size_t x, std::size_t y) const;

  // The pixels as the drawing engine reads them: one 32-bit word a pixel, premultiplied alpha,
  // red, green and blue from the high byte down, in the machine's byte order. Made on first use
  // and kept (thread-safe).
  const std::uint32_t* enginePixels() const;
  // Whether the pixels exist yet: false for a deferred image nothing has asked for pixels yet.
  bool hasPixels() const { return made_.load(std::memory_order_acquire); }

  // Pixels x ... x + width - 1 of rows y ... y + height - 1.
  struct PixelRect {
    std::size_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
  };
  // The smallest rectangle outside which every pixel is all zero (transparent, putting down
  // nothing where the image is drawn over), empty (width 0) when every pixel is; the whole image
  // for an opaque one. Found on first use and kept (thread-safe).
  PixelRect inkBounds() const;

  CGImage(std::size_t width, std::size_t height, std::vector<std::uint8_t> rgba, bool opaque);
  // An image of the engine's words (a drawing context's pixels); the bytes are made when asked.
  CGImage(std::size_t width, std::size_t height, PixelBuffer words, bool opaque);
  CGImage(std::size_t width, std::size_t height, bool opaque, PixelProducer produce);
  CGImage(const CGImage& other);
  CGImage& operator=(const CGImage&) = delete;
  ~CGImage();

  // Buffers of engine words are reused within a thread: a buffer of `size` words (contents
  // unspecified), and one given back when its context or image goes (taken from the caller;
  // kept for reuse when the size is worth it and the pool has room, else freed).
  static PixelBuffer takePixelBuffer(std::size_t size);
  static void givePixelBuffer(PixelBuffer&& buffer);

 private:
  // What is made once on first use: one form of the pixels from the other, the ink's bounds.
  template <typename Value>
  struct Lazy {
    std::once_flag once;
    Value data;
  };
  std::size_t width_;
  std::size_t height_;
  bool opaque_;
  bool madeAsWords_;  // the engine's words are the form it was made with (or its producer makes)
  mutable Lazy<std::vector<std::uint8_t>> bytes_;
  mutable Lazy<PixelBuffer> engine_;
  mutable Lazy<PixelRect> ink_;
  mutable PixelProducer produce_;  // of a deferred image, until it has run
  mutable std::atomic<bool> made_{true};
};

using CGImageRef = std::shared_ptr<const CGImage>;

// The part of the image inside the rectangle (in pixels; made integral, cut to the image); null
// when nothing of the image is inside.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, const CGRect& rect);

namespace platform::ui {
std::uint8_t premultiply(std::uint8_t component, std::uint8_t alpha);
std::uint8_t unpremultiply(std::uint8_t component, std::uint8_t alpha);
}  // namespace platform::ui
