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

// Along one line of `n` values (every `stride`-th): out[x] = Σ_{t=0..2r} in[clamp(x - r + t)],
// a box of side 2r + 1 with the edge values repeated, by a running sum over the padded line.
void boxLine(const std::uint64_t* in, std::size_t stride, std::size_t n, std::size_t r, std::uint64_t* out,
             std::vector<std::uint64_t>& padded) {
  padded.resize(n + 2 * r);
  for (std::size_t i = 0; i < padded.size(); ++i) {
    const std::size_t at = i < r ? 0 : std::min(i - r, n - 1);
    padded[i] = in[at * stride];
  }
  std::uint64_t sum = 0;
  for (std::size_t t = 0; t < 2 * r + 1; ++t) sum += padded[t];
  for (std::size_t x = 0; x < n; ++x) {
    out[x * stride] = sum;
    if (x + 1 < n) sum = sum + padded[x + 2 * r + 1] - padded[x];
  }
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
  std::vector<std::uint64_t> padded;
  return convolve(src, dest, kh, kw, kh, kw,
                  [&](const std::uint64_t* in, std::size_t stride, std::size_t n, std::size_t r, std::uint64_t* out) {
                    boxLine(in, stride, n, r, out, padded);
                  });
}

vImage_Error vImageMatrixMultiply_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                           const std::int16_t matrix[16], std::int32_t divisor, vImage_Flags) {
  if (auto e = check(src, dest); e != kvImageNoError) return e;
  if (!matrix) return kvImageNullPointerArgument;
  if (divisor == 0) return kvImageInvalidParameter;
  const auto* s = static_cast<const std::uint8_t*>(src->data);
  auto* d = static_cast<std::uint8_t*>(dest->data);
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
