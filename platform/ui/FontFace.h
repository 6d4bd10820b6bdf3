#pragma once
// One font file's FreeType face, opened once for the process and shared by measuring text
// (UIFont) and drawing it (CGContext, through cairo's face over the same FreeType face). cairo
// takes its lock of the face whenever it uses it, on whichever thread draws; measuring takes the
// same lock (FontFace::Lock), so the face is never used by two threads at once.
#include <cstdint>
#include <string>

struct _cairo_font_face;
struct _cairo_scaled_font;
struct FT_FaceRec_;

namespace platform::ui {

class FontFace {
 public:
  // The face of a font file (and of a face within it), opened on its first use and kept for the
  // process; null when it cannot be loaded.
  static FontFace* open(const std::string& file, int index);

  // cairo's face over the FreeType face, for drawing.
  _cairo_font_face* engineFace() const { return engine_; }

  // The face's metrics in font units.
  double unitsPerEm() const { return unitsPerEm_; }
  double ascender() const { return ascender_; }
  double descender() const { return descender_; }
  double height() const { return height_; }

  // The FreeType face while cairo's lock of it is held (null when cairo cannot give it).
  class Lock {
   public:
    explicit Lock(const FontFace& face);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    FT_FaceRec_* face() const { return face_; }

   private:
    _cairo_scaled_font* font_;
    FT_FaceRec_* face_;
  };

  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

 private:
  FontFace() = default;
  _cairo_font_face* engine_ = nullptr;
  // A scaled font of the face, the handle through which cairo lends its lock.
  _cairo_scaled_font* lockHandle_ = nullptr;
  double unitsPerEm_ = 0, ascender_ = 0, descender_ = 0, height_ = 0;
};

}  // namespace platform::ui
