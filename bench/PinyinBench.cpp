// The pinyin order on a large mixed list (punctuation, digits, Latin names, Chinese names), beside
// a plain ICU collator of the Chinese locale (whose order is by pinyin) sorting the same names,
// and the pinyin spelling it compares Chinese by.
#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "foundation/NSString+Pinyin.h"

namespace {

// Both sorting benchmarks build their list here before the timed loop, and the fixed seed gives
// the two the same names for the same count. Each iteration then sorts its own copy, so the
// copying weighs on both sides alike. At the end `main` has the two sides' times divided, finding
// them by benchmark name.
std::vector<std::string> mixedList(std::size_t count) {
  const std::vector<std::string> family = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
  const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
  const std::vector<std::string> latin = {"Alice", "bob", "Carol", "dave", "Eve", "mallory", "Trent", "zoe"};
  std::mt19937 random(42);
  std::vector<std::string> list;
  for (std::size_t i = 0; i < count; ++i) {
    // Of the eight remainders, 4 to 7 fall to the default, so about half the list is Chinese, a
    // quarter Latin, and an eighth each "#" numbers and bare numbers.
    switch (random() % 8) {
      case 0: list.push_back("#" + std::to_string(random() % 1000)); break;
      case 1: list.push_back(std::to_string(random() % 100000)); break;
      case 2:
      case 3: list.push_back(latin[random() % latin.size()] + std::to_string(random() % 100)); break;
      default: list.push_back(family[random() % family.size()] + given[random() % given.size()] + given[random() % given.size()]);
    }
  }
  return list;
}

void BM_SortMixedList_Wrapper(benchmark::State& state) {
  const auto list = mixedList(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Sorting works in place: without a new copy, every iteration after the first would sort a
    // list already in order.
    auto copy = list;
    std::sort(copy.begin(), copy.end(), [](const std::string& a, const std::string& b) {
      return NSStringPinyin::compare_with_english_and_number_and_hanzi(a, b) < 0;
    });
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortMixedList_Wrapper)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SortMixedList_Bare(benchmark::State& state) {
  const auto list = mixedList(static_cast<std::size_t>(state.range(0)));
  UErrorCode status = U_ZERO_ERROR;
  // Made once outside the timed loop, so loading the locale's rules is not counted.
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
  if (U_FAILURE(status)) {
    // The reporter keeps this run as failed: its ratio prints "not run" and the program ends with
    // status 1.
    state.SkipWithError("no collator");
    return;
  }
  for (auto _ : state) {
    auto copy = list;
    std::sort(copy.begin(), copy.end(), [&](const std::string& a, const std::string& b) {
      // ICU calls return early on a status that already holds a failure, so each comparison starts
      // with a fresh one.
      UErrorCode error = U_ZERO_ERROR;
      return collator->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), error) == UCOL_LESS;
    });
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortMixedList_Bare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void PinyinOfAName(benchmark::State& state) {
  const std::string name = "张伟强";
  for (auto _ : state) benchmark::DoNotOptimize(NSStringPinyin::pinyinStringFromChinise(name));
}
BENCHMARK(PinyinOfAName);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered ones, argument included. Goal 0 prints the ratio without a
  // verdict, and `true` compares CPU time: 30 ms against 10 ms prints 3.00.
  return bench::runWithRatios(argc, argv,
                              {{"BM_SortMixedList_Wrapper/1000", "BM_SortMixedList_Bare/1000", 0, true,
                                "pinyin sort of 1,000 / ICU collator"},
                               {"BM_SortMixedList_Wrapper/10000", "BM_SortMixedList_Bare/10000", 0, true,
                                "pinyin sort of 10,000 / ICU collator"}});
}
