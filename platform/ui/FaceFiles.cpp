#include "platform/ui/FaceFiles.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <memory>

namespace platform::ui {
namespace {

constexpr char kCjkFamily[] = "Noto Sans CJK SC";

struct FontConfigDestroy {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using FontConfig = std::unique_ptr<FcConfig, FontConfigDestroy>;

// The font file fontconfig chooses in `config` for a family and weight, with the weight of the
// face chosen.
bool matchFace(FcConfig* config, const char* family, bool bold, FaceFile* out, int* weight) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pat) return false;
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* m = FcFontMatch(config, pat, &result);
  FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* f = nullptr;
  FcChar8* fam = nullptr;
  int idx = 0;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch && f;
  if (ok) {
    out->file = reinterpret_cast<const char*>(f);
    out->index = FcPatternGetInteger(m, FC_INDEX, 0, &idx) == FcResultMatch ? idx : 0;
    out->family = FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam ? reinterpret_cast<const char*>(fam)
                                                                                    : "";
    if (FcPatternGetInteger(m, FC_WEIGHT, 0, weight) != FcResultMatch) *weight = -1;
  }
  FcPatternDestroy(m);
  return ok;
}

// The caches fontconfig keeps of font folders: Debian's system-wide ones (fc-cache, run when a
// font package is installed) and the user's (written by a search that had to scan a folder).
constexpr char kCacheFolders[] =
    "<fontconfig><cachedir>/var/cache/fontconfig</cachedir>"
    "<cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>";

// Adds the fonts of `folder` and its sub-folders to `config` from fontconfig's caches of them;
// false, with nothing scanned, when one of them has no up-to-date cache.
bool addCachedFolder(FcConfig* config, const std::string& folder) {
  std::vector<FcCache*> caches;
  std::vector<std::string> pending{folder};
  bool cached = true;
  while (cached && !pending.empty()) {
    const std::string next = std::move(pending.back());
    pending.pop_back();
    FcCache* cache = FcDirCacheLoad(reinterpret_cast<const FcChar8*>(next.c_str()), config, nullptr);
    if (!cache) {
      cached = false;
      break;
    }
    caches.push_back(cache);
    for (int i = 0; i < FcCacheNumSubdir(cache); ++i) pending.emplace_back(reinterpret_cast<const char*>(FcCacheSubdir(cache, i)));
  }
  // With every cache loaded, adding the folder reads them and scans nothing.
  if (cached) cached = FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()));
  for (FcCache* cache : caches) FcDirCacheUnload(cache);
  return cached;
}

}  // namespace

std::optional<FaceFiles> findCjkFacesIn(const std::vector<std::string>& folders) {
  if (folders.empty()) return std::nullopt;
  FontConfig config(FcConfigCreate());
  if (!config ||
      !FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(kCacheFolders), FcFalse)) {
    return std::nullopt;
  }
  for (const std::string& folder : folders) {
    if (!addCachedFolder(config.get(), folder)) return std::nullopt;
  }
  FaceFiles found;
  for (bool bold : {false, true}) {
    FaceFile& f = bold ? found.bold : found.regular;
    int weight = -1;
    if (!matchFace(config.get(), kCjkFamily, bold, &f, &weight) || f.family != kCjkFamily ||
        weight != (bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) {
      return std::nullopt;
    }
  }
  return found;
}

FaceFiles searchAllFonts() {
  FaceFiles out;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) {
    std::fprintf(stderr, "UIFont: fontconfig could not start; using fixed metrics\n");
    return out;
  }
  for (bool bold : {false, true}) {
    FaceFile& f = bold ? out.bold : out.regular;
    int weight = -1;
    bool ok = matchFace(config, kCjkFamily, bold, &f, &weight) && f.family.rfind("Noto Sans CJK", 0) == 0;
    if (!ok) {
      if (!bold) std::fprintf(stderr, "UIFont: \"%s\" is not installed; using the sans-serif face\n", kCjkFamily);
      f = FaceFile{};
      if (!matchFace(config, "sans-serif", bold, &f, &weight)) f = FaceFile{};
    }
  }
  FcConfigDestroy(config);
  return out;
}

FaceFiles findFaceFiles(const std::vector<std::string>& folders) {
  if (auto found = findCjkFacesIn(folders)) return *std::move(found);
  return searchAllFonts();
}

}  // namespace platform::ui
