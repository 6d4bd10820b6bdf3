// The pay answers' decoding beside JsonCpp alone doing the same work: a price list (the largest
// answer the store screen waits for) and a WeChat order, each cut out of its JSONP envelope,
// parsed, and mapped into plain fields as the decoders map them (the code, the message, numbers as
// decimal text, texts, nested values as compact JSON text). Each BM_X_Wrapper has a BM_X_Bare
// twin; their CPU ratio is printed last, and beside it the ratio of a call's instructions as
// callgrind counts them (InstructionPairs.h), judged against the goal.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/InstructionPairs.h"
#include "bench/RatioReporter.h"
#include "bench/SelfRun.h"
#include "purchase/pay/ZjPayRequests.h"

namespace {

// Both sides decode this same text, so their ratio compares equal work. It has neither "actpay"
// nor "ndays", so lookups that find nothing are part of the cost, and its "prize" is an object,
// which sends barePriceList down the JSON text branch.
const std::string kPrices =
    R"(callback({"ret":0,"msg":"操作成功","flag":0,"monthprice":30,"dismonthprice":19.9,"discount":0.8,)"
    R"("prize":{"1":30,"3":88,"6":168,"12":298},"product":[{"id":"com.dorvik.velnoria.vas5.month1","type":"5"},)"
    R"({"id":"com.dorvik.velnoria.vas5.month3","type":"5"},{"id":"com.dorvik.velnoria.vas5.month6","type":"5"},)"
    R"({"id":"com.dorvik.velnoria.vas5.month12","type":"5"}]}))";
// "ret" is 0 and "ext" is an object, the two conditions under which bareWeChatOrder copies the
// seven ext texts.
const std::string kWeChatOrder =
    R"(callback({"ret":0,"msg":"操作成功","userid":"10001","orderid":"ZJ5F3A9C21D0E4B7A1","ext":{"appId":"wx1",)"
    R"("partnerId":"1230000109","prepayId":"wxZJ5F3A9C21D0E4B7A1","nonceStr":"9F2C41D07AB34E6D",)"
    R"("timeStamp":"1700000000","packageValue":"Sign=WXPay","sign":"0CB01533B8C1EF103065174F50BCA001"}}))";

// What an answer maps to, in plain fields.
struct PlainAnswer {
  // Stays -10 when the body is too short to hold the envelope; readEnvelope sets -11 for text that
  // does not parse to an object and -12 for a "ret" that is no int.
  int code = -10;
  std::string message;
  std::map<std::string, std::string> fields;
  std::map<std::string, std::string> extFields;
};

// The readers and writers a thread keeps, made once.
struct Json1 {
  // newCharReader hands over a raw pointer the caller must delete, hence the unique_ptr.
  std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
};

// The JSON inside "callback(...)", parsed, with "ret" as the code; false when it is no object.
bool readEnvelope(Json1& json, const std::string& body, Json::Value& value, PlainAnswer& answer) {
  // The envelope is cut by position: 9 characters for "callback(" and one for the closing
  // parenthesis. With fewer than 10 characters the begin pointer would lie past the end pointer;
  // with exactly 10 the text between is empty and the parse fails.
  if (body.size() < 10) return false;
  const char* begin = body.data() + 9;
  // The object check must come before the lookup of "ret", since JsonCpp allows lookup by name
  // only on an object or null.
  if (!json.reader->parse(begin, body.data() + body.size() - 1, &value, nullptr) || !value.isObject()) {
    answer.code = -11;
    return false;
  }
  // A missing "ret" reads as null and so gives -12, yet the result is still true: the callers go
  // on to map the other fields.
  const Json::Value& ret = value["ret"];
  answer.code = ret.isInt() ? ret.asInt() : -12;
  return true;
}

// Stream output drops trailing zeros, so 19.9 becomes "19.9" and 30 becomes "30", where
// std::to_string would give "19.900000". The classic locale keeps the decimal point and leaves out
// digit grouping whatever the global locale is.
std::string numberText(double number) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << number;
  return out.str();
}

// find, unlike the non-const operator[], does not insert a null member for a missing name. A
// missing or non-string member leaves no entry in the map.
void copyText(const Json::Value& object, const char* name, std::map<std::string, std::string>& into) {
  const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
  if (member != nullptr && member->isString()) into[name] = member->asString();
}

// A member of whatever type is written, a null as "null"; only a missing one is skipped. The
// stored text ends with the newline added here.
void copyJsonText(Json1& json, const Json::Value& object, const char* name, std::map<std::string, std::string>& into) {
  const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
  if (member == nullptr) return;
  std::ostringstream out;
  json.writer->write(*member, &out);
  out << '\n';
  into[name] = out.str();
}

// Maps the fields whatever the code is, unlike the ext part of bareWeChatOrder. From kPrices come
// six: flag "0", monthprice "30", dismonthprice "19.9", discount "0.8", and product and prize as
// JSON text.
PlainAnswer barePriceList(Json1& json, const std::string& body) {
  PlainAnswer answer;
  Json::Value value;
  if (!readEnvelope(json, body, value, answer)) return answer;
  for (const char* name : {"flag", "actpay", "tdays"}) {
    const Json::Value& v = value[name];
    if (v.isInt()) answer.fields[name] = std::to_string(v.asInt());
  }
  for (const char* name :
       {"monthprice", "dismonthprice", "discount", "autopayprice", "price", "nprice", "mprice", "hprice", "sprice"}) {
    const Json::Value& v = value[name];
    // The isBool test keeps true and false from being stored as prices.
    if (v.isNumeric() && !v.isBool()) answer.fields[name] = numberText(v.asDouble());
  }
  for (const char* name : {"ndays", "mdays", "hdays", "sdays"}) copyText(value, name, answer.fields);
  copyJsonText(json, value, "product", answer.fields);
  const Json::Value& prize = value["prize"];
  // "prize" may be a table of prices, kept as JSON text, or a single number, kept as decimal text;
  // other types leave no field.
  if (prize.isObject()) {
    copyJsonText(json, value, "prize", answer.fields);
  } else if (prize.isNumeric() && !prize.isBool()) {
    answer.fields["prize"] = numberText(prize.asDouble());
  }
  return answer;
}

PlainAnswer bareWeChatOrder(Json1& json, const std::string& body) {
  PlainAnswer answer;
  Json::Value value;
  if (!readEnvelope(json, body, value, answer)) return answer;
  // The message is stored twice, here and under "msg" in fields by the loop below.
  if (value["msg"].isString()) answer.message = value["msg"].asString();
  for (const char* name : {"userid", "msg", "orderid"}) copyText(value, name, answer.fields);
  const Json::Value& ext = value["ext"];
  // A refused order, with a code other than 0, keeps its texts but gets no ext fields.
  if (answer.code == 0 && ext.isObject()) {
    for (const char* name : {"appId", "partnerId", "prepayId", "nonceStr", "timeStamp", "packageValue", "sign"}) {
      copyText(ext, name, answer.extFields);
    }
  }
  return answer;
}

void BM_PriceList_Wrapper(benchmark::State& state) {
  zjpay::ZjPriceListRequest request;
  // DoNotOptimize keeps the compiler from dropping a decode whose result is unused.
  for (auto _ : state) benchmark::DoNotOptimize(request.readAnswer(200, kPrices));
}

void BM_PriceList_Bare(benchmark::State& state) {
  // Made outside the loop, so building the reader and writer is not timed with the calls.
  Json1 json;
  for (auto _ : state) benchmark::DoNotOptimize(barePriceList(json, kPrices));
}

void BM_WeChatOrder_Wrapper(benchmark::State& state) {
  zjpay::ZjBuyOrderRequest request;
  request.platformType = zjpay::ZjPayPlatformWeChat;
  for (auto _ : state) benchmark::DoNotOptimize(request.readAnswer(200, kWeChatOrder));
}

void BM_WeChatOrder_Bare(benchmark::State& state) {
  Json1 json;
  for (auto _ : state) benchmark::DoNotOptimize(bareWeChatOrder(json, kWeChatOrder));
}

// The reporter and the instruction pairs in main look these up by name, so a renamed function must
// be renamed there too.
BENCHMARK(BM_PriceList_Wrapper);
BENCHMARK(BM_PriceList_Bare);
BENCHMARK(BM_WeChatOrder_Wrapper);
BENCHMARK(BM_WeChatOrder_Bare);

// The same four as parts counted under callgrind, each setting up only its own side.
std::map<std::string, bench::Part> countedParts() {
  // Each outer lambda does the setup and returns the call to be counted. The keys must match the
  // part names given to InstructionPairs in main.
  return {{"prices-wrapper", bench::countedPart([]() -> std::function<void()> {
             return [request = zjpay::ZjPriceListRequest()] { benchmark::DoNotOptimize(request.readAnswer(200, kPrices)); };
           })},
          {"prices-bare", bench::countedPart([]() -> std::function<void()> {
             // std::function needs a copyable target, and Json1 holds unique_ptrs, so it is shared
             // through a shared_ptr.
             return [json = std::make_shared<Json1>()] { benchmark::DoNotOptimize(barePriceList(*json, kPrices)); };
           })},
          {"wechat-wrapper", bench::countedPart([]() -> std::function<void()> {
             zjpay::ZjBuyOrderRequest request;
             request.platformType = zjpay::ZjPayPlatformWeChat;
             return [request] { benchmark::DoNotOptimize(request.readAnswer(200, kWeChatOrder)); };
           })},
          {"wechat-bare", bench::countedPart([]() -> std::function<void()> {
             return [json = std::make_shared<Json1>()] { benchmark::DoNotOptimize(bareWeChatOrder(*json, kWeChatOrder)); };
           })}};
}

}  // namespace

int main(int argc, char** argv) {
  // When a part was asked for, the process ends here with that part's status, before the
  // benchmarks are set up.
  if (auto status = bench::runPartIfAsked(argc, argv, countedParts())) return *status;
  if (!bench::temporaryFolderUsable()) return 1;
  bench::InstructionPairs instructions(
      {{"PriceList", "price list / JsonCpp alone", "prices-wrapper", "prices-bare", "BM_PriceList_Wrapper",
        "BM_PriceList_Bare", 1.3, 200},
       {"WeChatOrder", "WeChat order / JsonCpp alone", "wechat-wrapper", "wechat-bare", "BM_WeChatOrder_Wrapper",
        "BM_WeChatOrder_Bare", 1.3, 200}});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter({{"BM_PriceList_Wrapper", "BM_PriceList_Bare", 0, true, "price list / JsonCpp alone, CPU"},
                                 {"BM_WeChatOrder_Wrapper", "BM_WeChatOrder_Bare", 0, true,
                                  "WeChat order / JsonCpp alone, CPU"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  instructions.print(reporter);
  reporter.PrintFailures();
  benchmark::Shutdown();
  // The exit status rests on allRan alone; the printed ratios are not consulted here.
  return reporter.allRan() ? 0 : 1;
}
