#include "platform/ui/Accelerate.h"

#include <algorithm>
#include <vector>

namespace {
vImage_Error check(const vImage_Buffer* src, const vImage_Buffer* dest) {
  if (!src || !dest || !src->data || !dest->data) return kvImageNullPointerArgument;
  if (src->width != dest->width || src->height != dest->height) return kvImageBufferSizeMismatch;
  if (src->rowBytes < src->width * 4 || dest->rowBytes < dest->width * 4 || src->data == dest->data)
    return kvImageInvalidParameter;
  return kvImageNoError;
}

// A tent of side 2r + 1 along one line: two boxes of side r + 1 over the padded line (their
// convolution has the tent's weights 1, 2, ..., r + 1, ..., 2, 1), edges repeated.
void tentLine(const std::uint64_t* in, std::size_t stride, std::size_t n, std::size_t r, std::uint64_t* out,
              std::vector<std::uint64_t>& padded, std::vector<std::uint64_t>& once) {
  padded.resize(n + 2 * r);
  for (std::size_t i = 0; i < padded.size(); ++i) {
    const std::size_t at = i < r ? 0 : std::min(i - r, n - 1);
    padded[i] = in[at * stride];
  }
  // once[j] = Σ_{t=0..r} padded[j + t], for j in [0, n + r)
  once.assign(n + r, 0);
  std::uint64_t sum = 0;
  for (std::size_t t = 0; t <= r; ++t) sum += padded[t];
  for (std::size_t j = 0; j < n + r; ++j) {
    once[j] = sum;
    if (j + r + 1 < padded.size()) sum = sum + padded[j + r + 1] - padded[j];
  }
  sum = 0;
  for (std::size_t t = 0; t <= r; ++t) sum += once[t];
  for (std::size_t x = 0; x < n; ++x) {
    out[x * stride] = sum;
    if (x + r + 1 < once.size()) sum = sum + once[x + r + 1] - once[x];
  }
}

template <typename Line>
vImage_Error convolve(const vImage_Buffer* src, const vImage_Buffer* dest, std::uint32_t kh, std::uint32_t kw,
                      std::uint64_t divisorPerAxisH, std::uint64_t divisorPerAxisW, Line line) {
  if (auto e = check(src, dest); e != kvImageNoError) return e;
  const std::size_t w = src->width, h = src->height;
  if (w == 0 || h == 0) return kvImageNoError;
  std::vector<std::uint64_t> plane(w * h * 4), pass(w * h * 4);
  const auto* s = static_cast<const std::uint8_t*>(src->data);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t i = 0; i < w * 4; ++i) plane[y * w * 4 + i] = s[y * src->rowBytes + i];
  const std::size_t rw = kw / 2, rh = kh / 2;
  for (std::size_t y = 0; y < h; ++y)
    for (int c = 0; c < 4; ++c) line(&plane[y * w * 4 + c], 4, w, rw, &pass[y * w * 4 + c]);
  for (std::size_t x = 0; x < w; ++x)
    for (int c = 0; c < 4; ++c) line(&pass[x * 4 + c], w * 4, h, rh, &plane[x * 4 + c]);
  const std::uint64_t divisor = divisorPerAxisH * divisorPerAxisW;
  auto* d = static_cast<std::uint8_t*>(dest->data);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t i = 0; i < w * 4; ++i)
      d[y * dest->rowBytes + i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (plane[y * w * 4 + i] + divisor / 2) / divisor));
  return kvImageNoError;
}

// The box mean of side kh × kw with edges repeated, as one exact sum divided once: the column
// sums of the kh rows around the current row are kept in one reusable line (each row's step adds
// the row entering and takes away the row leaving), and a running sum along that line gives each
// output pixel's kh × kw total.
vImage_Error boxConvolve(const vImage_Buffer* src, const vImage_Buffer* dest, std::uint32_t kh, std::uint32_t kw) {
  if (auto e = check(src, dest); e != kvImageNoError) return e;
  const std::size_t w = src->width, h = src->height;
  if (w == 0 || h == 0) return kvImageNoError;
  const std::size_t rw = kw / 2, rh = kh / 2;
  const auto* s = static_cast<const std::uint8_t*>(src->data);
  auto* d = static_cast<std::uint8_t*>(dest->data);
  auto row = [&](std::size_t y) { return s + y * src->rowBytes; };
  thread_local std::vector<std::uint32_t> columns;
  columns.assign(w * 4, 0);
  // The rows -rh ... rh around row 0: row 0 counted rh + 1 times, then rows 1 ... rh (the last
  // row repeated past the bottom).
  for (std::size_t i = 0; i < w * 4; ++i) columns[i] = static_cast<std::uint32_t>(rh + 1) * row(0)[i];
  for (std::size_t t = 1; t <= rh; ++t) {
    if (t >= h) {
      const auto times = static_cast<std::uint32_t>(rh - t + 1);
      for (std::size_t i = 0; i < w * 4; ++i) columns[i] += times * row(h - 1)[i];
      break;
    }
    for (std::size_t i = 0; i < w * 4; ++i) columns[i] += row(t)[i];
  }
  // Rounded division by the box's area. When the area is below 2^16 every total stays below
  // 2^24 and (n + area / 2) × ⌊2^40 / area + 1⌋ >> 40 is the exact quotient (the error, below
  // 2^-16, never reaches the next whole number); larger boxes divide in 64 bits.
  const std::uint64_t area = std::uint64_t{kh} * kw;
  const bool small = area < (std::uint64_t{1} << 16);
  const std::uint64_t multiplier = (std::uint64_t{1} << 40) / area + 1;
  const std::uint64_t half = area / 2;
  auto divide = [&](std::uint64_t n) -> std::uint8_t {
    if (small) return static_cast<std::uint8_t>(((n + half) * multiplier) >> 40);
    return static_cast<std::uint8_t>(std::min<std::uint64_t>((n + half) / area, 255));
  };
  const auto last = static_cast<std::ptrdiff_t>(w) - 1;
  auto col = [&](std::ptrdiff_t x) { return &columns[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(x, 0, last)) * 4]; };
  // Where both the column entering (x + rw + 1) and the one leaving (x - rw) lie inside the line.
  const auto interiorBegin = static_cast<std::ptrdiff_t>(rw);
  const std::ptrdiff_t interiorEnd = last - static_cast<std::ptrdiff_t>(rw);  // exclusive
  for (std::size_t y = 0; y < h; ++y) {
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) sum[c] = std::uint64_t{columns[static_cast<std::size_t>(c)]} * (rw + 1);
    for (std::size_t t = 1; t <= rw; ++t) {
      const std::uint32_t* p = col(static_cast<std::ptrdiff_t>(t));
      if (t >= w) {
        for (int c = 0; c < 4; ++c) sum[c] += std::uint64_t{p[c]} * (rw - t + 1);
        break;
      }
      for (int c = 0; c < 4; ++c) sum[c] += p[c];
    }
    std::uint8_t* out = d + y * dest->rowBytes;
    auto at = [&](std::ptrdiff_t x, const std::uint32_t* in, const std::uint32_t* gone) {
      std::uint8_t* o = out + static_cast<std::size_t>(x) * 4;
      for (int c = 0; c < 4; ++c) {
        o[c] = divide(sum[c]);
        sum[c] = sum[c] + in[c] - gone[c];
      }
    };
    std::ptrdiff_t x = 0;
    const auto width = static_cast<std::ptrdiff_t>(w);
    for (; x < width && x < interiorBegin; ++x) at(x, col(x + static_cast<std::ptrdiff_t>(rw) + 1), col(x - static_cast<std::ptrdiff_t>(rw)));
    if (x < interiorEnd) {
      const std::uint32_t* in = &columns[static_cast<std::size_t>(x + static_cast<std::ptrdiff_t>(rw) + 1) * 4];
      const std::uint32_t* gone = &columns[static_cast<std::size_t>(x - static_cast<std::ptrdiff_t>(rw)) * 4];
      if (small) {
        // Totals below 2^24: 32-bit sums, four channels side by side.
        std::uint32_t s32[4] = {static_cast<std::uint32_t>(sum[0]), static_cast<std::uint32_t>(sum[1]),
                                static_cast<std::uint32_t>(sum[2]), static_cast<std::uint32_t>(sum[3])};
        std::uint8_t* o = out + static_cast<std::size_t>(x) * 4;
        for (; x < interiorEnd; ++x, in += 4, gone += 4, o += 4) {
          for (int c = 0; c < 4; ++c) {
            o[c] = static_cast<std::uint8_t>((std::uint64_t{s32[c] + static_cast<std::uint32_t>(half)} * multiplier) >> 40);
            s32[c] = s32[c] + in[c] - gone[c];
          }
        }
        for (int c = 0; c < 4; ++c) sum[c] = s32[c];
      } else {
        for (; x < interiorEnd; ++x, in += 4, gone += 4) at(x, in, gone);
      }
    }
    for (; x < width; ++x) at(x, col(x + static_cast<std::ptrdiff_t>(rw) + 1), col(x - static_cast<std::ptrdiff_t>(rw)));
    if (y + 1 == h) break;
    // The next row's window: the row below enters, the top row leaves.
    const std::uint8_t* enter = row(std::min(y + rh + 1, h - 1));
    const std::uint8_t* leave = row(y >= rh ? y - rh : 0);
    for (std::size_t i = 0; i < w * 4; ++i) columns[i] = columns[i] + enter[i] - leave[i];
  }
  return kvImageNoError;
}

bool badSide(std::uint32_t k) { return k == 0 || k % 2 == 0 || k > (1u << 16); }
}  // namespace

vImage_Error vImageTentConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, std::uint32_t kh,
                                         std::uint32_t kw, vImage_Flags) {
  if (badSide(kh) || badSide(kw)) return kvImageInvalidKernelSize;
  std::vector<std::uint64_t> padded, once;
  const std::uint64_t mh = kh / 2 + 1, mw = kw / 2 + 1;
  return convolve(src, dest, kh, kw, mh * mh, mw * mw,
                  [&](const std::uint64_t* in, std::size_t stride, std::size_t n, std::size_t r, std::uint64_t* out) {
                    tentLine(in, stride, n, r, out, padded, once);
                  });
}

vImage_Error vImageBoxConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, std::uint32_t kh,
                                        std::uint32_t kw, vImage_Flags) {
  if (badSide(kh) || badSide(kw)) return kvImageInvalidKernelSize;
  return boxConvolve(src, dest, kh, kw);
}

vImage_Error vImageMatrixMultiply_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                           const std::int16_t matrix[16], std::int32_t divisor, vImage_Flags) {
  if (auto e = check(src, dest); e != kvImageNoError) return e;
  if (!matrix) return kvImageNullPointerArgument;
  if (divisor == 0) return kvImageInvalidParameter;
  const auto* s = static_cast<const std::uint8_t*>(src->data);
  auto* d = static_cast<std::uint8_t*>(dest->data);
  // A positive divisor: a sum at or below 0 gives 0 (a negative quotient, or one rounded to 0),
  // so only positive sums are divided, by a shift when the divisor is a power of two. The sums
  // stay within 32 bits (4 × 255 × 32,768).
  if (divisor > 0) {
    const bool power = (divisor & (divisor - 1)) == 0;
    int shift = 0;
    while (power && (std::int32_t{1} << shift) < divisor) ++shift;
    const std::int32_t half = divisor / 2;
    std::int32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = matrix[i];
    for (std::size_t y = 0; y < src->height; ++y) {
      const std::uint8_t* in = s + y * src->rowBytes;
      std::uint8_t* out = d + y * dest->rowBytes;
      for (std::size_t x = 0; x < src->width; ++x, in += 4, out += 4) {
        for (int j = 0; j < 4; ++j) {
          const std::int32_t sum = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j];
          const std::int32_t q = sum <= 0 ? 0 : power ? (sum + half) >> shift : (sum + half) / divisor;
          out[j] = static_cast<std::uint8_t>(std::min<std::int32_t>(q, 255));
        }
      }
    }
    return kvImageNoError;
  }
  for (std::size_t y = 0; y < src->height; ++y) {
    for (std::size_t x = 0; x < src->width; ++x) {
      const std::uint8_t* in = s + y * src->rowBytes + x * 4;
      std::uint8_t* out = d + y * dest->rowBytes + x * 4;
      for (int j = 0; j < 4; ++j) {
        std::int64_t sum = 0;
        for (int i = 0; i < 4; ++i) sum += std::int64_t{in[i]} * matrix[i * 4 + j];
        // Rounded to the nearest, halves away from zero.
        const std::int64_t q = sum >= 0 ? (sum + divisor / 2) / divisor : -((-sum + divisor / 2) / divisor);
        out[j] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(q, 0, 255));
      }
    }
  }
  return kvImageNoError;
}
