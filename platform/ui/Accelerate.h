#pragma once
// The platform's image-processing functions on buffers of four 8-bit channels a pixel (the
// channel order is whatever the buffer holds; the functions treat the four alike): tent and box
// convolutions, edges extended, and a 4 × 4 matrix multiply. Source and destination are distinct
// buffers of the same width and height; rows may be padded (rowBytes).
#include <cstddef>
#include <cstdint>

using vImagePixelCount = std::size_t;
using vImage_Error = long;
using vImage_Flags = std::uint32_t;

struct vImage_Buffer {
  void* data = nullptr;
  vImagePixelCount height = 0;
  vImagePixelCount width = 0;
  std::size_t rowBytes = 0;
};

inline constexpr vImage_Error kvImageNoError = 0;
inline constexpr vImage_Error kvImageInvalidKernelSize = -21767;
inline constexpr vImage_Error kvImageNullPointerArgument = -21772;
inline constexpr vImage_Error kvImageInvalidParameter = -21773;
inline constexpr vImage_Error kvImageBufferSizeMismatch = -21774;

inline constexpr vImage_Flags kvImageNoFlags = 0;
// The only edge treatment: pixels beyond the edge repeat the edge pixel.
inline constexpr vImage_Flags kvImageEdgeExtend = 8;

// Each output pixel is the weighted mean of the kernel_height × kernel_width pixels around it, the
// weights falling linearly from the centre (a tent); both sides odd.
vImage_Error vImageTentConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, std::uint32_t kernel_height,
                                         std::uint32_t kernel_width, vImage_Flags flags);
// The plain mean of the kernel_height × kernel_width pixels around each pixel; both sides odd.
vImage_Error vImageBoxConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, std::uint32_t kernel_height,
                                        std::uint32_t kernel_width, vImage_Flags flags);
// dest[j] = (Σ_i src[i] × matrix[i × 4 + j]) / divisor, rounded and held to 0 ... 255.
vImage_Error vImageMatrixMultiply_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                           const std::int16_t matrix[16], std::int32_t divisor, vImage_Flags flags);
