// The interface library's views. One refresh of a full-screen filter view at scale 2 (render the screen behind it, blur and tint
// it, show the result), beside the blur alone on the same snapshot: their difference is what the
// capture costs.
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/UIImage+X.h"
#include "interface/ZJFilterView.h"
#include "interface/ZJWaterflowView.h"
#include "platform/home/SharedObject.h"
#include "platform/core/Clock.h"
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

void BM_FilterViewRefresh(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    // Past the refresh interval, so that every refresh runs.
    screen.clock->advance(1);
    benchmark::DoNotOptimize(screen.filter->refresh());
  }
}
BENCHMARK(BM_FilterViewRefresh)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
