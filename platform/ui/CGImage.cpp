/*
 * Holds an image's pixels in two interchangeable forms, r, g, b, a bytes and 32-bit engine words,
 * and derives the missing one when it is asked for. Each form has its own once flag, which the
 * constructors spend on the form they are given, so the two converters can call each other without
 * looping. A deferred image starts with neither form: the word side runs its producer and the byte
 * side then converts the result. Word buffers of 64 KiB or more circulate through a per-thread
 * pool, which the destructor refills and takePixelBuffer draws from. The factories check sizes
 * before building, while the public constructors check nothing.
 */
#include "platform/ui/CGImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::ui {
// Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 =
// 100.
std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) { return static_cast<std::uint8_t>((c * a + 127) / 255); }
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  // Clamped because a component greater than its alpha would pass 255 and wrap in the cast.
  // Rounding makes the round trip inexact: 200 at alpha 128 is stored as 100 and comes back as
  // 25564 / 128 = 199.
  return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}
}  // namespace platform::ui

namespace {
// Pixel buffers of contexts and images that have gone, kept for the next ones of their size (per
// thread, a few screens' worth): a screen drawn again and again does not ask the system for fresh
// pages. Small buffers are left to the allocator, which serves them well.
struct BufferPool {
  // Counted in four-byte words, so a 128 × 128 image is just large enough to be pooled.
  static constexpr std::size_t kMinWords = std::size_t{1} << 14;  // 64 KiB
  static constexpr std::size_t kMaxWords = std::size_t{1} << 24;  // 64 MiB in all
  static constexpr std::size_t kMaxBuffers = 16;
  std::vector<PixelBuffer> buffers;  // oldest first
  std::size_t words = 0;
};
// The thread's pool, made on first use. Once the thread's own objects have gone (at its exit),
// there is none: a buffer given back later, by an owner that outlives them, is just freed.
thread_local BufferPool* tPool = nullptr;
// A plain bool with no destructor, so it can still be read after PoolOwner has been destroyed
// during thread exit.
thread_local bool tPoolGone = false;
struct PoolOwner {
  ~PoolOwner() {
    delete tPool;
    tPool = nullptr;
    tPoolGone = true;
  }
};
BufferPool* threadPool() {
  if (tPoolGone) return nullptr;
  if (!tPool) {
    // Constructed only when control first passes here, which registers its destructor for this
    // thread; without it the pool would leak when the thread ends.
    thread_local PoolOwner owner;
    tPool = new BufferPool();
  }
  return tPool;
}
}  // namespace

PixelBuffer CGImage::takePixelBuffer(std::size_t size) {
  if (size >= BufferPool::kMinWords) {
    if (BufferPool* pool = threadPool()) {
      for (auto it = pool->buffers.begin(); it != pool->buffers.end(); ++it) {
        // Only the word count has to match, not the shape: a buffer from a 400 × 100 image also
        // serves a 100 × 400 one. It still holds its former pixels.
        if (it->size() != size) continue;
        PixelBuffer out = std::move(*it);
        pool->words -= out.size();
        pool->buffers.erase(it);
        return out;
      }
    }
  }
  return PixelBuffer(size);
}

void CGImage::givePixelBuffer(PixelBuffer&& buffer) {
  PixelBuffer gone = std::move(buffer);
  // The upper limit also lets the eviction loop succeed: a buffer larger than the whole pool would
  // not fit even after everything else was dropped.
  if (gone.size() < BufferPool::kMinWords || gone.size() > BufferPool::kMaxWords) return;
  BufferPool* pool = threadPool();
  if (!pool) return;
  // Drops the oldest buffers until both the word total and the buffer count leave room; `words`
  // must change together with `buffers`, here and in takePixelBuffer.
  while (!pool->buffers.empty() &&
         (pool->words + gone.size() > BufferPool::kMaxWords || pool->buffers.size() >= BufferPool::kMaxBuffers)) {
    pool->words -= pool->buffers.front().size();
    pool->buffers.erase(pool->buffers.begin());
  }
  pool->words += gone.size();
  pool->buffers.push_back(std::move(gone));
}

CGImage::CGImage(std::size_t width, std::size_t height, std::vector<std::uint8_t> rgba, bool opaque)
    : width_(width), height_(height), opaque_(opaque), madeAsWords_(false) {
  // Filling the data through the once flag marks this form as made, so premultipliedBytes never
  // tries to build it from words that do not exist.
  std::call_once(bytes_.once, [&] { bytes_.data = std::move(rgba); });
}

CGImage::CGImage(std::size_t width, std::size_t height, PixelBuffer words, bool opaque)
    : width_(width), height_(height), opaque_(opaque), madeAsWords_(true) {
  std::call_once(engine_.once, [&] { engine_.data = std::move(words); });
}

CGImage::CGImage(std::size_t width, std::size_t height, bool opaque, PixelProducer produce)
    : width_(width), height_(height), opaque_(opaque), madeAsWords_(true), produce_(std::move(produce)), made_(false) {}

// The buffer joins the pool of the thread that destroys the image, which need not be the one that
// made it. An image whose words were never made hands over an empty buffer, which is ignored.
CGImage::~CGImage() { givePixelBuffer(std::move(engine_.data)); }

CGImage::CGImage(const CGImage& other)
    : width_(other.width_), height_(other.height_), opaque_(other.opaque_), madeAsWords_(false) {
  // Copies the byte form only, so copying a deferred image runs its producer; the copy makes its
  // own words if they are needed.
  const auto& bytes = other.premultipliedBytes();
  std::call_once(bytes_.once, [&] { bytes_.data = bytes; });
}

const std::vector<std::uint8_t>& CGImage::premultipliedBytes() const {
  std::call_once(bytes_.once, [this] {
    // Made from the engine's words (an image is made with one form or the other, or with the
    // producer of the words).
    enginePixels();
    const PixelBuffer& words = engine_.data;
    bytes_.data.resize(words.size() * 4);
    std::uint8_t* out = bytes_.data.data();
    for (const std::uint32_t w : words) {
      // Shifts rather than a memory copy keep this independent of byte order: the word 0x80402010
      // becomes the bytes 0x40, 0x20, 0x10, 0x80.
      out[0] = static_cast<std::uint8_t>(w >> 16);
      out[1] = static_cast<std::uint8_t>(w >> 8);
      out[2] = static_cast<std::uint8_t>(w);
      out[3] = static_cast<std::uint8_t>(w >> 24);
      out += 4;
    }
  });
  return bytes_.data;
}

const std::uint32_t* CGImage::enginePixels() const {
  // The producer runs while this flag is held, so it must not ask the same image for its pixels:
  // that call would wait on itself.
  std::call_once(engine_.once, [this] {
    if (produce_) {
      engine_.data = takePixelBuffer(width_ * height_);
      // The buffer may come from the pool with old pixels in it, so a failed producer's output is
      // overwritten whole, including anything it wrote before failing.
      if (!produce_(engine_.data.data()))
        std::fill(engine_.data.begin(), engine_.data.end(), opaque_ ? 0xFF000000u : 0u);
      produce_ = nullptr;
      // Stored after the words are complete; the release pairs with the acquire in hasPixels, so a
      // thread that sees true also sees finished pixels.
      made_.store(true, std::memory_order_release);
      return;
    }
    const std::vector<std::uint8_t>& bytes = premultipliedBytes();
    engine_.data.resize(width_ * height_);
    const std::uint8_t* p = bytes.data();
    for (std::uint32_t& w : engine_.data) {
      w = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
      p += 4;
    }
  });
  return engine_.data.data();
}

CGImage::PixelRect CGImage::inkBounds() const {
  std::call_once(ink_.once, [this] {
    if (opaque_) {
      ink_.data = {0, 0, width_, height_};
      return;
    }
    const std::uint32_t* words = enginePixels();
    auto row = [&](std::size_t y) { return words + y * width_; };
    auto clear = [&](std::size_t y) {
      const std::uint32_t* r = row(y);
      return std::all_of(r, r + width_, [](std::uint32_t w) { return w == 0; });
    };
    std::size_t top = 0, bottom = height_;
    while (top < bottom && clear(top)) ++top;
    // Leaves the default rectangle, all zeros. Past this point some row has ink, so the upward
    // scan from the bottom needs no bounds check.
    if (top == bottom) return;  // every pixel clear: empty
    while (clear(bottom - 1)) --bottom;
    // Each row between, read only as far in from either end as the columns found so far.
    std::size_t left = width_, right = 0;
    // `right` is one past the last inked column. In a row 10 wide with ink in columns 3 to 5, left
    // becomes 3 and right 6; the next row then reads only columns 0 to 2 and 9 down to 6.
    for (std::size_t y = top; y < bottom; ++y) {
      const std::uint32_t* r = row(y);
      for (std::size_t x = 0; x < left; ++x) {
        if (r[x] != 0) {
          left = x;
          break;
        }
      }
      for (std::size_t x = width_; x > right; --x) {
        if (r[x - 1] != 0) {
          right = x;
          break;
        }
      }
    }
    ink_.data = {left, top, right - left, bottom - top};
  });
  return ink_.data;
}

bool CGImage::sizeIsAllowed(std::size_t width, std::size_t height) {
  // Both limits matter: 65536 × 1024 is exactly kMaxPixels and passes, while 65536 × 1025 has
  // allowed sides but too many pixels.
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

std::shared_ptr<const CGImage> CGImage::createPremultiplied(std::size_t width, std::size_t height,
                                                            std::vector<std::uint8_t> rgba, bool opaque) {
  if (!sizeIsAllowed(width, height) || rgba.size() != width * height * 4) return nullptr;
  // Callers' alpha bytes are overridden, so later conversions treat every pixel as solid and leave
  // its colour alone.
  if (opaque)
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return std::make_shared<const CGImage>(width, height, std::move(rgba), opaque);
}

std::shared_ptr<const CGImage> CGImage::createDeferred(std::size_t width, std::size_t height, bool opaque,
                                                      PixelProducer produce) {
  if (!sizeIsAllowed(width, height) || !produce) return nullptr;
  return std::make_shared<const CGImage>(width, height, opaque, std::move(produce));
}

std::shared_ptr<const CGImage> CGImage::createFromStraightRGBA(std::size_t width, std::size_t height,
                                                               std::vector<std::uint8_t> rgba, bool opaque) {
  if (!sizeIsAllowed(width, height) || rgba.size() != width * height * 4) return nullptr;
  // An opaque image's colours are kept as given, whatever its alpha bytes say; createPremultiplied
  // then sets those to 255.
  if (!opaque) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      const std::uint8_t a = rgba[i + 3];
      if (a == 255) continue;
      for (int c = 0; c < 3; ++c) rgba[i + c] = platform::ui::premultiply(rgba[i + c], a);
    }
  }
  return createPremultiplied(width, height, std::move(rgba), opaque);
}

std::vector<std::uint8_t> CGImage::straightBytes() const {
  // Works on a copy, since the cached bytes are shared by every user of the image.
  std::vector<std::uint8_t> out = premultipliedBytes();
  for (std::size_t i = 0; i < out.size(); i += 4) {
    const std::uint8_t a = out[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) out[i + c] = platform::ui::unpremultiply(out[i + c], a);
  }
  return out;
}

void CGImage::copyStraightPixels(std::uint8_t* out, bool withAlpha) const {
  const std::size_t count = width_ * height_;
  // r, g, b, a: premultiplied components of one pixel.
  auto put = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a != 255) {
      r = platform::ui::unpremultiply(r, a);
      g = platform::ui::unpremultiply(g, a);
      b = platform::ui::unpremultiply(b, a);
    }
    out[0] = r, out[1] = g, out[2] = b;
    if (withAlpha) out[3] = a;
    out += withAlpha ? 4 : 3;
  };
  // Asking for the other form would build and keep a second full copy of the pixels for the
  // image's lifetime.
  if (madeAsWords_) {
    const std::uint32_t* w = enginePixels();
    for (std::size_t i = 0; i < count; ++i)
      put(static_cast<std::uint8_t>(w[i] >> 16), static_cast<std::uint8_t>(w[i] >> 8), static_cast<std::uint8_t>(w[i]),
          static_cast<std::uint8_t>(w[i] >> 24));
  } else {
    const std::uint8_t* p = premultipliedBytes().data();
    for (std::size_t i = 0; i < count; ++i, p += 4) put(p[0], p[1], p[2], p[3]);
  }
}

CGImage::RGBA8 CGImage::pixelAt(std::size_t x, std::size_t y) const {
  // Checked before any pixels are requested, so a point outside does not run a deferred image's
  // producer. The first point inside converts the whole image to bytes.
  if (x >= width_ || y >= height_) return {};
  const std::uint8_t* p = &premultipliedBytes()[(y * width_ + x) * 4];
  const std::uint8_t a = p[3];
  return {platform::ui::unpremultiply(p[0], a), platform::ui::unpremultiply(p[1], a), platform::ui::unpremultiply(p[2], a),
          a};
}

CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, const CGRect& rect) {
  if (!image) return nullptr;
  // Standardizing turns a negative size around, so x 10 with width -4 covers 6 to 10; making it
  // integral then widens to whole pixels, so 2.5 to 5.5 becomes 2 to 6.
  CGRect r = CGRectIntegral(CGRectStandardize(rect));
  if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
      !std::isfinite(r.size.height))
    return nullptr;
  // Cuts in doubles before converting, because a negative value cannot become a size_t. With x -5
  // and width 20 on an image 10 wide, x0 is 0 and x1 is 10.
  const double x0 = std::max(0.0, r.origin.x), y0 = std::max(0.0, r.origin.y);
  const double x1 = std::min(static_cast<double>(image->width()), CGRectGetMaxX(r));
  const double y1 = std::min(static_cast<double>(image->height()), CGRectGetMaxY(r));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  const auto ix = static_cast<std::size_t>(x0), iy = static_cast<std::size_t>(y0);
  const auto w = static_cast<std::size_t>(x1 - x0), h = static_cast<std::size_t>(y1 - y0);
  std::vector<std::uint8_t> out(w * h * 4);
  const auto& src = image->premultipliedBytes();
  // Source rows are image->width() pixels apart and output rows w apart, so each is copied
  // separately. The result owns its pixels and does not keep the source alive.
  for (std::size_t row = 0; row < h; ++row)
    std::copy_n(&src[((iy + row) * image->width() + ix) * 4], w * 4, &out[row * w * 4]);
  return CGImage::createPremultiplied(w, h, std::move(out), image->isOpaque());
}
