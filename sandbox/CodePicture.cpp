#include "sandbox/CodePicture.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
// jpeglib.h uses FILE without including its header.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <numbers>
#include <random>
#include <string_view>
#include <vector>

namespace sandbox {
namespace {

constexpr std::size_t kMostCodeCharacters = 8;
constexpr std::size_t kLongestJpegComment = 65533;  // a segment's length field counts itself
constexpr double kCodeFontPixels = 50;
constexpr double kMostCodeTurn = 0.2;  // radians either way: a turned glyph stays in its cell

void useCodeColour(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// The ink of the characters (dark, far from the ground) and of the noise (pale, near it).
constexpr unsigned kCodeInks[] = {0x105586, 0x7a2e8a, 0x1b6b34, 0xa8322a, 0x333333};
constexpr unsigned kCodeNoise[] = {0xa9c4dd, 0xd8b4c8, 0xb8d8b0, 0xe2c79a};
constexpr unsigned kCodeGround = 0xf3f6fa;

// The file and face index of the bold face fontconfig chooses for `family`; false when it finds
// none, or (with `exactly`) only a stand-in of another family.
bool codeFaceFile(FcConfig* config, const char* family, bool exactly, std::string& file, int& index) {
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!wanted) return false;
  FcPatternAddInteger(wanted, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcConfigSubstitute(config, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, wanted, &result);
  FcPatternDestroy(wanted);
  if (!found) return false;
  FcChar8* path = nullptr;
  FcChar8* foundFamily = nullptr;
  bool ok = FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok && exactly)
    ok = FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch && foundFamily &&
         std::string_view(reinterpret_cast<const char*>(foundFamily)) == family;
  if (ok) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(found);
  return ok;
}

// The characters' face: the bold "Noto Sans CJK SC" the handset's texts use, or the bold
// sans-serif face where it is missing. Found with a fontconfig configuration of our own that is
// let go afterwards, made once and kept for the process (null when no face can be had).
cairo_font_face_t* codeFace() {
  static cairo_font_face_t* const face = []() -> cairo_font_face_t* {
    std::string file;
    int index = 0;
    if (FcConfig* config = FcInitLoadConfigAndFonts()) {
      if (!codeFaceFile(config, "Noto Sans CJK SC", true, file, index)) codeFaceFile(config, "sans-serif", false, file, index);
      FcConfigDestroy(config);
    }
    if (file.empty()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, index);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
    cairo_font_face_t* made = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    if (made && cairo_font_face_status(made) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(made);
      made = nullptr;
    }
    return made;
  }();
  return face;
}

bool printableCode(const std::string& characters) {
  if (characters.empty() || characters.size() > kMostCodeCharacters) return false;
  return std::all_of(characters.begin(), characters.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// Draws the picture into an RGB24 surface of the picture's size.
void drawCode(cairo_t* cr, const std::string& characters) {
  const double w = kCodePictureWidth, h = kCodePictureHeight;
  std::mt19937 random(static_cast<std::mt19937::result_type>(std::hash<std::string>{}(characters)));
  auto between = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };

  useCodeColour(cr, kCodeGround);
  cairo_paint(cr);
  // Faint curves and dots behind the characters.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 4; ++i) {
    cairo_move_to(cr, 0, between(0, h));
    cairo_curve_to(cr, w / 3, between(0, h), 2 * w / 3, between(0, h), w, between(0, h));
    useCodeColour(cr, kCodeNoise[pick(std::size(kCodeNoise))]);
    cairo_set_line_width(cr, between(1, 2.5));
    cairo_stroke(cr);
  }
  for (int i = 0; i < 70; ++i) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, between(0, w), between(0, h), between(0.6, 1.6), 0, 2 * std::numbers::pi);
    useCodeColour(cr, kCodeNoise[pick(std::size(kCodeNoise))]);
    cairo_fill(cr);
  }
  // Each character centred in a cell of its own, turned a little about its centre.
  cairo_set_font_face(cr, codeFace());
  cairo_set_font_size(cr, kCodeFontPixels);
  const double margin = 8;
  const double cell = (w - 2 * margin) / static_cast<double>(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char glyph[2] = {characters[i], '\0'};
    cairo_text_extents_t extents;
    cairo_text_extents(cr, glyph, &extents);
    const double turn = between(-kMostCodeTurn, kMostCodeTurn);
    // A wide glyph, turned, is made smaller to keep clear of its neighbours.
    const double turnedWidth = extents.width * std::cos(turn) + extents.height * std::abs(std::sin(turn));
    const double scale = std::min(1.0, (cell - 6) / std::max(turnedWidth, 1.0));
    cairo_save(cr);
    cairo_translate(cr, margin + cell * (static_cast<double>(i) + 0.5), h / 2 + between(-3, 3));
    cairo_rotate(cr, turn);
    cairo_scale(cr, scale, scale);
    cairo_move_to(cr, -extents.x_bearing - extents.width / 2, -extents.y_bearing - extents.height / 2);
    useCodeColour(cr, kCodeInks[pick(std::size(kCodeInks))]);
    cairo_show_text(cr, glyph);
    cairo_restore(cr);
  }
}

// libjpeg reports a failure through its error manager; ours jumps back to the call that started
// the step instead of ending the process.
struct CodeJpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};
[[noreturn]] void codeJpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<CodeJpegErrors*>(info->err)->back, 1); }

// Writes the rows (RGB, three bytes a pixel) into `out` and `size` (malloc'd by libjpeg); false
// when libjpeg failed. No object with a destructor lives in this frame across the jump.
bool compressCode(jpeg_compress_struct& info, CodeJpegErrors& errors, const unsigned char* rgb, const std::string& comment,
                  unsigned char** out, unsigned long* size) {
  if (setjmp(errors.back) != 0) return false;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = kCodePictureWidth;
  info.image_height = kCodePictureHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                    static_cast<unsigned>(std::min(comment.size(), kLongestJpegComment)));
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * kCodePictureWidth * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

// The picture's pixels as RGB rows, three bytes a pixel; empty when it cannot be drawn. One
// drawing at a time: the face and cairo's caches behind it are the process's.
std::vector<unsigned char> codeRows(const std::string& characters) {
  static std::mutex drawing;
  std::lock_guard<std::mutex> one(drawing);
  std::vector<unsigned char> rgb;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCodePictureWidth, kCodePictureHeight);
  cairo_t* cr = cairo_create(surface);
  drawCode(cr, characters);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    rgb.reserve(static_cast<std::size_t>(kCodePictureWidth) * kCodePictureHeight * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kCodePictureHeight; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < kCodePictureWidth; ++x) {
        rgb.push_back(static_cast<unsigned char>(row[x] >> 16));
        rgb.push_back(static_cast<unsigned char>(row[x] >> 8));
        rgb.push_back(static_cast<unsigned char>(row[x]));
      }
    }
  }
  cairo_surface_destroy(surface);
  return rgb;
}

}  // namespace

std::string codePicture(const std::string& characters, const std::string& comment) {
  if (!printableCode(characters) || !codeFace()) return {};
  const std::vector<unsigned char> rgb = codeRows(characters);
  if (rgb.empty()) return {};

  jpeg_compress_struct info{};
  CodeJpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = codeJpegFailed;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool written = compressCode(info, errors, rgb.data(), comment, &out, &size);
  jpeg_destroy_compress(&info);
  std::string bytes = written && out ? std::string(reinterpret_cast<const char*>(out), size) : std::string();
  std::free(out);
  return bytes;
}

}  // namespace sandbox
