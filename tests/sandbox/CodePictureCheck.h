#pragma once
// Reads a picture of a picture verification code as the client's platform reads it (libjpeg,
// whole), and checks that it shows its code legibly: for the sandbox's tests of the pictures and
// of the services that serve them.
#include <gtest/gtest.h>

// jpeglib.h uses FILE without including its header.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/CodePicture.h"
#include "tests/support/PictureInk.h"

namespace codepicture {

struct Decoded {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  std::vector<unsigned char> grey;  // luminance, a byte a pixel
  std::vector<std::string> comments;
  std::string error;
};

struct DecodeErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void decodeFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<DecodeErrors*>(info->err);
  (*info->err->format_message)(info, errors->text);
  std::longjmp(errors->back, 1);
}

// The decoding steps; no object with a destructor lives in this frame across the jump.
inline bool decodeSteps(jpeg_decompress_struct& info, DecodeErrors& errors, const std::string& bytes, Decoded& out) {
  if (setjmp(errors.back) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == JPEG_COM) out.comments.emplace_back(reinterpret_cast<const char*>(m->data), m->data_length);
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.num_components;
  out.grey.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.grey.data() + static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(out.width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// The picture read whole by libjpeg, as the client's platform reads it.
inline Decoded decode(const std::string& bytes) {
  Decoded out;
  jpeg_decompress_struct info{};
  DecodeErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = decodeFailed;
  out.ok = decodeSteps(info, errors, bytes, out);
  if (!out.ok) out.error = errors.text;
  jpeg_destroy_decompress(&info);
  return out;
}

// Dark ink: the characters, darker than the pale ground and its faint lines.
inline bool darkInk(const Decoded& d, int x, int y) { return d.grey[static_cast<std::size_t>(y) * d.width + x] < 110; }

// What a picture must show: its size, each of its `characters` as a run of dark ink of a glyph's
// width, the pale ground around them, and the code in its comment segment.
inline void expectLegibleCode(const std::string& bytes, const std::string& characters) {
  ASSERT_EQ(bytes.compare(0, 2, "\xFF\xD8"), 0) << "a JPEG starts with its start-of-image marker";
  const Decoded d = decode(bytes);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, sandbox::kCodePictureWidth);
  EXPECT_EQ(d.height, sandbox::kCodePictureHeight);
  EXPECT_EQ(d.components, 3) << "in colour";
  EXPECT_EQ(d.comments, std::vector<std::string>{"verify code " + characters});
  const auto runs = pictureink::inkedColumnRuns({0, 0, d.width, d.height}, [&](int x, int y) { return darkInk(d, x, y); });
  ASSERT_EQ(runs.size(), characters.size()) << "one run of ink a character";
  for (const auto& [from, to] : runs) {
    EXPECT_GE(to - from, 4) << "a glyph's strokes, not a speck, at " << from;
    EXPECT_LE(to - from, d.width / static_cast<int>(characters.size())) << "within its own place, at " << from;
  }
  int light = 0;
  for (unsigned char g : d.grey) light += g > 170 ? 1 : 0;
  EXPECT_GT(light, static_cast<int>(d.grey.size()) * 6 / 10) << "on a pale ground";
}

}  // namespace codepicture
