/*
 * Exercises NSFileManager, the search-path functions, path joining and the extended-attribute
 * helpers against real files. The fixture makes a `work` folder under the TestEnvironment's home
 * folder; cases that need files build them there with write(), call the file manager and look at
 * the result through read(), texts() or a direct system call. Failures show in the return value
 * and, where a case passes an error pointer, in the errno value the NSError carries. The
 * path-joining case needs neither the fixture nor the disk.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/Foundation.h"
#include "platform/core/NSFileManager.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// A null array and an empty one both come out as an empty vector, so a case that must tell a
// failure from an empty listing checks the pointer itself.
std::vector<std::string> texts(const std::shared_ptr<NSArray>& a) {
  std::vector<std::string> out;
  if (a)
    for (const Id& v : *a) out.push_back(platform::stringValue(v));
  return out;
}

struct FileFixture : ::testing::Test {
  // Declared first: members are initialised in order, and `dir` asks it for the home folder.
  platform::testkit::TestEnvironment env;
  std::shared_ptr<NSFileManager> fm = NSFileManager::defaultManager();
  std::string dir = env.homeFolder() + "/work";
  void SetUp() override { std::filesystem::create_directories(dir); }
  // `rel` may name folders that do not exist yet: "a/deep/y.txt" makes `a` and `a/deep` first,
  // since an ofstream creates no folders. The stream is a temporary, so the text is flushed and
  // the file closed before the next statement looks at it.
  void write(const std::string& rel, const std::string& text) {
    std::filesystem::path p(dir + "/" + rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // The marker for null data keeps a file that cannot be read from comparing equal to an empty
  // text.
  std::string read(const std::string& path) {
    auto d = fm->contentsAtPath(path);
    return d ? d->toString() : "<none>";
  }
};

}  // namespace

TEST_F(FileFixture, StandardFoldersLieInTheHomeFolderAndExist) {
  auto docs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  ASSERT_EQ(docs->count(), 1u);
  EXPECT_EQ(platform::stringValue(docs->firstObject()), env.homeFolder() + "/Documents");
  EXPECT_TRUE(fm->fileExistsAtPath(env.homeFolder() + "/Documents"));
  EXPECT_EQ(texts(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true)),
            std::vector<std::string>{env.homeFolder() + "/Library/Caches"});
  EXPECT_EQ(texts(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true)),
            std::vector<std::string>{env.homeFolder() + "/Library"});
  // The mask 8 gives an array without entries, not null; the pointer is asserted first because the
  // next line dereferences it.
  ASSERT_TRUE(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, static_cast<NSSearchPathDomainMask>(8), true));
  EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, static_cast<NSSearchPathDomainMask>(8), true)->count(), 0u);
  EXPECT_EQ(NSHomeDirectory(), env.homeFolder());
  // Ends in a slash, unlike the home folder, so a file name can be appended directly.
  EXPECT_EQ(NSTemporaryDirectory(), env.homeFolder() + "/tmp/");
}

// One slash joins the two sides, whatever they bring: "/a" and "/b/" give "/a/b", and the doubled
// slash inside "a//b" is folded too. An empty side adds no slash, and the root keeps its own.
TEST(PathComponents, JoinedAsThePlatformJoinsThem) {
  struct Case {
    const char *path, *component, *expected;
  } cases[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"},     {"/a", "/b/", "/a/b"}, {"/a", "b/c", "/a/b/c"},
      {"/a", "", "/a"},    {"", "b", "b"},            {"/", "b", "/b"},      {"/", "", "/"},
      {"a//b", "c", "a/b/c"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::appendingPathComponent(c.path, c.component), c.expected) << c.path << " + " << c.component;
}

TEST_F(FileFixture, ListingsAttributesAndSymbolicLinks) {
  write("b.txt", "12345");
  write("a/z.txt", "1");
  write("a/deep/y.txt", "22");
  std::filesystem::create_directory_symlink(dir + "/a", dir + "/link");
  // The comparison is order-sensitive: direct children by name, with the link among them.
  EXPECT_EQ(texts(fm->contentsOfDirectoryAtPathError(dir)), (std::vector<std::string>{"a", "b.txt", "link"}));
  EXPECT_EQ(texts(fm->subpathsAtPath(dir)),
            (std::vector<std::string>{"a", "a/deep", "a/deep/y.txt", "a/z.txt", "b.txt", "link"}))
      << "a folder before its contents; the link is listed, not followed";
  std::shared_ptr<NSError> error;
  EXPECT_EQ(fm->contentsOfDirectoryAtPathError(dir + "/missing", &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), ENOENT);
  // A regular file has no subpaths to list: the answer is null, not an empty array.
  EXPECT_EQ(fm->subpathsAtPath(dir + "/b.txt"), nullptr);

  auto attrs = fm->attributesOfItemAtPathError(dir + "/b.txt");
  ASSERT_NE(attrs, nullptr);
  // The five bytes of "12345" written above.
  EXPECT_EQ(platform::integerValue(attrs->objectForKey(NSFileSize)), 5);
  EXPECT_EQ(platform::stringValue(attrs->objectForKey(NSFileType)), NSFileTypeRegular);
  // Attributes describe the link itself, while the existence check below answers for the folder it
  // points at.
  EXPECT_EQ(platform::stringValue(fm->attributesOfItemAtPathError(dir + "/link")->objectForKey(NSFileType)),
            NSFileTypeSymbolicLink);
  bool isDir = false;
  EXPECT_TRUE(fm->fileExistsAtPathIsDirectory(dir + "/link", &isDir));
  EXPECT_TRUE(isDir) << "existence follows the link";

  auto fsAttrs = fm->attributesOfFileSystemForPathError(dir);
  ASSERT_NE(fsAttrs, nullptr);
  EXPECT_GT(platform::doubleValue(fsAttrs->objectForKey(NSFileSystemSize)), 0);
  EXPECT_LE(platform::doubleValue(fsAttrs->objectForKey(NSFileSystemFreeSize)),
            platform::doubleValue(fsAttrs->objectForKey(NSFileSystemSize)));
  EXPECT_EQ(fm->attributesOfFileSystemForPathError(dir + "/missing"), nullptr);
}

TEST_F(FileFixture, CopyMoveAndRemoveRefuseWhatWouldLoseData) {
  write("src/one.txt", "one");
  write("taken.txt", "keep me");
  std::shared_ptr<NSError> error;
  // An occupied target is refused with EEXIST and keeps its content; the move onto the same file
  // below is refused as well.
  EXPECT_FALSE(fm->copyItemAtPathToPathError(dir + "/src/one.txt", dir + "/taken.txt", &error));
  EXPECT_EQ(error->code(), EEXIST);
  EXPECT_EQ(read(dir + "/taken.txt"), "keep me");
  EXPECT_TRUE(fm->copyItemAtPathToPathError(dir + "/src", dir + "/copy"));
  EXPECT_EQ(read(dir + "/copy/one.txt"), "one");
  EXPECT_FALSE(fm->moveItemAtPathToPathError(dir + "/copy", dir + "/taken.txt"));
  EXPECT_TRUE(fm->moveItemAtPathToPathError(dir + "/copy", dir + "/moved"));
  EXPECT_FALSE(fm->fileExistsAtPath(dir + "/copy"));
  EXPECT_TRUE(fm->removeItemAtPathError(dir + "/moved"));
  // The first removal took the folder away, so the second has nothing to remove and fails.
  EXPECT_FALSE(fm->removeItemAtPathError(dir + "/moved"));
  EXPECT_FALSE(fm->copyItemAtPathToPathError(dir + "/nothing", dir + "/x"));
  // With intermediate folders allowed, a folder that already exists counts as success, so the call
  // can be repeated; without them the same path is a failure.
  EXPECT_TRUE(fm->createDirectoryAtPathWithIntermediateDirectoriesAttributesError(dir + "/p/q/r", true, nullptr));
  EXPECT_TRUE(fm->createDirectoryAtPathWithIntermediateDirectoriesAttributesError(dir + "/p/q/r", true, nullptr));
  EXPECT_FALSE(fm->createDirectoryAtPathWithIntermediateDirectoriesAttributesError(dir + "/p/q/r", false, nullptr));
  EXPECT_TRUE(fm->createFileAtPathContentsAttributes(dir + "/p/new.bin", NSData::make(std::string("\x01\x02", 2)), nullptr));
  EXPECT_EQ(fm->contentsAtPath(dir + "/p/new.bin")->length(), 2u);
}

TEST_F(FileFixture, ExtendedAttributesLiveInTheUserNamespace) {
  write("f", "x");
  const std::string path = dir + "/f";
  // Asks the file system directly whether it keeps user attributes. Just ENOTSUP skips the case;
  // another error lets it go on to the checks below.
  if (::setxattr(path.c_str(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
    GTEST_SKIP() << "this file system keeps no extended attributes";
  EXPECT_TRUE(platform::setExtendedAttribute(path, "com.apple.MobileBackup", {1}));
  EXPECT_EQ(platform::extendedAttribute(path, "com.apple.MobileBackup"), (std::vector<std::uint8_t>{1}));
  char buf[4];
  // The helper's name gains the "user." prefix on disk, the namespace Linux leaves to ordinary
  // programs. getxattr returns the value's length, here one byte.
  EXPECT_EQ(::getxattr(path.c_str(), "user.com.apple.MobileBackup", buf, sizeof buf), 1);
  EXPECT_FALSE(platform::setExtendedAttribute(dir + "/missing", "com.apple.MobileBackup", {1}));
  // An attribute that is not there gives nullopt, which differs from one with an empty value.
  EXPECT_EQ(platform::extendedAttribute(path, "absent"), std::nullopt);
}
