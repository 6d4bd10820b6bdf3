// The interface library's views. One refresh of a full-screen filter view at scale 2 (render the
// screen behind it, blur and tint it, show the result), beside writing the same screen's pixels to
// PNG with libpng (the yardstick of drawing work) and beside the blur alone on the same snapshot:
// the difference of the last two is what the capture costs. The refresh has two figures
// (DrawingFigures.h): the first after a start, in a fresh process of this program, and the steady
// one after warm-up refreshes, beside the PNG write.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UIImage+X.h"
#include "interface/ZJFilterView.h"
#include "interface/ZJWaterflowView.h"
#include "platform/home/SharedObject.h"
#include "bench/DrawingFigures.h"
#include "bench/RatioReporter.h"
#include "bench/SelfRun.h"
#include "platform/core/Clock.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/UIKit.h"

namespace {

// A full screen at scale 2: a black half and a white half, with labelled rows over them, and a
// filter view over everything.
struct Screen {
  std::shared_ptr<UIView> root;
  std::shared_ptr<ZJFilterView> filter;
  std::shared_ptr<platform::MockClock> clock = std::make_shared<platform::MockClock>();

  Screen() {
    platform::Clock::install(clock);
    UIScreen::mainScreen()->setScale(2);
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    root = std::make_shared<UIView>(bounds);
    root->setBackgroundColor(UIColor::whiteColor());
    auto half = std::make_shared<UIView>(CGRectMake(0, 0, bounds.size.width / 2, bounds.size.height));
    half->setBackgroundColor(UIColor::blackColor());
    root->addSubview(half);
    for (int row = 0; row < 12; ++row) {
      auto band = std::make_shared<UIView>(CGRectMake(16, 20 + 52.0 * row, bounds.size.width - 32, 44));
      band->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.2, 0.5, 0.9, 0.6));
      band->layer()->setCornerRadius(8);
      root->addSubview(band);
    }
    filter = std::make_shared<ZJFilterView>(bounds);
    root->addSubview(filter);
  }
  ~Screen() {
    platform::runTestResetHooks();  // the screen goes back to its default scale
    platform::Clock::install(nullptr);
  }
};

// One refresh, past the refresh interval so that it runs; false when it was skipped.
bool refresh(Screen& screen) {
  screen.clock->advance(1);
  return screen.filter->refresh() == 0;
}

bench::FirstDraws firstRefreshes;

// A part run in a fresh process: the screen made, then its first refresh measured.
int firstRefresh(const std::vector<std::string>&) {
  Screen screen;
  return bench::printFreshCost([&] { return refresh(screen); });
}

void BM_FilterViewRefresh_First(benchmark::State& state) {
  bench::measureFirstDraws(state, "first-filter-refresh", firstRefreshes);
}
BENCHMARK(BM_FilterViewRefresh_First)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Refreshes before the timed ones: the first touches the buffers of its steps for the first time;
// the second still touches one screen-size buffer for the first time (the allocator hands large
// blocks out of fresh memory until it has got one of them back).
constexpr int kWarmUpRefreshes = 2;

void BM_FilterViewRefresh_Wrapper(benchmark::State& state) {
  Screen screen;
  bool refreshed = true;
  for (int i = 0; i < kWarmUpRefreshes; ++i) refreshed = refresh(screen) && refreshed;
  for (auto _ : state) {
    if (!refreshed || !refresh(screen)) {
      state.SkipWithError("the refresh was skipped");
      break;
    }
  }
}
BENCHMARK(BM_FilterViewRefresh_Wrapper)->Unit(benchmark::kMillisecond);

void appendPng(png_structp png, png_bytep bytes, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), length);
}

// The pixels as a PNG file in memory, with libpng's own settings; false when libpng fails.
bool writePng(const CGImage& image, std::string& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::uint8_t* row = image.premultipliedBytes().data();
  for (std::size_t y = 0; y < image.height(); ++y, row += image.bytesPerRow()) {
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The yardstick: the same screen's pixels (what the refresh renders) written to PNG.
void BM_FilterViewRefresh_Bare(benchmark::State& state) {
  Screen screen;
  auto snapshot = screen.filter->captureImageFromTargetView(screen.root);
  if (!snapshot || !snapshot->CGImage()) {
    state.SkipWithError("no snapshot");
    return;
  }
  std::string file;
  writePng(*snapshot->CGImage(), file);  // the steady write too: its buffers used once before
  for (auto _ : state) {
    if (!writePng(*snapshot->CGImage(), file)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["png_KiB"] = static_cast<double>(file.size()) / 1024;
}
BENCHMARK(BM_FilterViewRefresh_Bare)->Unit(benchmark::kMillisecond);

void BM_FilterBlurOnly(benchmark::State& state) {
  Screen screen;
  auto snapshot = screen.filter->captureImageFromTargetView(screen.root);
  auto blur = ZJFilterView::extraLightBlur();
  for (auto _ : state) benchmark::DoNotOptimize(blur(snapshot));
}
BENCHMARK(BM_FilterBlurOnly)->Unit(benchmark::kMillisecond);

// A waterfall of 10,000 cells of varied heights in two columns, scrolled from the top to the end
// a screen at a time, each step laid out as the platform would (cells placed, pooled, dequeued).
class WaterfallCells : public ZJWaterflowViewDataSource {
 public:
  std::int64_t waterflowViewNumberOfCells(ZJWaterflowView&) override { return 10000; }
  CGSize waterflowViewReferentSizeForCellAtIndex(ZJWaterflowView&, std::int64_t index) override {
    return CGSizeMake(100, 60 + static_cast<double>((index * 37) % 90));
  }
  std::shared_ptr<ZJWaterflowViewCell> waterflowViewCellAtIndex(ZJWaterflowView& view, std::int64_t) override {
    if (auto cell = view.dequeueReusableCellWithReuseIdentifier("cell")) return cell;
    return std::make_shared<ZJWaterflowViewCell>("cell");
  }
};

void BM_WaterfallScrollTopToBottom(benchmark::State& state) {
  auto cells = std::make_shared<WaterfallCells>();
  auto view = std::make_shared<ZJWaterflowView>(CGRectMake(0, 0, 320, 480));
  view->setDataSource(cells);
  view->reloadData();
  std::int64_t screens = 0;
  for (auto _ : state) {
    const double end = view->contentSize().height - 480;
    for (double y = 0; y <= end; y += 480) {
      view->setContentOffset(CGPointMake(0, y));
      view->layoutIfNeeded();
      ++screens;
    }
    view->setContentOffset(CGPointMake(0, 0));
    view->layoutIfNeeded();
  }
  state.counters["screens"] = benchmark::Counter(static_cast<double>(screens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WaterfallScrollTopToBottom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (auto status = bench::runPartIfAsked(argc, argv, {{"first-filter-refresh", firstRefresh}})) return *status;
  if (!bench::temporaryFolderUsable()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The drawing work's goal: a steady refresh costs at most half of writing its pixels to PNG.
  bench::printDrawingHeading();
  bench::printFirstAndSteady(reporter, "filter refresh", firstRefreshes, "BM_FilterViewRefresh_Wrapper",
                             "BM_FilterViewRefresh_Bare", 0.5);
  bench::printDrawingNote();
  reporter.PrintFailures();
  benchmark::Shutdown();
  return reporter.allRan() ? 0 : 1;
}
