// What drawing the screen costs, measured against writing the same pixels to a PNG file with bare
// libpng in the same run (build/bench/drawing_bench prints the figures at the end):
//
//   MainScreenDraw   the main screen's layer tree (after the launch, on Wi-Fi, before a
//                    speed-up) drawn into a picture at scale 2
//   StoreScreenDraw  the store purchase screen with its products loaded, the same way
//   FilterRefresh    one refresh of a full-screen filter view over the main screen at scale 2:
//                    the screen behind it drawn, blurred, saturated and tinted
//
// Each has two figures (DrawingFigures.h): BM_X_First, the first draw after a start, each run in
// a fresh process of this program that launches the application and sets the screen up before it
// draws once; and BM_X_Wrapper, the steady draw, after warm-up draws, beside its _Bare twin, which
// writes the pixels the _Wrapper made to a PNG in memory once (libpng's simplified interface, its
// default compression).
#include <benchmark/benchmark.h>
#include <png.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/DrawingFigures.h"
#include "bench/RatioReporter.h"
#include "bench/SelfRun.h"
#include "interface/ZJFilterView.h"
#include "main/AppDelegate.h"
#include "main/RootViewController.h"
#include "platform/Foundation.h"
#include "platform/core/ManualTime.h"
#include "platform/device/CLLocationManager.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "purchase/MemberPayViewController.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/ClientSettings.h"

namespace {

// The application launched against the sandbox, for the whole run.
struct Application {
  sandbox::OperatorSandbox services;
  std::unique_ptr<platform::testkit::TestEnvironment> env;
  std::shared_ptr<AppDelegate> delegate;

  Application() {
    testsupport::applyClientSettings(services);
    env = std::make_unique<platform::testkit::TestEnvironment>();
    UIScreen::mainScreen()->setScale(2);
    platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "Home", "aa:bb");
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusAuthorizedAlways);
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
    delegate = std::make_shared<AppDelegate>();
    UIApplication::sharedApplication()->setDelegate(delegate);
    if (!UIApplication::sharedApplication()->simulateLaunchWithOptions()) throw std::runtime_error("no launch");
    settle();
    wait(3.5);  // the launch overlay goes
  }

  void settle() {
    auto& engine = platform::net::CurlEngine::instance();
    for (int round = 0; round < 1000; ++round) {
      if (!env->runUntil([&] { return engine.activeCount() == 0; }, 20)) throw std::runtime_error("requests never settled");
      env->runUntilIdle();
      if (engine.activeCount() == 0) return;
    }
    throw std::runtime_error("requests never settled");
  }

  void wait(double seconds) {
    platform::moveClockTo(env->clock(), env->now() + seconds, [&] { settle(); });
  }

  static Application& shared() {
    static auto* app = new Application();  // lives for the run
    return *app;
  }
};

// The screen drawn into a picture of the screen's size at its scale.
CGImageRef drawScreen() {
  UIGraphicsBeginImageContextWithOptions(UIScreen::mainScreen()->bounds().size, true, UIScreen::mainScreen()->scale());
  CGImageRef pixels;
  if (auto ctx = UIGraphicsGetCurrentContext()) {
    UIApplication::sharedApplication()->drawScreenInContext(*ctx);
    pixels = ctx->createImage();
  }
  UIGraphicsEndImageContext();
  return pixels;
}

// The pixels as a PNG in memory, with bare libpng, compressed once into room for the largest
// file they can make.
std::size_t writePNG(const CGImage& image, std::vector<std::uint8_t>& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width());
  png.height = static_cast<png_uint_32>(image.height());
  png.format = PNG_FORMAT_RGBA;
  const std::vector<std::uint8_t> straight = image.straightBytes();
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  out.resize(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, straight.data(), 0, nullptr)) return 0;
  return size;
}

// Draws before the timed ones: the first decodes the screen's pictures and touches the drawing's
// buffers for the first time; the second still touches one screen-size buffer for the first time
// (the allocator hands large blocks out of fresh memory until it has got one of them back).
constexpr int kWarmUpDraws = 2;

void drawBenchmark(benchmark::State& state, CGImageRef* kept) {
  for (int i = 0; i < kWarmUpDraws; ++i) *kept = drawScreen();
  for (auto _ : state) {
    auto pixels = drawScreen();
    if (!pixels) {
      state.SkipWithError("nothing drawn");
      return;
    }
    benchmark::DoNotOptimize(pixels);
    *kept = pixels;
  }
}

void pngBenchmark(benchmark::State& state, const CGImageRef& pixels) {
  if (!pixels) {
    state.SkipWithError("no pixels drawn to write");
    return;
  }
  std::vector<std::uint8_t> out;
  writePNG(*pixels, out);  // the steady write too: its buffers used once before
  for (auto _ : state) {
    if (writePNG(*pixels, out) == 0) {
      state.SkipWithError("libpng failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
}

// The store purchase screen pushed over the main screen, its products shown; false when they did
// not come.
bool showStoreScreen(Application& app) {
  static std::shared_ptr<MemberPayViewController> store;
  if (store) return true;
  store = std::make_shared<MemberPayViewController>("zbqs_ios_kt_tria_007");
  app.delegate->rootVC()->navigationController()->pushViewControllerAnimated(store, false);
  // The products come from the pay core's own thread.
  const bool shown = app.env->runUntil([&] {
    auto table = store->priceTableView.lock();
    return table && !table->visibleCells().empty();
  });
  app.settle();
  return shown;
}

// A full-screen filter view over the main screen.
std::shared_ptr<ZJFilterView> addFilterView(Application& app) {
  auto screen = app.delegate->rootVC()->view();
  auto filter = std::make_shared<ZJFilterView>(screen->bounds());
  screen->addSubview(filter);
  return filter;
}

// One refresh, past the refresh interval so that it runs; false when it was skipped.
bool refreshFilter(Application& app, ZJFilterView& filter) {
  app.env->advanceClock(1);
  return filter.refresh() == 0;
}

CGImageRef mainScreenPixels, storeScreenPixels, filterPixels;
bench::FirstDraws mainScreenFirst, storeScreenFirst, filterFirst;

// The parts run in a fresh process each: the application launched and the screen set up, then
// one draw measured.
int firstMainScreenDraw(const std::vector<std::string>&) {
  Application::shared();
  return bench::printFreshCost([] { return drawScreen() != nullptr; });
}

int firstStoreScreenDraw(const std::vector<std::string>&) {
  if (!showStoreScreen(Application::shared())) return 1;
  return bench::printFreshCost([] { return drawScreen() != nullptr; });
}

int firstFilterRefresh(const std::vector<std::string>&) {
  auto& app = Application::shared();
  auto filter = addFilterView(app);
  return bench::printFreshCost([&] { return refreshFilter(app, *filter); });
}

void BM_MainScreenDraw_First(benchmark::State& state) {
  bench::measureFirstDraws(state, "first-main-screen-draw", mainScreenFirst);
}
BENCHMARK(BM_MainScreenDraw_First)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MainScreenDraw_Wrapper(benchmark::State& state) {
  Application::shared();
  drawBenchmark(state, &mainScreenPixels);
}
BENCHMARK(BM_MainScreenDraw_Wrapper)->Unit(benchmark::kMillisecond);

void BM_MainScreenDraw_Bare(benchmark::State& state) { pngBenchmark(state, mainScreenPixels); }
BENCHMARK(BM_MainScreenDraw_Bare)->Unit(benchmark::kMillisecond);

void BM_FilterRefresh_First(benchmark::State& state) {
  bench::measureFirstDraws(state, "first-filter-refresh", filterFirst);
}
BENCHMARK(BM_FilterRefresh_First)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FilterRefresh_Wrapper(benchmark::State& state) {
  auto& app = Application::shared();
  auto filter = addFilterView(app);
  bool refreshed = true;
  for (int i = 0; i < kWarmUpDraws; ++i) refreshed = refreshed && refreshFilter(app, *filter);
  for (auto _ : state) {
    if (!refreshed || !refreshFilter(app, *filter)) {
      state.SkipWithError("the refresh was skipped");
      break;
    }
  }
  auto picture = cast<UIImage>(filter->layer()->contents());
  filterPixels = refreshed && picture ? picture->CGImage() : nullptr;
  filter->removeFromSuperview();
}
BENCHMARK(BM_FilterRefresh_Wrapper)->Unit(benchmark::kMillisecond);

void BM_FilterRefresh_Bare(benchmark::State& state) { pngBenchmark(state, filterPixels); }
BENCHMARK(BM_FilterRefresh_Bare)->Unit(benchmark::kMillisecond);

void BM_StoreScreenDraw_First(benchmark::State& state) {
  bench::measureFirstDraws(state, "first-store-screen-draw", storeScreenFirst);
}
BENCHMARK(BM_StoreScreenDraw_First)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StoreScreenDraw_Wrapper(benchmark::State& state) {
  if (!showStoreScreen(Application::shared())) {
    state.SkipWithError("the store's products did not come");
    return;
  }
  drawBenchmark(state, &storeScreenPixels);
}
BENCHMARK(BM_StoreScreenDraw_Wrapper)->Unit(benchmark::kMillisecond);

void BM_StoreScreenDraw_Bare(benchmark::State& state) { pngBenchmark(state, storeScreenPixels); }
BENCHMARK(BM_StoreScreenDraw_Bare)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (auto status = bench::runPartIfAsked(argc, argv,
                                          {{"first-main-screen-draw", firstMainScreenDraw},
                                           {"first-store-screen-draw", firstStoreScreenDraw},
                                           {"first-filter-refresh", firstFilterRefresh}}))
    return *status;
  if (!bench::temporaryFolderUsable()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::printDrawingHeading();
  bench::printFirstAndSteady(reporter, "main screen draw", mainScreenFirst, "BM_MainScreenDraw_Wrapper",
                             "BM_MainScreenDraw_Bare", 0.5);
  bench::printFirstAndSteady(reporter, "filter refresh", filterFirst, "BM_FilterRefresh_Wrapper",
                             "BM_FilterRefresh_Bare", 0.5);
  bench::printFirstAndSteady(reporter, "store screen draw", storeScreenFirst, "BM_StoreScreenDraw_Wrapper",
                             "BM_StoreScreenDraw_Bare", 0.5);
  bench::printDrawingNote();
  reporter.PrintFailures();
  benchmark::Shutdown();
  return reporter.allRan() ? 0 : 1;
}
