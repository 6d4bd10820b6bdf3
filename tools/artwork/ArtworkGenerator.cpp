// velnoria-artwork: draws every picture of the application package in one flat style over the
// application's palette, and writes them as PNG files named as the platform looks them up
// ("name@2x.png", "name@3x.png").
//
//   velnoria-artwork --list      one line a picture: "name WIDTHxHEIGHT SCALES" (points; "2,3")
//   velnoria-artwork DIRECTORY   draw every picture into DIRECTORY
//
// The list is the package's manifest: the tests check it against the names the sources load and
// the files in resources/. Sizes are in points: the size of the view that shows the picture, or,
// where the view takes the picture's size, a size that suits its place.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <map>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- palette (the colours the screens use)
constexpr unsigned kNavy = 0x105586;      // screen background, headings
constexpr unsigned kNavyDeep = 0x0b3f66;  // shade of the background
constexpr unsigned kNavyLight = 0x2a6fa3; // raised surfaces on the background
constexpr unsigned kSky = 0x00a8ff;       // figures, the origin part of the scale
constexpr unsigned kSkyDeep = 0x0086cc;
constexpr unsigned kOrange = 0xff943d;    // calls to action, the needle
constexpr unsigned kOrangeDeep = 0xe36500;
constexpr unsigned kGreen = 0x79d73c;     // sped up, success
constexpr unsigned kRed = 0xdc5562;       // failure, removal
constexpr unsigned kGrey = 0x94969f;
constexpr unsigned kLine = 0xe5e5e5;
constexpr unsigned kLight = 0xf8f8f8;
constexpr unsigned kWhite = 0xffffff;
constexpr unsigned kGold = 0xf5b83d;

void colour(cairo_t* cr, unsigned rgb, double alpha = 1) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void fillRoundRect(cairo_t* cr, double x, double y, double w, double h, double r, unsigned rgb, double alpha = 1) {
  roundRect(cr, x, y, w, h, r);
  colour(cr, rgb, alpha);
  cairo_fill(cr);
}

void disc(cairo_t* cr, double cx, double cy, double r, unsigned rgb, double alpha = 1) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  colour(cr, rgb, alpha);
  cairo_fill(cr);
}

void ring(cairo_t* cr, double cx, double cy, double r, double width, unsigned rgb, double alpha = 1) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_set_line_width(cr, width);
  colour(cr, rgb, alpha);
  cairo_stroke(cr);
}

void stroke(cairo_t* cr, unsigned rgb, double width, double alpha = 1) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  colour(cr, rgb, alpha);
  cairo_stroke(cr);
}

// ---- words, in the face the platform draws its texts with

constexpr const char* kFace = "Noto Sans CJK SC";

// Whether fontconfig finds the face itself (not a stand-in for it): without it the words would be
// drawn in a face without Chinese characters.
bool faceInstalled() {
  if (!FcInit()) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFace));
  if (!pattern) return false;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  const bool found = match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family &&
                     std::strncmp(reinterpret_cast<const char*>(family), "Noto Sans CJK", 13) == 0;
  if (match) FcPatternDestroy(match);
  return found;
}

enum class Anchor { left, centre };

// Writes one line of `text` (UTF-8) `size` points high, its em box centred on `cy` and starting at
// or centred on `x`; answers its width.
double words(cairo_t* cr, const char* text, double x, double cy, double size, unsigned rgb, double alpha = 1,
             bool bold = true, Anchor anchor = Anchor::centre) {
  cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t t;
  cairo_text_extents(cr, text, &t);
  cairo_font_extents_t f;
  cairo_font_extents(cr, &f);
  const double left = anchor == Anchor::centre ? x - t.x_advance / 2 : x;
  cairo_move_to(cr, left, cy + (f.ascent - f.descent) / 2);
  colour(cr, rgb, alpha);
  cairo_show_text(cr, text);
  cairo_new_path(cr);
  return t.x_advance;
}

double wordsWidth(cairo_t* cr, const char* text, double size, bool bold = true) {
  cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t t;
  cairo_text_extents(cr, text, &t);
  return t.x_advance;
}

// The product's name as the screens write it.
constexpr const char* kProductName = "墨桥";

enum class Way { up, down, left, right };

// An open arrow head pointing `way`, inside the box (x, y, w, h), stroked `width` wide.
void chevron(cairo_t* cr, double x, double y, double w, double h, Way way, unsigned rgb, double width) {
  const double i = width / 2;
  x += i, y += i, w -= 2 * i, h -= 2 * i;
  switch (way) {
    case Way::up:
      cairo_move_to(cr, x, y + h), cairo_line_to(cr, x + w / 2, y), cairo_line_to(cr, x + w, y + h);
      break;
    case Way::down:
      cairo_move_to(cr, x, y), cairo_line_to(cr, x + w / 2, y + h), cairo_line_to(cr, x + w, y);
      break;
    case Way::left:
      cairo_move_to(cr, x + w, y), cairo_line_to(cr, x, y + h / 2), cairo_line_to(cr, x + w, y + h);
      break;
    case Way::right:
      cairo_move_to(cr, x, y), cairo_line_to(cr, x + w, y + h / 2), cairo_line_to(cr, x, y + h);
      break;
  }
  stroke(cr, rgb, width);
}

void tick(cairo_t* cr, double cx, double cy, double size, unsigned rgb, double width) {
  cairo_move_to(cr, cx - size * 0.45, cy + size * 0.02);
  cairo_line_to(cr, cx - size * 0.12, cy + size * 0.32);
  cairo_line_to(cr, cx + size * 0.45, cy - size * 0.3);
  stroke(cr, rgb, width);
}

void cross(cairo_t* cr, double cx, double cy, double size, unsigned rgb, double width) {
  const double d = size / 2;
  cairo_move_to(cr, cx - d, cy - d), cairo_line_to(cr, cx + d, cy + d);
  cairo_move_to(cr, cx + d, cy - d), cairo_line_to(cr, cx - d, cy + d);
  stroke(cr, rgb, width);
}

// A head and shoulders filling a box of `size` centred on (cx, cy).
void person(cairo_t* cr, double cx, double cy, double size, unsigned rgb, double alpha = 1) {
  disc(cr, cx, cy - size * 0.2, size * 0.22, rgb, alpha);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy + size * 0.5, size * 0.4, kPi, 2 * kPi);
  cairo_close_path(cr);
  colour(cr, rgb, alpha);
  cairo_fill(cr);
}

// A speech bubble: an ellipse with a tail at its lower left.
void bubble(cairo_t* cr, double cx, double cy, double rx, double ry, unsigned rgb, double alpha = 1) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_move_to(cr, cx - rx * 0.55, cy + ry * 0.6);
  cairo_line_to(cr, cx - rx * 0.75, cy + ry * 1.25);
  cairo_line_to(cr, cx - rx * 0.1, cy + ry * 0.85);
  cairo_close_path(cr);
  colour(cr, rgb, alpha);
  cairo_fill(cr);
}

// A diamond (the member's badge) of width w centred on (cx, cy).
void diamond(cairo_t* cr, double cx, double cy, double w, unsigned rgb, double alpha = 1) {
  const double h = w * 0.8;
  cairo_move_to(cr, cx - w / 2, cy - h * 0.2);
  cairo_line_to(cr, cx - w * 0.3, cy - h / 2);
  cairo_line_to(cr, cx + w * 0.3, cy - h / 2);
  cairo_line_to(cr, cx + w / 2, cy - h * 0.2);
  cairo_line_to(cr, cx, cy + h / 2);
  cairo_close_path(cr);
  colour(cr, rgb, alpha);
  cairo_fill(cr);
  cairo_move_to(cr, cx - w / 2, cy - h * 0.2);
  cairo_line_to(cr, cx + w / 2, cy - h * 0.2);
  stroke(cr, kWhite, std::max(1.0, w / 20), 0.6);
}

// A crown (the super member's badge) of width w centred on (cx, cy).
void crown(cairo_t* cr, double cx, double cy, double w, unsigned rgb, double alpha = 1) {
  const double h = w * 0.7;
  cairo_move_to(cr, cx - w / 2, cy + h / 2);
  cairo_line_to(cr, cx - w / 2, cy - h / 2);
  cairo_line_to(cr, cx - w / 4, cy);
  cairo_line_to(cr, cx, cy - h / 2);
  cairo_line_to(cr, cx + w / 4, cy);
  cairo_line_to(cr, cx + w / 2, cy - h / 2);
  cairo_line_to(cr, cx + w / 2, cy + h / 2);
  cairo_close_path(cr);
  colour(cr, rgb, alpha);
  cairo_fill(cr);
}

// A rising arrow: the figure of the speed-up.
void risingArrow(cairo_t* cr, double cx, double cy, double size, unsigned rgb) {
  const double s = size / 2;
  cairo_move_to(cr, cx, cy - s);
  cairo_line_to(cr, cx + s * 0.7, cy - s * 0.2);
  cairo_line_to(cr, cx + s * 0.25, cy - s * 0.2);
  cairo_line_to(cr, cx + s * 0.25, cy + s);
  cairo_line_to(cr, cx - s * 0.25, cy + s);
  cairo_line_to(cr, cx - s * 0.25, cy - s * 0.2);
  cairo_line_to(cr, cx - s * 0.7, cy - s * 0.2);
  cairo_close_path(cr);
  colour(cr, rgb);
  cairo_fill(cr);
}

// Wi-Fi arcs of `size` with their point at the bottom centre.
void wifi(cairo_t* cr, double cx, double bottom, double size, unsigned rgb, double width) {
  for (int i = 1; i <= 3; ++i) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, bottom, size * i / 3.2, -kPi * 3 / 4, -kPi / 4);
    stroke(cr, rgb, width);
  }
  disc(cr, cx, bottom - width / 2, width * 0.8, rgb);
}

// ---- the dial on the main screen
//
// Screen angles clockwise from 3 o'clock. The scale spans 240 degrees clockwise from 150 degrees
// (lower left) to 30 degrees (lower right), its five marks 60 degrees apart; the coloured parts
// of the scale lie in the band from 0.26 to 0.43 of the side, which the dial's rings uncover.
constexpr double kScaleStart = 5 * kPi / 6;
constexpr double kScaleSweep = 4 * kPi / 3;
constexpr double kBandInner = 0.26, kBandOuter = 0.43;

// The band of the scale in one colour, graduated by a narrow gap every 6 degrees.
void scaleBand(cairo_t* cr, double side, unsigned rgb, double alpha) {
  const double c = side / 2;
  cairo_push_group(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, c, c, side * kBandOuter, kScaleStart, kScaleStart + kScaleSweep);
  cairo_arc_negative(cr, c, c, side * kBandInner, kScaleStart + kScaleSweep, kScaleStart);
  cairo_close_path(cr);
  colour(cr, rgb);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  for (int i = 1; i < 40; ++i) {
    const double a = kScaleStart + kScaleSweep * i / 40;
    cairo_move_to(cr, c + std::cos(a) * side * (kBandInner - 0.01), c + std::sin(a) * side * (kBandInner - 0.01));
    cairo_line_to(cr, c + std::cos(a) * side * (kBandOuter + 0.01), c + std::sin(a) * side * (kBandOuter + 0.01));
  }
  cairo_set_line_width(cr, side * 0.006);
  cairo_stroke(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
}

void dialBase(cairo_t* cr, double w, double) {
  const double c = w / 2;
  disc(cr, c, c, w * 0.495, kNavyDeep, 0.55);
  ring(cr, c, c, w * 0.485, w * 0.01, kWhite, 0.15);
  scaleBand(cr, w, kWhite, 0.1);
  // Marks outside the band: a long one at each of the five labels, short ones between.
  for (int i = 0; i <= 20; ++i) {
    const double a = kScaleStart + kScaleSweep * i / 20;
    const bool major = i % 5 == 0;
    const double r0 = w * (kBandOuter + 0.015), r1 = w * (kBandOuter + (major ? 0.05 : 0.03));
    cairo_move_to(cr, c + std::cos(a) * r0, c + std::sin(a) * r0);
    cairo_line_to(cr, c + std::cos(a) * r1, c + std::sin(a) * r1);
    stroke(cr, kWhite, w * (major ? 0.009 : 0.005), major ? 0.9 : 0.5);
  }
  ring(cr, c, c, w * 0.2, w * 0.004, kWhite, 0.25);
}

void dialStandby(cairo_t* cr, double w, double) {
  const double c = w / 2;
  for (int i = 0; i < 4; ++i) ring(cr, c, c, w * (0.28 + 0.055 * i), w * 0.04, kSky, 0.4 - 0.08 * i);
  disc(cr, c, c, w * 0.2, kSky, 0.3);
}

void dialUnacc(cairo_t* cr, double w, double) {
  scaleBand(cr, w, kSky, 1);
}

void dialAccelerator(cairo_t* cr, double w, double) {
  scaleBand(cr, w, kGreen, 1);
}

// The needle, unrotated, points at the first mark (150 degrees, lower left) from the centre.
void dialWatchHand(cairo_t* cr, double w, double) {
  const double c = w / 2;
  cairo_save(cr);
  cairo_translate(cr, c, c);
  cairo_rotate(cr, kScaleStart);
  cairo_move_to(cr, w * 0.21, -w * 0.018);
  cairo_line_to(cr, w * 0.45, 0);
  cairo_line_to(cr, w * 0.21, w * 0.018);
  cairo_close_path(cr);
  colour(cr, kOrange);
  cairo_fill(cr);
  cairo_restore(cr);
  ring(cr, c, c, w * 0.2, w * 0.012, kOrange, 0.9);
}

void dialDisable(cairo_t* cr, double w, double) {
  const double c = w / 2;
  disc(cr, c, c, w * 0.495, kGrey, 0.55);
  scaleBand(cr, w, kWhite, 0.25);
}

// ---- the speed-test gauge: eleven marks, 1/14 of a turn apart; the needle, unrotated, points up
// and rests a third of a turn back (-0.33), on the first mark.
constexpr double kMeasureRest = -0.33;

double measureAngle(int mark) { return -kPi / 2 + 2 * kPi * (kMeasureRest + mark / 14.0); }

void measureDial(cairo_t* cr, double w, double) {
  const double c = w / 2;
  disc(cr, c, c, w * 0.49, kNavyDeep, 0.6);
  cairo_new_sub_path(cr);
  cairo_arc(cr, c, c, w * 0.4, measureAngle(0), measureAngle(10));
  stroke(cr, kSky, w * 0.05, 0.8);
  for (int i = 0; i <= 10; ++i) {
    const double a = measureAngle(i);
    cairo_move_to(cr, c + std::cos(a) * w * 0.44, c + std::sin(a) * w * 0.44);
    cairo_line_to(cr, c + std::cos(a) * w * 0.48, c + std::sin(a) * w * 0.48);
    stroke(cr, kWhite, w * 0.012, 0.9);
  }
}

void measureNeedle(cairo_t* cr, double w, double) {
  const double c = w / 2;
  cairo_move_to(cr, c - w * 0.02, c);
  cairo_line_to(cr, c, c - w * 0.42);
  cairo_line_to(cr, c + w * 0.02, c);
  cairo_close_path(cr);
  colour(cr, kOrange);
  cairo_fill(cr);
  disc(cr, c, c, w * 0.045, kOrange);
  disc(cr, c, c, w * 0.02, kWhite);
}

// ---- full-screen pictures

// The product's mark: a dial's arc with its needle, centred on (cx, cy), `size` wide.
void productMark(cairo_t* cr, double cx, double cy, double size) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, size * 0.4, kScaleStart, kScaleStart + kScaleSweep);
  stroke(cr, kWhite, size * 0.09);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, size * 0.4, kScaleStart, kScaleStart + kScaleSweep / 3);
  stroke(cr, kSky, size * 0.09);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, kScaleStart + kScaleSweep * 0.75);
  cairo_move_to(cr, 0, -size * 0.04);
  cairo_line_to(cr, size * 0.32, 0);
  cairo_line_to(cr, 0, size * 0.04);
  cairo_close_path(cr);
  colour(cr, kOrange);
  cairo_fill(cr);
  cairo_restore(cr);
  disc(cr, cx, cy, size * 0.07, kOrange);
}

void background(cairo_t* cr, double w, double h, unsigned rgb) {
  cairo_rectangle(cr, 0, 0, w, h);
  colour(cr, rgb);
  cairo_fill(cr);
}

// The launch picture: the mark above the middle, where the screen's text begins below it.
void launchImage(cairo_t* cr, double w, double h) {
  background(cr, w, h, kNavy);
  disc(cr, w / 2, h * 0.33, w * 0.3, kNavyLight, 0.5);
  productMark(cr, w / 2, h * 0.33, w * 0.42);
  fillRoundRect(cr, w * 0.3, h * 0.9, w * 0.4, 4, 2, kWhite, 0.3);
}

// The guide's page dots, page `index` of three lit.
void pageDots(cairo_t* cr, double w, double y, int index) {
  for (int i = 0; i < 3; ++i) disc(cr, w / 2 + (i - 1) * 16, y, 4, kWhite, i == index ? 1 : 0.35);
}

// A guide page: the background, a halo round the figure at `figureY`, its caption (a heading and
// a line under it) at `captionY` and the page dots at `dotsY`, page `index` of three lit; the
// caller draws the figure.
void guidePage(cairo_t* cr, double w, double h, double figureY, double captionY, double dotsY, int index,
               const char* heading, const char* line) {
  background(cr, w, h, kNavy);
  disc(cr, w / 2, figureY, w * 0.36, kNavyLight, 0.5);
  words(cr, heading, w / 2, captionY, 26, kWhite);
  words(cr, line, w / 2, captionY + 36, 15, kWhite, 0.75, false);
  pageDots(cr, w, dotsY, index);
}

// Starting a speed-up.
void guideFirst(cairo_t* cr, double w, double h) {
  guidePage(cr, w, h, h * 0.38, h * 0.66, h - 40, 0, "一键提速", "轻点一下，宽带立即提速");
  productMark(cr, w / 2, h * 0.38, w * 0.56);
}

// The trial.
void guideSecond(cairo_t* cr, double w, double h) {
  guidePage(cr, w, h, h * 0.38, h * 0.66, h - 40, 1, "免费试用", "先试一试提速后的网速");
  // Bars of a rising rate and the arrow over them.
  for (int i = 0; i < 5; ++i) {
    const double bh = w * (0.08 + 0.07 * i);
    fillRoundRect(cr, w * (0.27 + 0.1 * i), h * 0.38 + w * 0.22 - bh, w * 0.06, bh, 3, i < 2 ? kSky : kGreen);
  }
  risingArrow(cr, w * 0.5, h * 0.38 - w * 0.2, w * 0.16, kOrange);
}

// Membership. The last page leaves its bottom 78 points to the button laid over it.
void guideThird(cairo_t* cr, double w, double h) {
  guidePage(cr, w, h, h * 0.36, h * 0.62, h - 110, 2, "开通会员", "会员随时提速，畅享高速宽带");
  crown(cr, w / 2, h * 0.36 - w * 0.05, w * 0.34, kGold);
  fillRoundRect(cr, w / 2 - w * 0.2, h * 0.36 + w * 0.1, w * 0.4, w * 0.05, 4, kGold);
}

// A call-to-action pill with a white arrow (the guide's last button carries no title).
void pill(cairo_t* cr, double w, double h, unsigned fill) {
  fillRoundRect(cr, 0, 0, w, h, 5, fill);
  cairo_move_to(cr, w / 2 - 14, h / 2);
  cairo_line_to(cr, w / 2 + 12, h / 2);
  stroke(cr, kWhite, 3);
  chevron(cr, w / 2 + 2, h / 2 - 9, 12, 18, Way::right, kWhite, 3);
}

// ---- pictures of the screens

// The title picture: the mark and the product's name beside it, white on the screen's blue, the
// two centred in the picture.
void wordmark(cairo_t* cr, double w, double h) {
  const double size = h * 0.88, gap = h * 0.3;
  const double total = h + gap + wordsWidth(cr, kProductName, size);
  const double left = (w - total) / 2;
  productMark(cr, left + h / 2, h / 2 + h * 0.05, h);
  words(cr, kProductName, left + h + gap, h / 2, size, kWhite, 1, true, Anchor::left);
}

void avatar(cairo_t* cr, double w, double h) {
  background(cr, w, h, kLine);
  disc(cr, w / 2, h / 2, w / 2, kLight);
  person(cr, w / 2, h * 0.55, w * 0.7, kGrey);
}

// Coloured round icons of the sign-in partners, the share targets and the pay ways: the figure
// is ours, only the colour says which.
void socialIcon(cairo_t* cr, double s, unsigned fill, int figure) {
  disc(cr, s / 2, s / 2, s / 2, fill);
  const double c = s / 2;
  switch (figure) {
    case 0:  // two bubbles
      bubble(cr, c - s * 0.07, c - s * 0.04, s * 0.22, s * 0.17, kWhite);
      bubble(cr, c + s * 0.12, c + s * 0.1, s * 0.16, s * 0.12, kWhite, 0.8);
      break;
    case 1:  // a person
      person(cr, c, c + s * 0.05, s * 0.6, kWhite);
      break;
    case 2:  // an eye
      cairo_save(cr);
      cairo_translate(cr, c, c);
      cairo_scale(cr, s * 0.3, s * 0.19);
      cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
      cairo_restore(cr);
      colour(cr, kWhite);
      cairo_fill(cr);
      disc(cr, c, c, s * 0.1, fill);
      break;
    case 3:  // an aperture of circles
      ring(cr, c, c, s * 0.22, s * 0.08, kWhite);
      disc(cr, c, c, s * 0.07, kWhite);
      break;
    case 4:  // a star
      cairo_move_to(cr, c + s * 0.3 * std::cos(-kPi / 2), c + s * 0.3 * std::sin(-kPi / 2));
      for (int i = 1; i < 10; ++i) {
        const double r = i % 2 ? s * 0.13 : s * 0.3;
        const double a = -kPi / 2 + i * kPi / 5;
        cairo_line_to(cr, c + r * std::cos(a), c + r * std::sin(a));
      }
      cairo_close_path(cr);
      colour(cr, kWhite);
      cairo_fill(cr);
      break;
    case 5:  // a wallet
      fillRoundRect(cr, c - s * 0.26, c - s * 0.18, s * 0.52, s * 0.36, s * 0.06, kWhite);
      fillRoundRect(cr, c + s * 0.04, c - s * 0.06, s * 0.22, s * 0.12, s * 0.04, fill);
      break;
  }
}

void checkBox(cairo_t* cr, double s, bool chosen, unsigned on) {
  if (chosen) {
    disc(cr, s / 2, s / 2, s / 2 - 0.5, on);
    tick(cr, s / 2, s / 2, s * 0.55, kWhite, std::max(1.5, s * 0.1));
  } else {
    ring(cr, s / 2, s / 2, s / 2 - 1, std::max(1.0, s * 0.06), kGrey);
  }
}

void verdict(cairo_t* cr, double s, bool good) {
  disc(cr, s / 2, s / 2, s / 2, good ? kGreen : kRed);
  if (good) tick(cr, s / 2, s / 2, s * 0.6, kWhite, s * 0.12);
  else cross(cr, s / 2, s / 2, s * 0.4, kWhite, s * 0.12);
}

void removeMark(cairo_t* cr, double w, double h, bool pressed) {
  const double s = std::min(w, h);
  disc(cr, w / 2, h / 2, s / 2, pressed ? kRed : kLine);
  cross(cr, w / 2, h / 2, s * 0.4, pressed ? kWhite : kGrey, 1.6);
}

void card(cairo_t* cr, double w, double h) {
  fillRoundRect(cr, 0, 0, w, h, 8, kNavy);
  fillRoundRect(cr, 0, 0, w * 0.36, h, 8, kOrange);
  cairo_rectangle(cr, w * 0.3, 0, w * 0.06, h);
  colour(cr, kOrange);
  cairo_fill(cr);
  // A clock on the coloured end, lines of text on the rest.
  ring(cr, w * 0.18, h / 2, h * 0.26, 4, kWhite);
  cairo_move_to(cr, w * 0.18, h / 2 - h * 0.14);
  cairo_line_to(cr, w * 0.18, h / 2);
  cairo_line_to(cr, w * 0.18 + h * 0.1, h / 2 + h * 0.06);
  stroke(cr, kWhite, 3);
  fillRoundRect(cr, w * 0.44, h * 0.3, w * 0.44, 10, 5, kWhite, 0.9);
  fillRoundRect(cr, w * 0.44, h * 0.56, w * 0.3, 8, 4, kWhite, 0.5);
}

void bird(cairo_t* cr, double w, double h) {
  const double cx = w * 0.48, cy = h * 0.55;
  disc(cr, cx, cy, w * 0.3, kSky);
  disc(cr, cx + w * 0.12, cy - h * 0.24, w * 0.16, kSky);  // head
  cairo_move_to(cr, cx - w * 0.2, cy - h * 0.05);           // wing
  cairo_line_to(cr, cx + w * 0.1, cy + h * 0.02);
  cairo_line_to(cr, cx - w * 0.05, cy + h * 0.25);
  cairo_close_path(cr);
  colour(cr, kSkyDeep);
  cairo_fill(cr);
  cairo_move_to(cr, cx + w * 0.26, cy - h * 0.28);  // beak
  cairo_line_to(cr, cx + w * 0.4, cy - h * 0.22);
  cairo_line_to(cr, cx + w * 0.26, cy - h * 0.16);
  cairo_close_path(cr);
  colour(cr, kOrange);
  cairo_fill(cr);
  disc(cr, cx + w * 0.16, cy - h * 0.27, w * 0.025, kNavy);
  cairo_move_to(cr, cx - w * 0.08, cy + h * 0.32);  // feet
  cairo_line_to(cr, cx - w * 0.08, cy + h * 0.42);
  cairo_move_to(cr, cx + w * 0.08, cy + h * 0.32);
  cairo_line_to(cr, cx + w * 0.08, cy + h * 0.42);
  stroke(cr, kOrange, 3);
}

// A banner at the top of the pay screen: the badge on the left, the membership's name and what it
// gives on the right.
void payBanner(cairo_t* cr, double w, double h, bool super) {
  background(cr, w, h, kNavy);
  disc(cr, w * 0.22, h / 2, h * 0.32, kNavyLight);
  if (super) crown(cr, w * 0.22, h / 2, h * 0.36, kGold);
  else diamond(cr, w * 0.22, h / 2, h * 0.38, kSky);
  words(cr, super ? "墨桥超级会员" : "墨桥会员", w * 0.44, h * 0.4, 24, kWhite, 1, true, Anchor::left);
  words(cr, super ? "提速特权，全天尊享" : "宽带提速，随时开启", w * 0.44, h * 0.62, 14, kWhite, 0.7, false,
        Anchor::left);
}

void badge(cairo_t* cr, double s, bool super) {
  disc(cr, s / 2, s / 2, s / 2, super ? kOrange : kNavy);
  if (super) crown(cr, s / 2, s / 2, s * 0.5, kWhite);
  else diamond(cr, s / 2, s / 2, s * 0.52, kWhite);
}

void newUserPromotion(cairo_t* cr, double w, double h) {
  fillRoundRect(cr, 0, 0, w, h, 10, kOrange);
  disc(cr, w / 2, h * 0.36, w * 0.3, kWhite, 0.25);
  // A gift: box, lid and ribbon.
  fillRoundRect(cr, w / 2 - w * 0.18, h * 0.34, w * 0.36, w * 0.26, 4, kWhite);
  fillRoundRect(cr, w / 2 - w * 0.21, h * 0.34 - w * 0.08, w * 0.42, w * 0.09, 4, kWhite);
  cairo_rectangle(cr, w / 2 - w * 0.03, h * 0.34 - w * 0.08, w * 0.06, w * 0.35);
  colour(cr, kRed);
  cairo_fill(cr);
  fillRoundRect(cr, w * 0.15, h * 0.7, w * 0.7, 16, 8, kWhite, 0.95);
  fillRoundRect(cr, w * 0.25, h * 0.7 + 30, w * 0.5, 12, 6, kWhite, 0.6);
}

void bandwidthPicture(cairo_t* cr, double w, double h) {
  disc(cr, w / 2, h / 2, w / 2, kSky, 0.15);
  wifi(cr, w / 2, h * 0.68, w * 0.5, kSky, w * 0.07);
  risingArrow(cr, w * 0.75, h * 0.3, w * 0.22, kOrange);
}

void memberPicture(cairo_t* cr, double w, double h) {
  disc(cr, w / 2, h / 2, w / 2, kOrange, 0.15);
  crown(cr, w / 2, h / 2, w * 0.5, kOrange);
}

void noWifi(cairo_t* cr, double w, double h) {
  wifi(cr, w / 2, h * 0.72, w * 0.62, kWhite, w * 0.07);
  cairo_move_to(cr, w * 0.2, h * 0.2);
  cairo_line_to(cr, w * 0.8, h * 0.8);
  stroke(cr, kRed, w * 0.07);
}

void chartBack(cairo_t* cr, double w, double h) {
  // The max, average and min lines the chart's labels name, and a faint grid between.
  for (int i = 0; i <= 4; ++i) {
    const double y = 1 + (h - 2) * i / 4;
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, w, y);
    const bool named = i % 2 == 0;
    if (!named) {
      const double dash[] = {4, 4};
      cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_set_line_width(cr, 1);
    colour(cr, kWhite, named ? 0.35 : 0.15);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
}

// The speed over the trial: up to the peak at 113/320 of the width, down to the low at 305/320.
void chartLine(cairo_t* cr, double w, double h) {
  const double top = 3, bottom = h - 3;
  cairo_move_to(cr, 0, h * 0.7);
  cairo_curve_to(cr, w * 0.15, h * 0.65, w * 0.25, top, w * 113 / 320, top);
  cairo_curve_to(cr, w * 0.5, top, w * 0.75, bottom, w * 305 / 320, bottom);
  cairo_line_to(cr, w, bottom);
  cairo_path_t* line = cairo_copy_path(cr);
  cairo_line_to(cr, w, h);
  cairo_line_to(cr, 0, h);
  cairo_close_path(cr);
  colour(cr, kOrange, 0.25);
  cairo_fill(cr);
  cairo_append_path(cr, line);
  cairo_path_destroy(line);
  stroke(cr, kOrange, 3);
}

// ---- the list

struct Picture {
  const char* name;
  double width, height;  // points
  std::vector<int> scales;
  std::function<void(cairo_t*, double, double)> draw;
};

using Draw = std::function<void(cairo_t*, double, double)>;

const std::vector<int> k2x = {2};
const std::vector<int> k2x3x = {2, 3};

Draw arrow(Way way, unsigned rgb, double width, double iw, double ih) {
  return [=](cairo_t* cr, double w, double h) { chevron(cr, (w - iw) / 2, (h - ih) / 2, iw, ih, way, rgb, width); };
}

Draw icon(unsigned fill, int figure) {
  return [=](cairo_t* cr, double w, double) { socialIcon(cr, w, fill, figure); };
}

std::vector<Picture> pictures() {
  constexpr double kDial = 320, kGauge = 260;
  std::vector<Picture> p = {
      // main screen: the dial (a square of the dial view's side)
      {"dial_base", kDial, kDial, k2x, dialBase},
      {"dial_standby", kDial, kDial, k2x, dialStandby},
      {"dial_unacc", kDial, kDial, k2x, dialUnacc},
      {"dial_accelerator", kDial, kDial, k2x, dialAccelerator},
      {"dial_watchHand", kDial, kDial, k2x, dialWatchHand},
      {"dial_disable", kDial, kDial, k2x, dialDisable},
      // main screen
      {"root_default_avator", 90, 90, k2x, avatar},
      {"root_topimage", 93, 17, k2x, wordmark},
      {"root_update_success", 21, 21, k2x, [](cairo_t* cr, double w, double) { verdict(cr, w, true); }},
      {"root_measureNet", 30, 30, k2x,
       [](cairo_t* cr, double w, double h) {
         disc(cr, w / 2, h / 2, w / 2, kSky);
         cairo_new_sub_path(cr);
         cairo_arc(cr, w / 2, h * 0.58, w * 0.3, kScaleStart, kScaleStart + kScaleSweep);
         stroke(cr, kWhite, 2.5);
         cairo_move_to(cr, w / 2, h * 0.58);
         cairo_line_to(cr, w * 0.68, h * 0.38);
         stroke(cr, kWhite, 2.5);
       }},
      {"user_center_arrow", 8, 12, k2x, arrow(Way::right, kGrey, 1.5, 8, 12)},
      {"trail_speed_back", 300, 150, k2x, chartBack},
      {"trail_speed_line", 300, 150, k2x, chartLine},
      // launch pictures, one per screen height; the largest screen has three pixels a point
      {"LaunchImage_4s", 320, 480, k2x, launchImage},
      {"LaunchImage_5s", 320, 568, k2x, launchImage},
      {"LaunchImage_6", 375, 667, k2x, launchImage},
      {"LaunchImage_6p", 414, 736, {3}, launchImage},
      // first-run guide: full-screen pages and the last page's button (260 fits the narrowest
      // screen's button, 320 - 60)
      {"guideview_first", 375, 667, k2x, guideFirst},
      {"guideview_second", 375, 667, k2x, guideSecond},
      {"guideview_third", 375, 667, k2x, guideThird},
      {"guideview_unpressbutton", 260, 48, k2x, [](cairo_t* cr, double w, double h) { pill(cr, w, h, kOrange); }},
      {"guideview_Pressbutton", 260, 48, k2x, [](cairo_t* cr, double w, double h) { pill(cr, w, h, kOrangeDeep); }},
      // renewal pop-up
      {"remindrenew_close", 24, 24, k2x,
       [](cairo_t* cr, double w, double h) {
         ring(cr, w / 2, h / 2, w / 2 - 1, 1.5, kWhite);
         cross(cr, w / 2, h / 2, w * 0.36, kWhite, 1.5);
       }},
      {"remindrenew_bandwidth", 70, 70, k2x, bandwidthPicture},
      {"remindrenew_member", 70, 70, k2x, memberPicture},
      // navigation bar: the back button (the button is the picture and 20 more points wide)
      {"navigaion_back_normal", 24, 30, k2x, arrow(Way::left, kWhite, 2.5, 12, 21)},
      // side bar
      {"root_side_bar_arrow", 6, 10, k2x, arrow(Way::right, kGrey, 1.5, 6, 10)},
      {"slider_logout", 16, 16, k2x,
       [](cairo_t* cr, double w, double h) {
         cairo_new_sub_path(cr);
         cairo_arc(cr, w / 2, h / 2 + 0.5, w * 0.4, -kPi / 2 + 0.6, 3 * kPi / 2 - 0.6);
         stroke(cr, kGrey, 1.6);
         cairo_move_to(cr, w / 2, 1.5);
         cairo_line_to(cr, w / 2, h / 2);
         stroke(cr, kGrey, 1.6);
       }},
      {"slider_feedback", 16, 16, k2x,
       [](cairo_t* cr, double w, double h) { bubble(cr, w / 2, h * 0.45, w * 0.45, h * 0.34, kSky); }},
      {"slider_about", 16, 16, k2x,
       [](cairo_t* cr, double w, double h) {
         disc(cr, w / 2, h / 2, w / 2, kSky);
         disc(cr, w / 2, h * 0.28, 1.2, kWhite);
         cairo_move_to(cr, w / 2, h * 0.44);
         cairo_line_to(cr, w / 2, h * 0.76);
         stroke(cr, kWhite, 1.8);
       }},
      {"slider_shichangka", 16, 16, k2x,
       [](cairo_t* cr, double w, double h) {
         fillRoundRect(cr, 0.5, h * 0.18, w - 1, h * 0.64, 2, kOrange);
         cairo_rectangle(cr, 0.5, h * 0.34, w - 1, 2);
         colour(cr, kWhite);
         cairo_fill(cr);
       }},
      // sign-in screen and its list of remembered accounts
      {"login_up", 14, 8, k2x, arrow(Way::up, kGrey, 1.6, 14, 8)},
      {"login_down", 14, 8, k2x, arrow(Way::down, kGrey, 1.6, 14, 8)},
      {"login_unionup", 12, 12, k2x, arrow(Way::up, kWhite, 1.6, 10, 6)},
      {"login_uniondow", 12, 12, k2x, arrow(Way::down, kWhite, 1.6, 10, 6)},
      {"login_QQ", 16, 16, k2x, icon(kSky, 1)},
      {"login_weixin", 16, 16, k2x, icon(kGreen, 0)},
      {"login_sina", 16, 16, k2x, icon(kRed, 2)},
      {"login_renren", 16, 16, k2x, icon(kNavy, 1)},
      {"login_usename", 17, 22, k2x, [](cairo_t* cr, double w, double h) { person(cr, w / 2, h / 2, w, kNavy); }},
      {"login_delet_unselect", 16, 16, k2x, [](cairo_t* cr, double w, double h) { removeMark(cr, w, h, false); }},
      {"login_delet_select", 16, 16, k2x, [](cairo_t* cr, double w, double h) { removeMark(cr, w, h, true); }},
      // verification code card: pictures at the start of a line of text
      {"verify_success", 16, 16, k2x, [](cairo_t* cr, double w, double) { verdict(cr, w, true); }},
      {"verify_failed", 16, 16, k2x, [](cairo_t* cr, double w, double) { verdict(cr, w, false); }},
      // pay screens
      {"memberPay_TopImage_super", 375, 150, k2x,
       [](cairo_t* cr, double w, double h) { payBanner(cr, w, h, true); }},
      {"memberPay_TopImage_velnoria", 375, 150, k2x,
       [](cairo_t* cr, double w, double h) { payBanner(cr, w, h, false); }},
      {"meberPay_Selected", 24, 24, k2x, [](cairo_t* cr, double w, double) { checkBox(cr, w, true, 0xc80000); }},
      {"meberPay_Unselect", 24, 24, k2x, [](cairo_t* cr, double w, double) { checkBox(cr, w, false, 0xc80000); }},
      {"meberPay_NoWifi", 96, 96, k2x, noWifi},
      {"thirdpay_select", 25, 25, k2x, [](cairo_t* cr, double w, double) { checkBox(cr, w, true, kOrange); }},
      {"thirdpay_unselect", 25, 25, k2x, [](cairo_t* cr, double w, double) { checkBox(cr, w, false, kOrange); }},
      {"thirdpay_super", 50, 50, k2x, [](cairo_t* cr, double w, double) { badge(cr, w, true); }},
      {"thirdpay_velnoria", 50, 50, k2x, [](cairo_t* cr, double w, double) { badge(cr, w, false); }},
      {"thirdpay_weixin", 25, 25, k2x, icon(kGreen, 0)},
      {"thirdpay_zhifubao", 25, 25, k2x, icon(kSky, 5)},
      // the web pay page's and the unbinding page's reload button (120 x 40)
      {"webmemberpay_unpress", 120, 40, k2x,
       [](cairo_t* cr, double w, double h) { fillRoundRect(cr, 0, 0, w, h, 4, kSky); }},
      {"webmemberpay_pressed", 120, 40, k2x,
       [](cairo_t* cr, double w, double h) { fillRoundRect(cr, 0, 0, w, h, 4, kSkyDeep); }},
      // speed test
      {"measure_dial", kGauge, kGauge, k2x, measureDial},
      {"measure_needle", kGauge, kGauge, k2x, measureNeedle},
      // promotions: the pop-up, duration cards, sharing, feedback, about
      {"activity_delete", 41, 41, k2x,
       [](cairo_t* cr, double w, double h) {
         ring(cr, w / 2, h / 2, w / 2 - 1.5, 2, kWhite);
         cross(cr, w / 2, h / 2, w * 0.34, kWhite, 2.5);
       }},
      {"activity_line", 1, 40, k2x,
       [](cairo_t* cr, double w, double h) {
         cairo_rectangle(cr, 0, 0, w, h);
         colour(cr, kWhite);
         cairo_fill(cr);
       }},
      {"activity_newuser", 320, 486, k2x, newUserPromotion},
      {"activity_introduce_up", 12, 6, k2x, arrow(Way::up, kWhite, 1.5, 12, 6)},
      {"activity_introduce_down", 12, 6, k2x, arrow(Way::down, kNavy, 1.5, 12, 6)},
      {"activity_niao", 125, 114, k2x, bird},
      {"activity_shichangka_backg", 300, 96, k2x, card},
      {"activity_socail_image", 50, 50, k2x,
       [](cairo_t* cr, double w, double h) {
         fillRoundRect(cr, 0, 0, w, h, 10, kNavy);
         productMark(cr, w / 2, h / 2 + 2, w * 0.8);
       }},
      {"activity_socail_sina", 45, 45, k2x, icon(kRed, 2)},
      {"activity_socail_weixin", 45, 45, k2x, icon(kGreen, 0)},
      {"activity_socail_WXquan", 45, 45, k2x, icon(kGreen, 3)},
      {"activity_socail_kongjian", 45, 45, k2x, icon(kGold, 4)},
      {"feedback_selected", 20, 20, k2x, [](cairo_t* cr, double w, double) { checkBox(cr, w, true, kSky); }},
      {"feedback_unselect", 20, 20, k2x, [](cairo_t* cr, double w, double) { checkBox(cr, w, false, kSky); }},
      {"about_topimage", 177, 47, k2x, wordmark},
  };
  return p;
}

std::string scalesText(const std::vector<int>& scales) {
  std::string out;
  for (int s : scales) out += (out.empty() ? "" : ",") + std::to_string(s);
  return out;
}

// Straight (not premultiplied) colour of a pixel, each channel rounded to `step`, so that the
// few colours of flat artwork and its smoothed edges fit one palette.
std::uint32_t straight(std::uint32_t argb, int step) {
  const unsigned a = argb >> 24;
  if (a == 0) return 0;
  auto channel = [&](int shift) {
    const unsigned premultiplied = (argb >> shift) & 0xff;
    const unsigned value = std::min(255u, (premultiplied * 255 + a / 2) / a);
    return std::min(255u, (value + step / 2) / step * step);
  };
  const unsigned qa = std::min(255u, (a + step / 2) / step * step);
  if (qa == 0) return 0;
  return qa << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

// libpng's writing; a failure inside it comes back here through its jump buffer.
bool encode(png_structp png, png_infop info, FILE* file, int w, int h, std::vector<png_color>& colours,
            std::vector<png_byte>& alphas, const std::vector<png_byte>& rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, rows.data() + static_cast<std::size_t>(y) * w);
  png_write_end(png, nullptr);
  return true;
}

// The picture as an indexed PNG (a palette with transparency) at the finest rounding whose colours
// fit 256 entries: the smallest files for flat colours.
bool writeIndexedPNG(cairo_surface_t* surface, const std::string& path) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  auto pixel = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]; };
  std::map<std::uint32_t, int> palette;
  int step = 4;  // finer steps show no difference on a handset's screen and double the files
  for (;; step *= 2) {
    palette.clear();
    for (int y = 0; y < h && palette.size() <= 256; ++y)
      for (int x = 0; x < w && palette.size() <= 256; ++x) palette.emplace(straight(pixel(x, y), step), 0);
    if (palette.size() <= 256) break;
  }
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  for (auto& [argb, index] : palette) {
    index = static_cast<int>(colours.size());
    colours.push_back({static_cast<png_byte>(argb >> 16), static_cast<png_byte>(argb >> 8), static_cast<png_byte>(argb)});
    alphas.push_back(static_cast<png_byte>(argb >> 24));
  }
  std::vector<png_byte> rows(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[static_cast<std::size_t>(y) * w + x] = static_cast<png_byte>(palette[straight(pixel(x, y), step)]);

  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png && info && encode(png, info, file, w, h, colours, alphas, rows);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

bool write(const Picture& picture, int scale, const std::string& directory) {
  const int pw = static_cast<int>(std::lround(picture.width * scale));
  const int ph = static_cast<int>(std::lround(picture.height * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  picture.draw(cr, picture.width, picture.height);
  cairo_destroy(cr);
  const std::string path = directory + "/" + picture.name + "@" + std::to_string(scale) + "x.png";
  const bool ok = writeIndexedPNG(surface, path);
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "velnoria-artwork: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velnoria-artwork --list | DIRECTORY\n");
    return 2;
  }
  const auto all = pictures();
  if (std::strcmp(argv[1], "--list") == 0) {
    for (const auto& p : all) std::printf("%s %gx%g %s\n", p.name, p.width, p.height, scalesText(p.scales).c_str());
    return 0;
  }
  if (!faceInstalled()) {
    std::fprintf(stderr, "velnoria-artwork: the face \"%s\" is not installed (fonts-noto-cjk)\n", kFace);
    return 1;
  }
  int failures = 0;
  for (const auto& p : all)
    for (int scale : p.scales) failures += write(p, scale, argv[1]) ? 0 : 1;
  return failures ? 1 : 0;
}
