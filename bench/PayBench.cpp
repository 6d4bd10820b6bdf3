// The pay answers' decoding beside a bare JsonCpp parse of the same bytes: a price list (the
// largest answer the store screen waits for) and a WeChat order. Each BM_X_Wrapper has a
// BM_X_Bare twin; their time ratio is printed last.
#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "purchase/pay/ZjPayRequests.h"

namespace {

const std::string kPrices =
    R"(callback({"ret":0,"msg":"操作成功","flag":0,"monthprice":30,"dismonthprice":19.9,"discount":0.8,)"
    R"("prize":{"1":30,"3":88,"6":168,"12":298},"product":[{"id":"com.dorvik.velnoria.vas5.month1","type":"5"},)"
    R"({"id":"com.dorvik.velnoria.vas5.month3","type":"5"},{"id":"com.dorvik.velnoria.vas5.month6","type":"5"},)"
    R"({"id":"com.dorvik.velnoria.vas5.month12","type":"5"}]}))";
const std::string kWeChatOrder =
    R"(callback({"ret":0,"msg":"操作成功","userid":"10001","orderid":"ZJ5F3A9C21D0E4B7A1","ext":{"appId":"wx1",)"
    R"("partnerId":"1230000109","prepayId":"wxZJ5F3A9C21D0E4B7A1","nonceStr":"9F2C41D07AB34E6D",)"
    R"("timeStamp":"1700000000","packageValue":"Sign=WXPay","sign":"0CB01533B8C1EF103065174F50BCA001"}}))";

void BM_PriceList_Wrapper(benchmark::State& state) {
  zjpay::ZjPriceListRequest request;
  for (auto _ : state) benchmark::DoNotOptimize(request.readAnswer(200, kPrices));
}

// The same bytes cut out of their envelope and parsed, "ret" read: no fields made.
void BM_PriceList_Bare(benchmark::State& state) {
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  for (auto _ : state) {
    const std::string text = kPrices.substr(9, kPrices.size() - 10);
    Json::Value value;
    benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &value, nullptr));
    benchmark::DoNotOptimize(value["ret"].asInt());
  }
}

void BM_WeChatOrder_Wrapper(benchmark::State& state) {
  zjpay::ZjBuyOrderRequest request;
  request.platformType = zjpay::ZjPayPlatformWeChat;
  for (auto _ : state) benchmark::DoNotOptimize(request.readAnswer(200, kWeChatOrder));
}

void BM_WeChatOrder_Bare(benchmark::State& state) {
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  for (auto _ : state) {
    const std::string text = kWeChatOrder.substr(9, kWeChatOrder.size() - 10);
    Json::Value value;
    benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &value, nullptr));
    benchmark::DoNotOptimize(value["ret"].asInt());
  }
}

BENCHMARK(BM_PriceList_Wrapper);
BENCHMARK(BM_PriceList_Bare);
BENCHMARK(BM_WeChatOrder_Wrapper);
BENCHMARK(BM_WeChatOrder_Bare);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
