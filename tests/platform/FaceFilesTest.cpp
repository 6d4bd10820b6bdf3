// Where the font files are found: in the CJK face's own folder through fontconfig's caches of
// it, without the system's configuration, and they are the files the full search finds; where
// the face is not found so, the full search decides.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/home/Settings.h"
#include "platform/ui/FaceFiles.h"
#include "platform/ui/UIFont.h"
#include "tests/support/ChildWait.h"

namespace platform::ui {
void PrintTo(const FaceFile& f, std::ostream* os) { *os << "{" << f.family << ", " << f.file << ", " << f.index << "}"; }
void PrintTo(const FaceFiles& f, std::ostream* os) {
  *os << "regular ";
  PrintTo(f.regular, os);
  *os << ", bold ";
  PrintTo(f.bold, os);
}
}  // namespace platform::ui

namespace {

namespace fs = std::filesystem;
using platform::ui::FaceFiles;

// A temporary folder, removed with what it holds at the end.
struct FontScratchFolder {
  fs::path path;
  FontScratchFolder() {
    std::string name = (fs::temp_directory_path() / "velnoria-fonts-XXXXXX").string();
    if (::mkdtemp(name.data())) path = name;
  }
  ~FontScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// What the font probe prints when run with `setting` in its environment over this process's
// settings; empty when it did not end well (the test failing, with what it wrote, when it was
// not started or did not end within the limit).
std::string runFontProbe(const std::string& setting) {
  testchild::Program probe{{VELNORIA_FONT_FACE_PROBE}, platform::Settings::childEnvironment({setting})};
  probe.errorsJoined = false;
  const auto run = testchild::runProgram(probe, testchild::kChildLimit);
  if (!run.failure.empty()) ADD_FAILURE() << run.failure;
  std::fputs(run.errors.c_str(), stderr);
  return run.status == 0 ? run.output : "";
}

// The probe's line for one weight, as this process's fonts give it.
std::string probeLine(const char* weight, const UIFont& font) {
  std::string file;
  int index = -1;
  font.faceFile(&file, &index);
  return std::string(weight) + "|" + font.faceFamilyName() + "|" + file + "|" + std::to_string(index) + "\n";
}

// A program whose fontconfig configuration knows no font folder at all (the setting that names
// the system's configuration file points at an empty one) still measures and draws with the CJK
// face, the same files as this process: the face is found without that configuration.
TEST(FaceFiles, TheFaceIsFoundWithoutTheSystemsFontConfiguration) {
  FontScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  const fs::path config = scratch.path / "fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  const auto regular = UIFont::systemFontOfSize(12), bold = UIFont::boldSystemFontOfSize(12);
  ASSERT_EQ(regular->faceFamilyName(), "Noto Sans CJK SC");
  EXPECT_EQ(runFontProbe("FONTCONFIG_FILE=" + config.string()),
            probeLine("regular", *regular) + probeLine("bold", *bold));
}

// The face's folder gives, for both weights, the files, faces and family the full search over
// every font gives, so text is measured and drawn as before.
TEST(FaceFiles, TheFacesFolderGivesWhatTheFullSearchFinds) {
  const FaceFiles full = platform::ui::searchAllFonts();
  ASSERT_EQ(full.regular.family, "Noto Sans CJK SC");
  ASSERT_EQ(full.bold.family, "Noto Sans CJK SC");
  EXPECT_NE(full.regular.file, full.bold.file);
  const auto own = platform::ui::findCjkFacesIn(platform::ui::cjkFaceFolders());
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(*own, full);
  EXPECT_EQ(platform::ui::findFaceFiles(), full);
}

// Folders that do not hold the face with an up-to-date cache of fontconfig's give nothing (a
// folder is never scanned: the face's files in a folder without a cache are not taken), and the
// full search finds the faces instead.
TEST(FaceFiles, FoldersWithoutTheFaceOrItsCacheLeaveItToTheFullSearch) {
  const FaceFiles full = platform::ui::searchAllFonts();
  ASSERT_EQ(full.regular.family, "Noto Sans CJK SC");
  FontScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  const fs::path empty = scratch.path / "empty", uncached = scratch.path / "uncached";
  fs::create_directory(empty);
  fs::create_directory(uncached);
  fs::create_symlink(full.regular.file, uncached / fs::path(full.regular.file).filename());
  fs::create_symlink(full.bold.file, uncached / fs::path(full.bold.file).filename());
  struct Case {
    const char* what;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"no folder", {}},
      {"a folder that does not exist", {(scratch.path / "missing").string()}},
      {"an empty folder", {empty.string()}},
      {"the face's files in a folder without a cache", {uncached.string()}},
      {"the face's folder beside one without a cache", {platform::ui::cjkFaceFolders()[0], uncached.string()}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(platform::ui::findCjkFacesIn(c.folders).has_value()) << c.what;
    EXPECT_EQ(platform::ui::findFaceFiles(c.folders), full) << c.what;
  }
}

}  // namespace
