/*
 * Checks that pictures survive encoding, decoding, lookup by name and drawing, and that damaged
 * files are refused. Small pictures are made in memory and encoded to strings, then decoded
 * directly or written to a resources folder and read back. The PNG helpers walk, insert, remove
 * and re-checksum chunks, so a test can break one thing while the rest stays well formed. Fixture
 * tests work through the shared main bundle and main screen, so folder and scale must be set
 * before a lookup by name. Decoding has an eager and a deferred form, and several tests hold the
 * two against each other.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/ImageIO.h"
#include "platform/ui/UIKit.h"
#include "tests/platform/ImageTestPixels.h"

using RGBA = CGImage::RGBA8;
using imagetest::near;

namespace {
// With the half-transparent top row unless asked otherwise.
CGImageRef halves(std::size_t w, std::size_t h, bool withAlpha = true) { return imagetest::halves(w, h, withAlpha); }

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// ---- PNG chunks: [length][type][data][checksum], from byte 8 on.
std::uint32_t be32At(const std::string& f, std::size_t at) {
  // The casts to unsigned come before widening: where char is signed, a byte such as 0x80 would
  // otherwise spread ones over the higher bytes. The bytes 00 00 00 0D give 13. The caller must
  // leave four readable bytes from the offset on.
  return (std::uint32_t{static_cast<std::uint8_t>(f[at])} << 24) | (std::uint32_t{static_cast<std::uint8_t>(f[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(f[at + 2])} << 8) | static_cast<std::uint8_t>(f[at + 3]);
}

// The inverse of be32At: 13 becomes 00 00 00 0D. The braces build a string of exactly four
// characters, so zero bytes are kept instead of ending the text.
std::string be32Text(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Where the first chunk of that type starts.
std::size_t chunkAt(const std::string& f, const std::string& type) {
  // A chunk takes 12 bytes besides its data: length, type and checksum, four each. The header
  // chunk at 8 holds 13 bytes of data, so the next one starts at 8 + 12 + 13 = 33. The bound keeps
  // the length and type reads inside the string.
  for (std::size_t at = 8; at + 12 <= f.size(); at += 12 + be32At(f, at))
    if (f.compare(at + 4, 4, type) == 0) return at;
  // A function that returns a value cannot use the fatal assertions, so the failure is recorded
  // and the first chunk's offset returned, which lets the caller carry on to the end of its test.
  ADD_FAILURE() << "no " << type << " chunk";
  return 8;
}

std::string chunk(const std::string& type, const std::string& data) {
  // The checksum covers type and data but not the length field, hence the joined body.
  const std::string body = type + data;
  return be32Text(static_cast<std::uint32_t>(data.size())) + body +
         be32Text(static_cast<std::uint32_t>(crc32(0, bytes(body), static_cast<uInt>(body.size()))));
}

// The first chunk of the type given its right checksum again.
void fixChecksum(std::string& f, const std::string& type) {
  // Trusts the length field, so that must still be right when this is called. For the header
  // chunk, at is 8 and length 13: the checksum is taken over bytes 12 to 28 and written to 29 to
  // 32. Four bytes replace four, so later offsets stay valid.
  const std::size_t at = chunkAt(f, type), length = be32At(f, at);
  f.replace(at + 8 + length, 4, be32Text(static_cast<std::uint32_t>(crc32(0, bytes(f) + at + 4, static_cast<uInt>(length + 4)))));
}

// Returns a copy with the new chunk, correctly checksummed, directly behind the first chunk of
// type after. Behind the header chunk, that is offset 33.
std::string withChunk(const std::string& f, const std::string& after, const std::string& type, const std::string& data) {
  const std::size_t at = chunkAt(f, after), end = at + 12 + be32At(f, at);
  return f.substr(0, end) + chunk(type, data) + f.substr(end);
}

// Takes out the first chunk of the type, whole, so the neighbours' checksums stay right. A later
// chunk of the same type would remain.
std::string withoutChunk(const std::string& f, const std::string& type) {
  const std::size_t at = chunkAt(f, type);
  return f.substr(0, at) + f.substr(at + 12 + be32At(f, at));
}

// Gives a test an empty place for artwork and makes the main bundle look there, so names resolve
// to just the files the test writes.
struct ResourcesFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  // Must stay below env: members are initialised in the order of declaration, and this one asks
  // env for its folder.
  std::string res = env.homeFolder() + "/resources";
  void SetUp() override {
    std::filesystem::create_directories(res);
    NSBundle::mainBundle()->setResourcePathForTesting(res);
  }
  // Binary mode keeps line-end bytes in picture data as they are. The temporary stream closes at
  // the end of the statement, so the file is complete before the next line looks it up.
  void write(const std::string& name, const std::string& data) { std::ofstream(res + "/" + name, std::ios::binary) << data; }
};
}  // namespace

TEST(ImageFiles, PNGKeepsEveryPixelAndJPEGKeepsColoursAndOrientation) {
  auto image = halves(8, 4);
  auto png = platform::image::encodePNG(*image);
  ASSERT_TRUE(png);
  auto back = platform::image::decode(bytes(*png), png->size());
  ASSERT_TRUE(back.image);
  // PNG is lossless, so the bytes must match exactly, the half-transparent row included. The JPEG
  // checks further down need a tolerance.
  EXPECT_EQ(back.image->premultipliedBytes(), image->premultipliedBytes());
  EXPECT_FALSE(back.image->isOpaque());
  auto opaquePng = platform::image::encodePNG(*halves(8, 4, false));
  EXPECT_TRUE(platform::image::decode(bytes(*opaquePng), opaquePng->size()).image->isOpaque());

  auto jpeg = platform::image::encodeJPEG(*halves(16, 8, false), 0.95, 6);
  ASSERT_TRUE(jpeg);
  auto decoded = platform::image::decode(bytes(*jpeg), jpeg->size());
  ASSERT_TRUE(decoded.image);
  EXPECT_EQ(decoded.exifOrientation, 6);
  // The orientation is reported but not applied to the pixels: red is still on the left. The
  // samples lie well away from the colour edge at x = 8, where JPEG compression may blend the
  // halves.
  EXPECT_TRUE(near(decoded.image->pixelAt(1, 1), {255, 0, 0, 255}, 8));
  EXPECT_TRUE(near(decoded.image->pixelAt(14, 6), {0, 0, 255, 255}, 8));

  // As an image: the orientation entry turns it; its representations give the same files back.
  auto turned = UIImage::imageWithData(NSData(*jpeg));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->imageOrientation(), UIImageOrientationRight);
  // The stored 16 × 8 pixels are shown turned by a quarter, so width and height change places.
  EXPECT_EQ(turned->size(), CGSizeMake(8, 16));
  auto again = UIImageJPEGRepresentation(*turned, 0.9);
  EXPECT_EQ(platform::image::readHeader(again->bytes().data(), again->length())->exifOrientation, 6);
  EXPECT_EQ(UIImagePNGRepresentation(*UIImage::imageWithSize({3, 3})), nullptr) << "an empty image has no file";
}

TEST(ImageFiles, CutOrDamagedFilesGiveNoImage) {
  const std::string png = *platform::image::encodePNG(*halves(24, 16));
  const std::string jpeg = *platform::image::encodeJPEG(*halves(24, 16, false), 0.9);
  struct Whole {
    const char* name;
    std::string file;
  } wholes[] = {{"png", png}, {"jpeg", jpeg}};
  for (const auto& w : wholes) {
    SCOPED_TRACE(w.name);
    // The whole file must decode first, or the failures below would say nothing about the cut.
    ASSERT_TRUE(platform::image::decode(bytes(w.file), w.file.size()).image);
    // Every cut short of the whole file fails cleanly, also through the image and source paths.
    for (std::size_t cut = 0; cut < w.file.size(); cut += (cut < 64 ? 1 : 7)) {
      // Lengths 0 to 64 are tried one by one, which covers the empty file and cuts inside the
      // signature and first headers; after that steps of 7 (71, 78 and so on) keep the loop short.
      const std::string part = w.file.substr(0, cut);
      EXPECT_FALSE(platform::image::decode(bytes(part), part.size()).image) << "cut at " << cut;
      EXPECT_FALSE(platform::image::decodeDeferred(part).image) << "cut at " << cut;
      EXPECT_FALSE(UIImage::imageWithData(NSData(part))) << "cut at " << cut;
      EXPECT_FALSE(CGImageSource::createWithData(part)->createImageAtIndex(0)) << "cut at " << cut;
    }
  }
  // Damage: flipped bytes in the middle, a broken checksum, garbage, a picture claiming to be huge.
  std::string flipped = png;
  for (std::size_t i = 40; i < 60; ++i) flipped[i] = static_cast<char>(~flipped[i]);
  std::string badCrc = png;
  badCrc[29] = static_cast<char>(badCrc[29] ^ 0x55);  // the header chunk's checksum
  std::string huge = png;
  for (int i : {16, 17, 20, 21}) huge[static_cast<std::size_t>(i)] = '\x7f';  // 2 billion pixels a side
  // Keeps the length and the first 200 bytes and fills the rest with a byte other than 0xFF, so no
  // further JPEG marker follows. The file must be longer than 200 bytes, or the unsigned
  // subtraction would wrap.
  std::string jpegNoise = jpeg.substr(0, 200) + std::string(jpeg.size() - 200, '\x5a');
  // Chunks that libpng refuses, with right checksums: a critical chunk it does not know, a
  // paletted picture without its palette, no picture data.
  const std::string unknownCritical = withChunk(png, "IHDR", "QXYZ", "data");
  std::string paletted = png;
  // Byte 25 is the colour type: the header's data starts at 16 with four bytes of width, four of
  // height and one of bit depth. Type 3 means paletted. The checksum is then renewed, so that the
  // absent palette is what gets the file refused.
  paletted[25] = 3;
  fixChecksum(paletted, "IHDR");
  const std::string noData = withoutChunk(png, "IDAT");
  for (const std::string& bad : {flipped, badCrc, huge, jpegNoise, unknownCritical, paletted, noData,
                                 std::string("GIF89a...."), std::string()}) {
    EXPECT_FALSE(platform::image::decode(bytes(bad), bad.size()).image);
    EXPECT_FALSE(platform::image::decodeDeferred(bad).image) << "refused before its pixels are decoded";
    EXPECT_FALSE(UIImage::imageWithData(NSData(bad)));
  }
  // A chunk libpng does not need, with a wrong checksum, is skipped by both.
  std::string badAncillary = withChunk(png, "IHDR", "tEXt", "Comment\0x");
  // The new chunk starts at 33 and its data at 41. The literal is converted up to its NUL, so the
  // data is the seven bytes of "Comment" and the checksum lies at 48 to 51; index 50 falls inside
  // it.
  badAncillary[33 + 8 + 9] ^= 0x55;
  EXPECT_TRUE(platform::image::decode(bytes(badAncillary), badAncillary.size()).image);
  EXPECT_TRUE(platform::image::decodeDeferred(badAncillary).image);
  EXPECT_FALSE(platform::image::readHeader(bytes(huge), huge.size())) << "no properties for a picture above the limit";
  EXPECT_EQ(CGImageSource::createWithData("not an image")->count(), 0u);
}

TEST(ImageFiles, SourcesGiveSizesOrientationAndUprightThumbnails) {
  // Stored 40 × 20 (red left, blue right), to be shown turned clockwise.
  const std::string jpeg = *platform::image::encodeJPEG(*halves(40, 20, false), 0.95, 6);
  auto source = CGImageSource::createWithData(jpeg);
  EXPECT_EQ(source->type(), kUTTypeJPEG);
  ASSERT_EQ(source->count(), 1u);
  auto props = source->copyPropertiesAtIndex(0);
  ASSERT_TRUE(props);
  // The properties give the size as stored. A caller who wants the shown size has to apply the
  // orientation itself.
  EXPECT_EQ(platform::integerValue(props->objectForKey(kCGImagePropertyPixelWidth)), 40);
  EXPECT_EQ(platform::integerValue(props->objectForKey(kCGImagePropertyPixelHeight)), 20);
  EXPECT_EQ(platform::integerValue(props->objectForKey(kCGImagePropertyOrientation)), 6);
  EXPECT_EQ(source->copyPropertiesAtIndex(1), nullptr);

  CGImageSource::ThumbnailOptions options;
  options.createThumbnailFromImageAlways = true;
  options.createThumbnailWithTransform = true;
  // The limit applies to the longer side: 40 × 20 shrinks to 10 × 5, and the turn makes that 5 ×
  // 10. Turning clockwise brings the left edge to the top, so red ends up above blue.
  options.thumbnailMaxPixelSize = 10;
  auto thumb = source->createThumbnailAtIndex(0, options);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width(), 5u);
  EXPECT_EQ(thumb->height(), 10u);
  EXPECT_TRUE(near(thumb->pixelAt(2, 1), {255, 0, 0, 255}, 10)) << "red on top once upright";
  EXPECT_TRUE(near(thumb->pixelAt(2, 8), {0, 0, 255, 255}, 10));

  options.createThumbnailWithTransform = false;
  // Zero stands for no limit, so the thumbnail keeps the stored width.
  options.thumbnailMaxPixelSize = 0;
  auto full = source->createThumbnailAtIndex(0, options);
  EXPECT_EQ(full->width(), 40u) << "no limit, no turn";
}

TEST_F(ResourcesFixture, DestinationsWriteFilesThatReadBack) {
  auto dest = CGImageDestination::createWithURL(res + "/out.jpg", kUTTypeJPEG, 1);
  ASSERT_TRUE(dest);
  dest->addImage(halves(6, 6, false));
  ASSERT_TRUE(dest->finalize());
  auto image = UIImage::imageWithContentsOfFile(res + "/out.jpg");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), CGSizeMake(6, 6));
  // A type that cannot be written is refused at creation, whereas a folder that does not exist
  // shows up only when finalize returns false.
  EXPECT_EQ(CGImageDestination::createWithURL(res + "/x.gif", "com.compuserve.gif", 1), nullptr);
  auto nowhere = CGImageDestination::createWithURL(res + "/missing/folder/x.png", kUTTypePNG, 1);
  nowhere->addImage(halves(2, 2));
  EXPECT_FALSE(nowhere->finalize());
  EXPECT_FALSE(CGImageDestination::createWithURL(res + "/empty.png", kUTTypePNG, 1)->finalize()) << "no image added";
}

TEST_F(ResourcesFixture, NamedArtworkPrefersTheScreensScaleAndFallsBackToItsListedSize) {
  write("icon@2x.png", *platform::image::encodePNG(*halves(8, 6)));
  // Both variants measure 4 × 3 points, 8 × 6 pixels at scale 2 and 4 × 3 at scale 1, so the size
  // cannot tell which was chosen. The scale check does.
  write("icon.png", *platform::image::encodePNG(*halves(4, 3)));
  write("photo.jpg", *platform::image::encodeJPEG(*halves(4, 4, false), 0.9));
  write("broken.png", "\x89PNG\r\n\x1a\n broken");
  write("ArtworkSizes.strings", "\"dial_base\" = \"{320, 320}\";\n\"odd\" = \"not a size\";\n");
  UIScreen::mainScreen()->setScale(2);

  auto icon = UIImage::imageNamed("icon");
  ASSERT_TRUE(icon && icon->CGImage());
  EXPECT_EQ(icon->scale(), 2);
  EXPECT_EQ(icon->size(), CGSizeMake(4, 3));
  EXPECT_EQ(icon->name(), "icon");
  EXPECT_TRUE(icon->isEqual(UIImage::imageNamed("icon").get()));
  // Found without its extension. There is no @2x variant, so its 4 × 4 pixels count as 4 × 4
  // points even on a scale 2 screen.
  EXPECT_EQ(UIImage::imageNamed("photo")->size(), CGSizeMake(4, 4));
  EXPECT_EQ(UIImage::imageNamed("photo.jpg")->size(), CGSizeMake(4, 4));
  EXPECT_EQ(UIImage::imageNamed("icon.png")->scale(), 2);

  auto missing = UIImage::imageNamed("dial_base");
  // Artwork that is absent still gives an image, with a name and the listed size but no pixels.
  // Callers must check CGImage(), not just the pointer.
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->CGImage(), nullptr);
  EXPECT_EQ(missing->size(), CGSizeMake(320, 320));
  EXPECT_EQ(missing->name(), "dial_base");
  EXPECT_EQ(UIImage::imageNamed("odd")->size(), CGSizeZero);
  EXPECT_EQ(UIImage::imageNamed("unlisted")->size(), CGSizeZero);
  EXPECT_EQ(UIImage::imageNamed("broken"), nullptr) << "artwork that is there but cannot be read";
  EXPECT_EQ(UIImage::imageNamed(""), nullptr);
  // The path would lead back to the icon written above, so the missing pixels show that the name
  // was refused, not that no file was there.
  EXPECT_EQ(UIImage::imageNamed("../resources/icon")->CGImage(), nullptr) << "nothing outside the resources";
}

TEST(ImageFiles, DeferredDecodingGivesWhatDecodingGivesOnceThePixelsAreAskedFor) {
  platform::testkit::TestEnvironment env;
  struct File {
    std::string name;
    std::string bytes;
  };
  std::vector<File> files = {{"straight alpha", *platform::image::encodePNG(*halves(9, 5))},
                             {"opaque", *platform::image::encodePNG(*halves(9, 5, false))},
                             {"turned JPEG", *platform::image::encodeJPEG(*halves(16, 8, false), 0.9, 6)}};
  // And the package's own pictures, in their form (paletted, with a transparency chunk; edges
  // half transparent): its eight smallest, which keeps the test quick.
  std::vector<std::pair<std::size_t, File>> artwork;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(NSBundle::mainBundle()->resourcePath()))
    if (entry.path().extension() == ".png") {
      // This local hides the helper function bytes, which is why the next line casts by hand.
      auto bytes = *platform::image::readFile(entry.path());
      const auto header = platform::image::readHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ASSERT_TRUE(header) << entry.path();
      artwork.push_back({header->width * header->height, {entry.path().filename(), std::move(bytes)}});
    }
  // Directory order is unspecified. Sorting by pixel count and then by name picks the same eight
  // pictures on each run.
  std::sort(artwork.begin(), artwork.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second.name) < std::tie(b.first, b.second.name);
  });
  ASSERT_GE(artwork.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) files.push_back(artwork[i].second);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const auto eager = platform::image::decode(bytes(f.bytes), f.bytes.size());
    const auto deferred = platform::image::decodeDeferred(f.bytes);
    ASSERT_TRUE(eager.image && deferred.image);
    // The order matters: hasPixels must be asked before premultipliedBytes, which triggers the
    // decoding. Size, opacity and orientation are compared in between, while the image has been
    // asked for no pixels.
    EXPECT_FALSE(deferred.image->hasPixels());
    EXPECT_EQ(deferred.image->width(), eager.image->width());
    EXPECT_EQ(deferred.image->height(), eager.image->height());
    EXPECT_EQ(deferred.image->isOpaque(), eager.image->isOpaque());
    EXPECT_EQ(deferred.exifOrientation, eager.exifOrientation);
    EXPECT_EQ(deferred.image->premultipliedBytes(), eager.image->premultipliedBytes());
    EXPECT_TRUE(deferred.image->hasPixels());
  }
}

TEST(ImageFiles, AStreamBrokenWithinRightChecksumsDrawsTransparentOnceDecoded) {
  std::string png = *platform::image::encodePNG(*halves(24, 16));
  const std::size_t data = chunkAt(png, "IDAT") + 8;
  // Skips the two-byte zlib header and inverts the next ten bytes of compressed data. With the
  // checksum renewed, the damage comes to light only when the stream is inflated.
  for (std::size_t i = data + 2; i < data + 12; ++i) png[i] = static_cast<char>(~png[i]);
  fixChecksum(png, "IDAT");
  EXPECT_FALSE(platform::image::decode(bytes(png), png.size()).image);
  auto image = platform::image::decodeDeferred(png).image;
  ASSERT_TRUE(image) << "nothing in its header or chunks shows it";
  EXPECT_EQ(image->width(), 24u);
  auto ctx = CGContext::createBitmap(24, 16);
  ctx->setFillColor(0, 1, 0, 1);
  ctx->fillRect(CGRectMake(0, 0, 24, 16));
  ctx->drawImage(CGRectMake(0, 0, 24, 16), image);
  EXPECT_EQ(ctx->createImage()->pixelAt(3, 3), (RGBA{0, 255, 0, 255})) << "nothing drawn over the green";
  // In the sound picture this pixel is opaque blue, so zeros here mean that the failed decoding
  // left transparent pixels.
  EXPECT_EQ(image->pixelAt(20, 10), (RGBA{0, 0, 0, 0}));
}

TEST_F(ResourcesFixture, NamedImagesAreKeptWhileHeldForgottenOnAMemoryWarningAndDecodedWhenFirstDrawn) {
  write("icon@2x.png", *platform::image::encodePNG(*halves(8, 6)));
  write("icon.png", *platform::image::encodePNG(*halves(4, 3)));
  UIScreen::mainScreen()->setScale(2);

  auto icon = UIImage::imageNamed("icon");
  ASSERT_TRUE(icon && icon->CGImage());
  EXPECT_EQ(icon->size(), CGSizeMake(4, 3)) << "from the file's header";
  EXPECT_FALSE(icon->CGImage()->hasPixels()) << "nothing has drawn it yet";
  EXPECT_EQ(UIImage::imageNamed("icon"), icon) << "the same image while it is held";

  // 4 × 3 points at scale 2 make an 8 × 6 bitmap, one pixel for each in the file, so the result
  // can be compared byte for byte. The context is not opaque, to keep the half-transparent row.
  UIGraphicsBeginImageContextWithOptions({4, 3}, false, 2);
  icon->drawInRect(CGRectMake(0, 0, 4, 3));
  auto drawn = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_TRUE(icon->CGImage()->hasPixels());
  EXPECT_EQ(drawn->CGImage()->premultipliedBytes(), halves(8, 6)->premultipliedBytes());

  // Held only by those who use it.
  std::weak_ptr<UIImage> gone = icon;
  // This was the last owner. The lookup must hold no owning reference of its own, or the weak
  // pointer would not expire.
  icon.reset();
  EXPECT_TRUE(gone.expired());
  auto again = UIImage::imageNamed("icon");
  EXPECT_FALSE(again->CGImage()->hasPixels()) << "read anew";

  // A memory warning forgets every named image; those held stay as they are.
  UIApplication::sharedApplication()->simulateMemoryWarning();
  // The earlier image is still held by again, so without the warning this lookup would return that
  // same object.
  auto afterWarning = UIImage::imageNamed("icon");
  EXPECT_NE(afterWarning, again);
  EXPECT_EQ(again->size(), CGSizeMake(4, 3));

  // Another screen scale names another variant.
  UIScreen::mainScreen()->setScale(1);
  EXPECT_EQ(UIImage::imageNamed("icon")->scale(), 1);
  EXPECT_EQ(afterWarning->scale(), 2);
}

TEST_F(ResourcesFixture, ThreadsNamingOneImageAndAskingForItsPixelsGetOneImageDecodedOnce) {
  write("shared@2x.png", *platform::image::encodePNG(*halves(64, 32)));
  UIScreen::mainScreen()->setScale(2);
  const CGImageRef expected = halves(64, 32);
  // Half the threads ask for the engine's words, as drawing does first, the other half for the
  // bytes, as a pixel read or a file does. (Drawing itself is left out: the drawing engine's own
  // pools of freed objects synchronise in ways the race detector cannot see.)
  constexpr int kThreads = 8;
  // Sized before the threads start, so each thread writes its own element and nothing is
  // reallocated. The results are int because vector<bool> packs several into one byte, which the
  // threads would then race on.
  std::vector<std::shared_ptr<UIImage>> named(kThreads);
  std::vector<int> same(kThreads, 0);  // one word a thread
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      named[i] = UIImage::imageNamed("shared");
      // Leaves this thread's result at 0, so the failure is reported after the joins.
      if (!named[i] || !named[i]->CGImage()) return;
      const CGImage& pixels = *named[i]->CGImage();
      if (i % 2 == 0) {
        same[i] = std::equal(pixels.enginePixels(), pixels.enginePixels() + 64 * 32, expected->enginePixels());
      } else {
        same[i] = pixels.premultipliedBytes() == expected->premultipliedBytes();
      }
    });
  // Joining makes the threads' writes visible here; the vectors must not be read earlier.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(named[i], named[0]) << "thread " << i;
    EXPECT_TRUE(same[i]) << "thread " << i;
  }
}
