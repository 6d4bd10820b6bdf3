/*
 * Runs the file and bundle helpers against real files in a temporary home folder. The fixture
 * supplies that home, its Documents path and small read and write helpers; the tests lay out
 * files, call a helper, then look at both its answer and what is left on disk. Cases that need
 * something from the system, such as a lockable file, extended attributes or a second file system,
 * are skipped where it is not to be had. Values kept for the life of a process are tested by
 * resetting the shared objects.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "foundation/NSBundle+X.h"
#include "foundation/NSFileManager+X.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// Keeps the array's order, so comparing the result with a vector also checks the order of a
// listing.
std::vector<std::string> texts(const std::shared_ptr<NSArray>& a) {
  std::vector<std::string> out;
  for (const Id& v : *a) out.push_back(platform::stringValue(v));
  return out;
}

// The order of the members matters: they are initialised from top to bottom, so env must exist
// before home is asked of it, and docs is built from home.
struct FileHelpersFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<NSFileManager> fm = NSFileManager::defaultManager();
  std::string home = env.homeFolder();
  std::string docs = home + "/Documents";

  void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The marker tells a file that cannot be read from an empty one, which gives an empty text.
  std::string read(const std::string& path) {
    auto d = fm->contentsAtPath(path);
    return d ? d->toString() : "<none>";
  }
  // One 10-byte file, and a sub-folder with two 5-byte files.
  std::string smallTree() {
    // The totals expected elsewhere come from here: 10 + 5 + 5 = 20 bytes in 3 files, with the
    // sub-folder itself adding nothing.
    std::string root = docs + "/tree";
    write(root + "/ten.bin", std::string(10, 'x'));
    write(root + "/sub/a.bin", "12345");
    write(root + "/sub/b.bin", "67890");
    return root;
  }
};

// Sets or clears the immutable flag; false when this system does not let the test do it.
bool setImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first and one bit is changed, because the second call replaces the
  // whole set. Setting this flag takes a privilege on Linux, so a refusal is an ordinary outcome
  // for the caller to handle.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

TEST_F(FileHelpersFixture, StandardFoldersAndPathsInThem) {
  EXPECT_EQ(NSFileManagerX::homePath(), home);
  EXPECT_EQ(NSFileManagerX::tmpPath(), home + "/tmp/");
  EXPECT_EQ(NSFileManagerX::pathInDocuments(), docs);
  EXPECT_EQ(NSFileManagerX::pathInDocuments("logs/today.txt"), docs + "/logs/today.txt");
  EXPECT_EQ(NSFileManagerX::pathInLibrary("a"), home + "/Library/a");
  EXPECT_EQ(NSFileManagerX::pathInLibraryCaches(), home + "/Library/Caches");
  EXPECT_EQ(NSFileManagerX::bundlePath(), NSBundle::mainBundle()->bundlePath());
}

// Listings below Documents and Library go down through the sub-folders, while subpathsInDirectory
// stays on one level and so leaves out a.bin and b.bin. They give full paths, name folders as well
// as files, and answer a missing folder with an empty array, not null.
TEST_F(FileHelpersFixture, ListingsBelowDocumentsAndLibrary) {
  EXPECT_EQ(NSFileManagerX::subpathsInDocuments(*fm, std::string("missing"))->count(), 0u);
  smallTree();
  EXPECT_EQ(texts(NSFileManagerX::subpathsInDocuments(*fm, std::string("tree"))),
            (std::vector<std::string>{docs + "/tree/sub", docs + "/tree/sub/a.bin", docs + "/tree/sub/b.bin",
                                      docs + "/tree/ten.bin"}));
  // This has to be an assertion that ends the test, since front() on an empty vector is undefined.
  ASSERT_FALSE(texts(NSFileManagerX::subpathsInDocuments(*fm, std::nullopt)).empty());
  EXPECT_EQ(texts(NSFileManagerX::subpathsInDocuments(*fm, std::nullopt)).front(), docs + "/tree");
  write(home + "/Library/Caches/c.bin", "c");
  auto library = texts(NSFileManagerX::subpathsInLibrary(*fm, std::nullopt));
  EXPECT_NE(std::find(library.begin(), library.end(), home + "/Library/Caches/c.bin"), library.end());
  EXPECT_EQ(texts(NSFileManagerX::subpathsInDirectory(*fm, docs + "/tree")),
            (std::vector<std::string>{docs + "/tree/sub", docs + "/tree/ten.bin"}));
  EXPECT_EQ(NSFileManagerX::subpathsInDirectory(*fm, docs + "/none")->count(), 0u);
}

TEST_F(FileHelpersFixture, SizesAndCountsOfASmallTree) {
  std::string root = smallTree();
  EXPECT_EQ(NSFileManagerX::fileSizeOfPath(*fm, root + "/ten.bin"), 10u);
  EXPECT_EQ(NSFileManagerX::fileSizeOfPath(*fm, root + "/none"), 0u);
  EXPECT_EQ(NSFileManagerX::totalFileSizeOfPath(*fm, root), 20u);
  EXPECT_EQ(NSFileManagerX::totalFileCountOfPath(*fm, root), 3u);
  EXPECT_EQ(NSFileManagerX::folderSizeOfPath(*fm, root), 20u) << "system version 7 and later";
  EXPECT_EQ(NSFileManagerX::folderItemSizeOfPath(*fm, root), 20u);
  std::filesystem::create_directories(docs + "/empty");
  // The totals are meant for folders: ten.bin gives 0 here, although fileSizeOfPath reports its 10
  // bytes.
  for (const std::string& p : {docs + "/empty", docs + "/none", root + "/ten.bin"}) {
    EXPECT_EQ(NSFileManagerX::totalFileSizeOfPath(*fm, p), 0u) << p;
    EXPECT_EQ(NSFileManagerX::totalFileCountOfPath(*fm, p), 0u) << p;
  }
  // A link back up the tree is not walked round and round.
  std::filesystem::create_directory_symlink(root, root + "/sub/up");
  // The link leads from sub back to the root. Following it would count the same files again, and
  // the link itself adds neither bytes nor a file.
  EXPECT_EQ(NSFileManagerX::totalFileSizeOfPath(*fm, root), 20u);
  EXPECT_EQ(NSFileManagerX::totalFileCountOfPath(*fm, root), 3u);
  EXPECT_EQ(NSFileManagerX::getAppSize(*fm), NSFileManagerX::totalFileSizeOfPath(*fm, home));
}

// Replacing copies: new.txt is still there afterwards and serves as the source again. The
// destination may be missing, a file or a folder, and the closing listing shows that no helper
// file stays beside it.
TEST_F(FileHelpersFixture, ReplacingNeverLosesTheDestination) {
  write(docs + "/new.txt", "new");
  write(docs + "/old.txt", "old");
  EXPECT_TRUE(NSFileManagerX::replaceFileAtPathToPath(*fm, docs + "/new.txt", docs + "/old.txt"));
  EXPECT_EQ(read(docs + "/old.txt"), "new");
  EXPECT_EQ(read(docs + "/new.txt"), "new");
  EXPECT_TRUE(NSFileManagerX::replaceFileAtPathToPath(*fm, docs + "/new.txt", docs + "/fresh.txt"));
  EXPECT_EQ(read(docs + "/fresh.txt"), "new");

  // A source that cannot be copied leaves the destination as it was.
  EXPECT_FALSE(NSFileManagerX::replaceFileAtPathToPath(*fm, docs + "/missing.txt", docs + "/old.txt"));
  EXPECT_EQ(read(docs + "/old.txt"), "new");

  // A folder is replaced by a file, and a file by a folder.
  write(docs + "/box/inner.txt", "inner");
  EXPECT_TRUE(NSFileManagerX::replaceFileAtPathToPath(*fm, docs + "/new.txt", docs + "/box"));
  EXPECT_EQ(read(docs + "/box"), "new");
  write(docs + "/dir/x.txt", "x");
  EXPECT_TRUE(NSFileManagerX::replaceFileAtPathToPath(*fm, docs + "/dir", docs + "/fresh.txt"));
  EXPECT_EQ(read(docs + "/fresh.txt/x.txt"), "x");

  auto names = texts(fm->contentsOfDirectoryAtPathError(docs));
  EXPECT_EQ(names, (std::vector<std::string>{"box", "dir", "fresh.txt", "new.txt", "old.txt"})) << "no copy left behind";
}

TEST_F(FileHelpersFixture, ADestinationThatCannotBeReplacedGetsNothing) {
  write(docs + "/new.txt", "new");
  write(docs + "/locked.txt", "locked");
  if (!setImmutable(docs + "/locked.txt", true)) GTEST_SKIP() << "cannot lock a file here";
  bool replaced = NSFileManagerX::replaceFileAtPathToPath(*fm, docs + "/new.txt", docs + "/locked.txt");
  // Unlocked before anything is checked, because an immutable file can be neither changed nor
  // deleted, which would also stand in the way of clearing the folder.
  setImmutable(docs + "/locked.txt", false);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(read(docs + "/locked.txt"), "locked");
  EXPECT_EQ(texts(fm->contentsOfDirectoryAtPathError(docs)), (std::vector<std::string>{"locked.txt", "new.txt"}));
}

TEST_F(FileHelpersFixture, DeletingAndTheBackupMark) {
  write(docs + "/a b.txt", "x");
  EXPECT_FALSE(NSFileManagerX::skipFileBackupForItemAtURL("file://" + docs + "/none.txt"));
  std::string path = docs + "/a b.txt";
  // A probe with another attribute name separates a file system without attributes from a helper
  // that fails to set its mark.
  if (::setxattr(path.c_str(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
    GTEST_SKIP() << "this file system keeps no extended attributes";
  // The URL carries the space as %20, so the helper has to decode it to reach "a b.txt".
  EXPECT_TRUE(NSFileManagerX::skipFileBackupForItemAtURL("file://" + docs + "/a%20b.txt"));
  EXPECT_EQ(platform::extendedAttribute(path, "com.apple.MobileBackup"), (std::vector<std::uint8_t>{1}));
  EXPECT_TRUE(NSFileManagerX::deleteFileAtPath(*fm, path));
  EXPECT_FALSE(NSFileManagerX::deleteFileAtPath(*fm, path));
}

TEST_F(FileHelpersFixture, StorageSizesAndTheKeptTotal) {
  std::uint64_t total = NSFileManagerX::getSystemSize(*fm);
  EXPECT_GT(total, 0u);
  std::uint64_t free = NSFileManagerX::getSystemFreeSize(*fm);
  EXPECT_GT(free, 0u);
  EXPECT_LE(free, total);
  // The total is kept: Documents on another file system does not change it.
  std::error_code ec;
  std::string other = "/dev/shm/velnoria-size-" + std::to_string(::getpid());
  if (!std::filesystem::create_directories(other, ec) || ec) GTEST_SKIP() << "no second file system";
  platform::AppHome::setRootForTesting(other);
  std::uint64_t kept = NSFileManagerX::getSystemSize(*fm);
  // Before the reset the first total must still be given; after it the size is measured anew, now
  // for the other folder.
  env.resetSharedObjects();  // a new process
  std::uint64_t otherTotal = NSFileManagerX::getSystemSize(*fm);
  // The root is put back and the folder removed before the checks, because the skip below leaves
  // the test at once.
  platform::AppHome::setRootForTesting(home);
  std::filesystem::remove_all(other, ec);
  EXPECT_EQ(kept, total);
  // Two file systems of equal size cannot show whether the total was measured again.
  if (otherTotal == total) GTEST_SKIP() << "the second file system has the same size";
  EXPECT_NE(otherTotal, 0u);
}

TEST_F(FileHelpersFixture, TheLibrarysResourceBundleIsLookedUpOnce) {
  std::string res = home + "/resources";
  std::filesystem::create_directories(res);
  NSBundle::mainBundle()->setResourcePathForTesting(res);
  EXPECT_EQ(NSBundleX::zjBundle(), nullptr);
  std::filesystem::create_directories(res + "/ZJResources.bundle");
  // The folder exists by now, but the null from the first look-up is still the answer until the
  // shared objects are reset.
  EXPECT_EQ(NSBundleX::zjBundle(), nullptr) << "a failed look-up is remembered";
  env.resetSharedObjects();  // a new process
  NSBundle::mainBundle()->setResourcePathForTesting(res);
  auto bundle = NSBundleX::zjBundle();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->bundlePath(), res + "/ZJResources.bundle");
  EXPECT_EQ(NSBundleX::zjBundle(), bundle);
}
