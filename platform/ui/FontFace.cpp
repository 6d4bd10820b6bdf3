#include "platform/ui/FontFace.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fcfreetype.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace platform::ui {

FontFace* FontFace::open(const std::string& file, int index) {
  static std::mutex m;
  static auto* faces = new std::map<std::pair<std::string, int>, FontFace*>();
  std::lock_guard<std::mutex> g(m);
  auto key = std::make_pair(file, index);
  if (auto it = faces->find(key); it != faces->end()) return it->second;
  FontFace* made = nullptr;
  // Each face has a FreeType library of its own, so that nothing else ever shares it; the
  // library, the face and cairo's objects over it live for the process.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) == 0) {
    if (FT_New_Face(library, file.c_str(), index, &face) == 0 && face->units_per_EM != 0) {
      made = new FontFace();
      made->unitsPerEm_ = face->units_per_EM;
      made->ascender_ = face->ascender;
      made->descender_ = face->descender;
      made->height_ = std::max<double>(face->height, made->ascender_ - made->descender_);
      // Glyphs unhinted and anti-aliased, as the text is measured.
      if (FcPattern* pattern = FcPatternCreate()) {
        FcPatternAddFTFace(pattern, FC_FT_FACE, face);
        FcPatternAddBool(pattern, FC_HINTING, FcFalse);
        FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
        made->engine_ = cairo_ft_font_face_create_for_pattern(pattern);
        FcPatternDestroy(pattern);
      }
      if (made->engine_ && cairo_font_face_status(made->engine_) == CAIRO_STATUS_SUCCESS) {
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        made->lockHandle_ = cairo_scaled_font_create(made->engine_, &identity, &identity, options);
        cairo_font_options_destroy(options);
      }
      if (!made->lockHandle_ || cairo_scaled_font_status(made->lockHandle_) != CAIRO_STATUS_SUCCESS) {
        // cairo keeps what it made of the face in caches of its own, so the FreeType face and
        // library stay (this has not been seen to happen).
        delete made;
        made = nullptr;
        library = nullptr;
      }
    } else if (face) {
      FT_Done_Face(face);
    }
    if (!made && library) FT_Done_FreeType(library);
  }
  faces->emplace(std::move(key), made);
  return made;
}

FontFace::Lock::Lock(const FontFace& face)
    : font_(face.lockHandle_), face_(cairo_ft_scaled_font_lock_face(face.lockHandle_)) {}

FontFace::Lock::~Lock() {
  if (face_) cairo_ft_scaled_font_unlock_face(font_);
}

}  // namespace platform::ui
