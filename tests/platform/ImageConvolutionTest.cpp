#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/ui/Accelerate.h"

namespace {
// A buffer with padded rows, filled with a fixed pseudo-random pattern.
struct Buffer {
  std::size_t w, h, rowBytes;
  std::vector<std::uint8_t> bytes;
  Buffer(std::size_t w_, std::size_t h_, unsigned seed) : w(w_), h(h_), rowBytes(w_ * 4 + 3), bytes(rowBytes * h_) {
    std::mt19937 gen(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
  }
  // Columns of two pixels all 255 beside columns of two all 0: the largest column sums, and the
  // largest steps between them.
  void fillHigh() {
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t i = 0; i < w * 4; ++i) bytes[y * rowBytes + i] = (i / 8) % 2 == 0 ? 255 : 0;
  }
  vImage_Buffer v() { return {bytes.data(), h, w, rowBytes}; }
  int at(long x, long y, int c) const {
    x = std::clamp<long>(x, 0, static_cast<long>(w) - 1);
    y = std::clamp<long>(y, 0, static_cast<long>(h) - 1);
    return bytes[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)];
  }
};

// The convolutions written out: weights per offset, edges extended, rounded to the nearest.
int reference(const Buffer& b, long x, long y, int c, long kh, long kw, bool tent) {
  long sum = 0, total = 0;
  for (long dy = -kh / 2; dy <= kh / 2; ++dy)
    for (long dx = -kw / 2; dx <= kw / 2; ++dx) {
      const long weight = tent ? (kw / 2 + 1 - std::labs(dx)) * (kh / 2 + 1 - std::labs(dy)) : 1;
      sum += weight * b.at(x + dx, y + dy, c);
      total += weight;
    }
  return static_cast<int>((sum + total / 2) / total);
}
}  // namespace

TEST(ImageConvolution, TentAndBoxMatchTheirWeightsWithEdgesExtended) {
  struct Case {
    std::size_t w, h;
    std::uint32_t kh, kw;
    bool high = false;  // the largest sums instead of random bytes
  } cases[] = {{7, 5, 3, 3}, {9, 6, 5, 1}, {4, 4, 7, 7}, {1, 1, 3, 5}, {12, 3, 1, 9}, {5, 9, 11, 3},
               // Wide lines with a long stretch away from both edges; boxes just under and over 2^16.
               {80, 6, 9, 57}, {30, 2, 3, 21845}, {20, 2, 5, 13109},
               // Lines of one, two and three pixels; boxes wider than the line.
               {2, 3, 3, 3}, {3, 2, 5, 5}, {1, 4, 3, 1}, {6, 3, 3, 41},
               // Boxes of up to 127 rows, whose column sums fit 16 bits, and taller ones, with the
               // largest sums and steps.
               {40, 8, 127, 57, true}, {40, 8, 127, 57}, {9, 140, 127, 5, true}, {9, 140, 129, 5, true},
               {17, 30, 129, 3}, {50, 4, 57, 57, true}};
  for (bool tent : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (tent ? "tent " : "box ") << c.w << "x" << c.h << " k " << c.kh << "x" << c.kw
                                      << (c.high ? " high" : ""));
      Buffer src(c.w, c.h, static_cast<unsigned>(c.w * 31 + c.kh)), dst(c.w, c.h, 1);
      if (c.high) src.fillHigh();
      auto s = src.v(), d = dst.v();
      const auto err = tent ? vImageTentConvolve_ARGB8888(&s, &d, c.kh, c.kw, kvImageEdgeExtend)
                            : vImageBoxConvolve_ARGB8888(&s, &d, c.kh, c.kw, kvImageEdgeExtend);
      ASSERT_EQ(err, kvImageNoError);
      for (std::size_t y = 0; y < c.h; ++y)
        for (std::size_t x = 0; x < c.w; ++x)
          for (int ch = 0; ch < 4; ++ch)
            ASSERT_EQ(dst.at(static_cast<long>(x), static_cast<long>(y), ch),
                      reference(src, static_cast<long>(x), static_cast<long>(y), ch, c.kh, c.kw, tent))
                << x << "," << y << " channel " << ch;
    }
  }
}

TEST(ImageConvolution, BadKernelsAndBuffersAreRefused) {
  Buffer a(4, 4, 1), b(4, 4, 2), small(3, 4, 3);
  auto va = a.v(), vb = b.v(), vs = small.v();
  EXPECT_EQ(vImageTentConvolve_ARGB8888(&va, &vb, 4, 3, kvImageEdgeExtend), kvImageInvalidKernelSize);
  EXPECT_EQ(vImageBoxConvolve_ARGB8888(&va, &vb, 3, 0, kvImageEdgeExtend), kvImageInvalidKernelSize);
  EXPECT_EQ(vImageBoxConvolve_ARGB8888(&va, &vs, 3, 3, kvImageEdgeExtend), kvImageBufferSizeMismatch);
  EXPECT_EQ(vImageBoxConvolve_ARGB8888(&va, &va, 3, 3, kvImageEdgeExtend), kvImageInvalidParameter);
  EXPECT_EQ(vImageBoxConvolve_ARGB8888(nullptr, &vb, 3, 3, kvImageEdgeExtend), kvImageNullPointerArgument);
  const std::int16_t identity[16] = {256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256};
  EXPECT_EQ(vImageMatrixMultiply_ARGB8888(&va, &vb, identity, 0, kvImageNoFlags), kvImageInvalidParameter);
}

TEST(ImageConvolution, MatrixMultiplyMixesChannelsWithRoundingAndLimits) {
  std::uint8_t in[8] = {100, 50, 0, 255, 200, 200, 200, 10};
  std::uint8_t out[8] = {};
  vImage_Buffer s{in, 1, 2, 8}, d{out, 1, 2, 8};
  // Out channel 0 = (in0 + in1) / 2; channel 1 = 2 × in0 (held at 255); channel 2 = -in2; channel 3 = in3.
  const std::int16_t m[16] = {128, 512, 0, 0, 128, 0, 0, 0, 0, 0, -256, 0, 0, 0, 0, 256};
  ASSERT_EQ(vImageMatrixMultiply_ARGB8888(&s, &d, m, 256, kvImageNoFlags), kvImageNoError);
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{75, 200, 0, 255, 200, 255, 0, 10}));
}

TEST(ImageConvolution, MatrixMultiplyMatchesItsSumsForEveryDivisor) {
  // Random matrices over the whole 16-bit range, each divisor rounding to the nearest (halves away
  // from zero) and holding the result to 0 ... 255: powers of two (shifted), others, and negative.
  std::mt19937 gen(7);
  for (const std::int32_t divisor : {1, 2, 256, 4096, 32768, 3, 255, 1000, -1, -256}) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(testing::Message() << "divisor " << divisor << " round " << round);
      std::int16_t m[16];
      for (auto& v : m) v = static_cast<std::int16_t>(round < 4 ? gen() : gen() % 600 - 300);
      Buffer src(13, 5, static_cast<unsigned>(round) * 17 + 3), dst(13, 5, 1);
      auto s = src.v(), d = dst.v();
      ASSERT_EQ(vImageMatrixMultiply_ARGB8888(&s, &d, m, divisor, kvImageNoFlags), kvImageNoError);
      for (long y = 0; y < 5; ++y)
        for (long x = 0; x < 13; ++x)
          for (int j = 0; j < 4; ++j) {
            long sum = 0;
            for (int i = 0; i < 4; ++i) sum += src.at(x, y, i) * m[i * 4 + j];
            // In whole numbers: |sum| / |divisor| plus one half, cut, with the quotient's sign.
            const long twice = 2 * sum, by = 2L * divisor;
            const long rounded = (twice >= 0) == (by > 0) ? (std::labs(twice) + std::labs(by) / 2) / std::labs(by)
                                                          : -((std::labs(twice) + std::labs(by) / 2) / std::labs(by));
            ASSERT_EQ(dst.at(x, y, j), std::clamp<long>(rounded, 0, 255)) << x << "," << y << " channel " << j;
          }
    }
  }
}
