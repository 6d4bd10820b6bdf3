#include "platform/ui/Accelerate.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
#if defined(__SSE2__)
// ---- a pixel's four channels side by side in one SSE2 register (every x86-64 processor has it)

// The middle of a box line: for `count` pixels, each output is floor((total + area / 2) / area)
// of the running totals (below 2^24), which then take in the column entering and give up the
// one leaving. The quotient is single precision's division cut to a whole number, which is exact
// here: the totals and the area are exact in it, a whole quotient comes out whole, and one that
// is not whole lies more than 2^-16 from the whole numbers around it (its remainder is at least
// 1 / area) while the division errs by at most 2^-17 below 256.
void boxLineMiddle(std::uint32_t totals[4], const std::uint32_t* in, const std::uint32_t* gone, std::uint8_t* out,
                   std::ptrdiff_t count, std::uint64_t area) {
  const __m128 divisor = _mm_set1_ps(static_cast<float>(area));
  const __m128i half = _mm_set1_epi32(static_cast<int>(area / 2));
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(totals));
  auto quotient = [&] { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_add_epi32(t, half)), divisor)); };
  auto step = [&] {
    t = _mm_add_epi32(t, _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(gone))));
    in += 4;
    gone += 4;
  };
  // Two pixels a round, packed to bytes together.
  std::ptrdiff_t i = 0;
  for (; i + 2 <= count; i += 2, out += 8) {
    const __m128i first = quotient();
    step();
    const __m128i second = quotient();
    step();
    const __m128i words = _mm_packs_epi32(first, second);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
  }
  if (i < count) {
    const __m128i words = _mm_packs_epi32(quotient(), quotient());
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bytes, 4);
    step();
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(totals), t);
}

// columns[i] += enter[i] - leave[i] for i < n, sixteen bytes at a time; answers how far it got.
std::size_t addRowsInSteps(std::uint32_t* columns, const std::uint8_t* enter, const std::uint8_t* leave,
                           std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  auto add = [](std::uint32_t* at, __m128i entering, __m128i leaving) {
    auto* c = reinterpret_cast<__m128i*>(at);
    _mm_storeu_si128(c, _mm_sub_epi32(_mm_add_epi32(_mm_loadu_si128(c), entering), leaving));
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(enter + i));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + i));
    const __m128i eLow = _mm_unpacklo_epi8(e, zero), eHigh = _mm_unpackhi_epi8(e, zero);
    const __m128i lLow = _mm_unpacklo_epi8(l, zero), lHigh = _mm_unpackhi_epi8(l, zero);
    add(columns + i, _mm_unpacklo_epi16(eLow, zero), _mm_unpacklo_epi16(lLow, zero));
    add(columns + i + 4, _mm_unpackhi_epi16(eLow, zero), _mm_unpackhi_epi16(lLow, zero));
    add(columns + i + 8, _mm_unpacklo_epi16(eHigh, zero), _mm_unpacklo_epi16(lHigh, zero));
    add(columns + i + 12, _mm_unpackhi_epi16(eHigh, zero), _mm_unpackhi_epi16(lHigh, zero));
  }
  return i;
}

// A row of the colour matrix with a divisor 2^shift: each output channel j is
// Σ_i in[i] × m[i][j], plus half the divisor, shifted down and held to 0 ... 255 (a sum at or
// below 0 shifts to 0 or below). Two input channels times their matrix rows at once: the matrix
// is taken as pairs (m[0][j], m[1][j]) and (m[2][j], m[3][j]).
void matrixRowByShift(const std::uint8_t* in, std::uint8_t* out, std::size_t width, const std::int16_t m[16],
                      int shift) {
  const __m128i first = _mm_setr_epi16(m[0], m[4], m[1], m[5], m[2], m[6], m[3], m[7]);
  const __m128i second = _mm_setr_epi16(m[8], m[12], m[9], m[13], m[10], m[14], m[11], m[15]);
  const __m128i half = _mm_set1_epi32(shift > 0 ? 1 << (shift - 1) : 0), zero = _mm_setzero_si128();
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (std::size_t x = 0; x < width; ++x, in += 4, out += 4) {
    int pixel;
    std::memcpy(&pixel, in, 4);
    const __m128i channels = _mm_unpacklo_epi8(_mm_cvtsi32_si128(pixel), zero);  // in0 in1 in2 in3 as 16 bits
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(channels, 0x00), first),
                                      _mm_madd_epi16(_mm_shuffle_epi32(channels, 0x55), second));
    const __m128i q = _mm_sra_epi32(_mm_add_epi32(sum, half), count);
    const __m128i words = _mm_packs_epi32(q, q);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bytes, 4);
  }
}
#endif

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

#if defined(__SSE2__)
// columns[i] += enter[i] - leave[i] for the 16-bit sums of a line of n bytes.
void addRows16(std::uint16_t* columns, const std::uint8_t* enter, const std::uint8_t* leave, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(enter + i));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + i));
    auto* low = reinterpret_cast<__m128i*>(columns + i);
    auto* high = reinterpret_cast<__m128i*>(columns + i + 8);
    _mm_storeu_si128(low, _mm_sub_epi16(_mm_add_epi16(_mm_loadu_si128(low), _mm_unpacklo_epi8(e, zero)),
                                        _mm_unpacklo_epi8(l, zero)));
    _mm_storeu_si128(high, _mm_sub_epi16(_mm_add_epi16(_mm_loadu_si128(high), _mm_unpackhi_epi8(e, zero)),
                                         _mm_unpackhi_epi8(l, zero)));
  }
  for (; i < n; ++i) columns[i] = static_cast<std::uint16_t>(columns[i] + enter[i] - leave[i]);
}

// The box mean for boxes of at most 127 rows and an area below 2^16 (the platform's blurs): a
// column sum (at most 127 × 255) and the difference of two fit 16 bits, so a row's step adds
// and takes away eight sums at once, and two pixels' steps along a row are one subtraction. The
// line of sums carries rw copies of its first and last sum on either side (the edges repeated),
// so that every pixel of a row is one step of the same running sum.
void boxConvolveNarrow(const vImage_Buffer* src, const vImage_Buffer* dest, std::size_t kh, std::size_t kw) {
  const std::size_t w = src->width, h = src->height, rw = kw / 2, rh = kh / 2;
  const auto* s = static_cast<const std::uint8_t*>(src->data);
  auto* d = static_cast<std::uint8_t*>(dest->data);
  auto row = [&](std::size_t y) { return s + std::min(y, h - 1) * src->rowBytes; };
  thread_local std::vector<std::uint16_t> kept;
  kept.assign((w + 2 * rw) * 4, 0);
  // The line in a local pointer: the thread's vector would be read again at every store of a
  // byte (which may alias anything).
  std::uint16_t* const line = kept.data();
  std::uint16_t* const columns = line + rw * 4;
  // The rows -rh ... rh around row 0: row 0 counted rh + 1 times, then rows 1 ... rh (the last
  // row repeated past the bottom).
  for (std::size_t i = 0; i < w * 4; ++i) columns[i] = static_cast<std::uint16_t>((rh + 1) * row(0)[i]);
  for (std::size_t t = 1; t <= rh; ++t) {
    const std::uint8_t* r = row(t);
    for (std::size_t i = 0; i < w * 4; ++i) columns[i] = static_cast<std::uint16_t>(columns[i] + r[i]);
  }
  const std::uint32_t area = static_cast<std::uint32_t>(kh * kw);
  const __m128 divisor = _mm_set1_ps(static_cast<float>(area));
  const __m128i zero = _mm_setzero_si128();
  // The four sums at `at` in the line, widened to 32 bits.
  auto sum = [&](std::size_t at) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + at * 4)), zero);
  };
  // Exact as in boxLineMiddle; the half of the area is in the total.
  auto quotient = [&](__m128i total) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(total), divisor)); };
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t k = 0; k < rw; ++k) {
      std::memcpy(line + k * 4, columns, 8);
      std::memcpy(columns + (w + k) * 4, columns + (w - 1) * 4, 8);
    }
    __m128i t = _mm_set1_epi32(static_cast<int>(area / 2));
    for (std::size_t j = 0; j <= 2 * rw; ++j) t = _mm_add_epi32(t, sum(j));
    std::uint8_t* out = d + y * dest->rowBytes;
    std::size_t x = 0;
    // Two pixels a round: their steps' differences in one subtraction of 16-bit sums.
    for (; x + 2 < w; x += 2, out += 8) {
      const auto* enteringAt = reinterpret_cast<const __m128i*>(line + (x + 2 * rw + 1) * 4);
      const __m128i entering = _mm_loadu_si128(enteringAt);
      const __m128i leaving = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x * 4));
      const __m128i step = _mm_sub_epi16(entering, leaving);
      const __m128i first = quotient(t);
      t = _mm_add_epi32(t, _mm_srai_epi32(_mm_unpacklo_epi16(step, step), 16));
      const __m128i second = quotient(t);
      t = _mm_add_epi32(t, _mm_srai_epi32(_mm_unpackhi_epi16(step, step), 16));
      const __m128i words = _mm_packs_epi32(first, second);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
    for (; x < w; ++x, out += 4) {
      const __m128i words = _mm_packs_epi32(quotient(t), zero);
      const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
      std::memcpy(out, &bytes, 4);
      if (x + 1 < w) t = _mm_sub_epi32(_mm_add_epi32(t, sum(x + 2 * rw + 1)), sum(x));
    }
    if (y + 1 == h) break;
    addRows16(columns, row(y + rh + 1), row(y >= rh ? y - rh : 0), w * 4);
  }
}
#endif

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
#if defined(__SSE2__)
      if (small) {
        std::uint32_t totals[4] = {static_cast<std::uint32_t>(sum[0]), static_cast<std::uint32_t>(sum[1]),
                                   static_cast<std::uint32_t>(sum[2]), static_cast<std::uint32_t>(sum[3])};
        boxLineMiddle(totals, in, gone, out + static_cast<std::size_t>(x) * 4, interiorEnd - x, area);
        x = interiorEnd;
        for (int c = 0; c < 4; ++c) sum[c] = totals[c];
      } else
#endif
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
    std::size_t i = 0;
#if defined(__SSE2__)
    i = addRowsInSteps(columns.data(), enter, leave, w * 4);
#endif
    for (; i < w * 4; ++i) columns[i] = columns[i] + enter[i] - leave[i];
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
#if defined(__SSE2__)
  if (kh <= 127 && std::uint64_t{kh} * kw < (std::uint64_t{1} << 16)) {
    if (auto e = check(src, dest); e != kvImageNoError) return e;
    if (src->width != 0 && src->height != 0) boxConvolveNarrow(src, dest, kh, kw);
    return kvImageNoError;
  }
#endif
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
#if defined(__SSE2__)
    if (power) {
      for (std::size_t y = 0; y < src->height; ++y)
        matrixRowByShift(s + y * src->rowBytes, d + y * dest->rowBytes, src->width, matrix, shift);
      return kvImageNoError;
    }
#endif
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
        // Rounded to the nearest, halves away from zero: the magnitudes' quotient, with the sign.
        const std::int64_t by = divisor < 0 ? -std::int64_t{divisor} : divisor;
        const std::int64_t magnitude = ((sum < 0 ? -sum : sum) + by / 2) / by;
        const std::int64_t q = (sum < 0) != (divisor < 0) ? -magnitude : magnitude;
        out[j] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(q, 0, 255));
      }
    }
  }
  return kvImageNoError;
}
