#pragma once
// Where the font files of the face that measures and draws text are (UIFont.h): the CJK face
// "Noto Sans CJK SC" in its regular and bold weights, else the system's sans-serif face.
//
// Loading fontconfig's whole configuration and the caches of every font folder costs a start
// more than all the rest of finding and opening a face, so the face is first looked for in the
// folders its package installs alone, through the caches fontconfig already keeps of them; only
// when it is not found there does the full search over the system's configuration run.
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct FaceFile {
  std::string file;  // empty: no face found
  int index = 0;     // the face within the file
  std::string family;
  bool operator==(const FaceFile&) const = default;
};

struct FaceFiles {
  FaceFile regular, bold;
  bool operator==(const FaceFiles&) const = default;
};

// The folder Debian's fonts-noto-cjk (which scripts/install-deps installs) puts the face in.
inline const std::vector<std::string>& cjkFaceFolders() {
  static const std::vector<std::string> folders{"/usr/share/fonts/opentype/noto"};
  return folders;
}

// The CJK face's regular and bold files among the fonts of `folders` alone, read from the caches
// fontconfig keeps of those folders (the system's or the user's), with neither the system's
// configuration nor any other folder loaded. Nothing when a folder has no up-to-date cache (it
// is never scanned here: scanning the CJK files costs far more than the full search), or when
// either weight is not there as itself (another family, or the other weight standing in).
std::optional<FaceFiles> findCjkFacesIn(const std::vector<std::string>& folders);

// The full search through the system's whole fontconfig configuration: each weight of the CJK
// face, or the sans-serif face where it is not installed (said once on standard error); a weight
// with no face at all is left empty.
FaceFiles searchAllFonts();

// The CJK face found in `folders`, else the full search.
FaceFiles findFaceFiles(const std::vector<std::string>& folders = cjkFaceFolders());

}  // namespace platform::ui
