#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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

struct ResourcesFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::string res = env.homeFolder() + "/resources";
  void SetUp() override {
    std::filesystem::create_directories(res);
    NSBundle::mainBundle()->setResourcePathForTesting(res);
  }
  void write(const std::string& name, const std::string& data) { std::ofstream(res + "/" + name, std::ios::binary) << data; }
};
}  // namespace

TEST(ImageFiles, PNGKeepsEveryPixelAndJPEGKeepsColoursAndOrientation) {
  auto image = halves(8, 4);
  auto png = platform::image::encodePNG(*image);
  ASSERT_TRUE(png);
  auto back = platform::image::decode(bytes(*png), png->size());
  ASSERT_TRUE(back.image);
  EXPECT_EQ(back.image->premultipliedBytes(), image->premultipliedBytes());
  EXPECT_FALSE(back.image->isOpaque());
  auto opaquePng = platform::image::encodePNG(*halves(8, 4, false));
  EXPECT_TRUE(platform::image::decode(bytes(*opaquePng), opaquePng->size()).image->isOpaque());

  auto jpeg = platform::image::encodeJPEG(*halves(16, 8, false), 0.95, 6);
  ASSERT_TRUE(jpeg);
  auto decoded = platform::image::decode(bytes(*jpeg), jpeg->size());
  ASSERT_TRUE(decoded.image);
  EXPECT_EQ(decoded.exifOrientation, 6);
  EXPECT_TRUE(near(decoded.image->pixelAt(1, 1), {255, 0, 0, 255}, 8));
  EXPECT_TRUE(near(decoded.image->pixelAt(14, 6), {0, 0, 255, 255}, 8));

  // As an image: the orientation entry turns it; its representations give the same files back.
  auto turned = UIImage::imageWithData(NSData(*jpeg));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->imageOrientation(), UIImageOrientationRight);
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
    ASSERT_TRUE(platform::image::decode(bytes(w.file), w.file.size()).image);
    // Every cut short of the whole file fails cleanly, also through the image and source paths.
    for (std::size_t cut = 0; cut < w.file.size(); cut += (cut < 64 ? 1 : 7)) {
      const std::string part = w.file.substr(0, cut);
      EXPECT_FALSE(platform::image::decode(bytes(part), part.size()).image) << "cut at " << cut;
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
  std::string jpegNoise = jpeg.substr(0, 200) + std::string(jpeg.size() - 200, '\x5a');
  for (const std::string& bad : {flipped, badCrc, huge, jpegNoise, std::string("GIF89a...."), std::string()}) {
    EXPECT_FALSE(platform::image::decode(bytes(bad), bad.size()).image);
    EXPECT_FALSE(UIImage::imageWithData(NSData(bad)));
  }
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
  EXPECT_EQ(platform::integerValue(props->objectForKey(kCGImagePropertyPixelWidth)), 40);
  EXPECT_EQ(platform::integerValue(props->objectForKey(kCGImagePropertyPixelHeight)), 20);
  EXPECT_EQ(platform::integerValue(props->objectForKey(kCGImagePropertyOrientation)), 6);
  EXPECT_EQ(source->copyPropertiesAtIndex(1), nullptr);

  CGImageSource::ThumbnailOptions options;
  options.createThumbnailFromImageAlways = true;
  options.createThumbnailWithTransform = true;
  options.thumbnailMaxPixelSize = 10;
  auto thumb = source->createThumbnailAtIndex(0, options);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width(), 5u);
  EXPECT_EQ(thumb->height(), 10u);
  EXPECT_TRUE(near(thumb->pixelAt(2, 1), {255, 0, 0, 255}, 10)) << "red on top once upright";
  EXPECT_TRUE(near(thumb->pixelAt(2, 8), {0, 0, 255, 255}, 10));

  options.createThumbnailWithTransform = false;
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
  EXPECT_EQ(CGImageDestination::createWithURL(res + "/x.gif", "com.compuserve.gif", 1), nullptr);
  auto nowhere = CGImageDestination::createWithURL(res + "/missing/folder/x.png", kUTTypePNG, 1);
  nowhere->addImage(halves(2, 2));
  EXPECT_FALSE(nowhere->finalize());
  EXPECT_FALSE(CGImageDestination::createWithURL(res + "/empty.png", kUTTypePNG, 1)->finalize()) << "no image added";
}

TEST_F(ResourcesFixture, NamedArtworkPrefersTheScreensScaleAndFallsBackToItsListedSize) {
  write("icon@2x.png", *platform::image::encodePNG(*halves(8, 6)));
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
  EXPECT_EQ(UIImage::imageNamed("photo")->size(), CGSizeMake(4, 4));
  EXPECT_EQ(UIImage::imageNamed("photo.jpg")->size(), CGSizeMake(4, 4));
  EXPECT_EQ(UIImage::imageNamed("icon.png")->scale(), 2);

  auto missing = UIImage::imageNamed("dial_base");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->CGImage(), nullptr);
  EXPECT_EQ(missing->size(), CGSizeMake(320, 320));
  EXPECT_EQ(missing->name(), "dial_base");
  EXPECT_EQ(UIImage::imageNamed("odd")->size(), CGSizeZero);
  EXPECT_EQ(UIImage::imageNamed("unlisted")->size(), CGSizeZero);
  EXPECT_EQ(UIImage::imageNamed("broken"), nullptr) << "artwork that is there but cannot be read";
  EXPECT_EQ(UIImage::imageNamed(""), nullptr);
  EXPECT_EQ(UIImage::imageNamed("../resources/icon")->CGImage(), nullptr) << "nothing outside the resources";
}
