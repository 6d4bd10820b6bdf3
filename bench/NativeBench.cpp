// The native cipher, JSON wrapper and HTTP client beside bare OpenSSL, JsonCpp and libcurl on
// the same work. Each BM_X_Wrapper has a BM_X_Bare twin; their time ratio is printed last.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/reader.h>
#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "tests/native/RawHttpServer.h"
#include "zjexternal/src/OpenSSLCrypto.h"
#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjJsonValue.h"

namespace {

constexpr char kPass[] = "0A1B2C3D4E5F";

std::string buffer(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  return bytes;
}

// ---- cipher: salted AES-256-CBC and Base64 ------------------------------------------------

void BM_Cipher_Wrapper(benchmark::State& state) {
  const std::string plain = buffer(static_cast<size_t>(state.range(0)));
  zjexternal::OpenSSLCrypto crypto;
  for (auto _ : state) benchmark::DoNotOptimize(crypto.aesEncrypt(kPass, plain));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same work written straight on EVP: key derivation, encryption, Base64 through a BIO.
void BM_Cipher_Bare(benchmark::State& state) {
  const std::string plain = buffer(static_cast<size_t>(state.range(0)));
  const unsigned char* salt = reinterpret_cast<const unsigned char*>(zjexternal::OpenSSLCrypto::kFixedSalt);
  for (auto _ : state) {
    unsigned char key[32], iv[16];
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), salt, reinterpret_cast<const unsigned char*>(kPass),
                   sizeof kPass - 1, 1, key, iv);
    std::string out = std::string("Salted__") + zjexternal::OpenSSLCrypto::kFixedSalt;
    out.resize(16 + plain.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
    int n = 0, last = 0;
    auto* dest = reinterpret_cast<unsigned char*>(out.data() + 16);
    EVP_EncryptUpdate(ctx, dest, &n, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, dest + n, &last);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(16 + static_cast<size_t>(n + last));
    BIO* chain = BIO_push(BIO_new(BIO_f_base64()), BIO_new(BIO_s_mem()));
    BIO_write(chain, out.data(), static_cast<int>(out.size()));
    (void)BIO_flush(chain);
    BUF_MEM* mem = nullptr;
    BIO_get_mem_ptr(chain, &mem);
    std::string text(mem->data, mem->length - 1);
    BIO_free_all(chain);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Cipher_Wrapper)->Arg(1024)->Arg(16 * 1024);
BENCHMARK(BM_Cipher_Bare)->Arg(1024)->Arg(16 * 1024);

// ---- JSON: one service reply of 131 bytes ------------------------------------------------

const std::string kReply =  // 131 bytes
    "{\"errorCode\":0,\"userId\":1234567890123,\"sessionID\":\"9f2c41d07ab34e6d\",\"vipType\":2,"
    "\"expireDate\":\"2026-09-30\",\"nickName\":\"line-speed\"}";

void BM_JsonReply_Wrapper(benchmark::State& state) {
  for (auto _ : state) {
    ZjJsonValue value(0);
    benchmark::DoNotOptimize(value.parse(kReply));
    benchmark::DoNotOptimize(value.getInt64("userId"));
  }
}

void BM_JsonReply_Bare(benchmark::State& state) {
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  for (auto _ : state) {
    Json::Value value;
    benchmark::DoNotOptimize(reader->parse(kReply.data(), kReply.data() + kReply.size(), &value, nullptr));
    benchmark::DoNotOptimize(value["userId"].asInt64());
  }
}

BENCHMARK(BM_JsonReply_Wrapper);
BENCHMARK(BM_JsonReply_Bare);

// ---- HTTP: one GET on loopback, the connection reused ------------------------------------

nativetest::RawHttpServer& server() {
  static auto* s = [] {
    auto* raw = new nativetest::RawHttpServer();
    raw->setReply("/member", nativetest::okReply("{\"errorCode\":0}"));
    return raw;
  }();
  return *s;
}

void BM_HttpGet_Wrapper(benchmark::State& state) {
  std::unique_ptr<zjexternal::ZjHttp> http(zjexternal::createHttp());
  zjexternal::ZjHttpReq req(server().baseURL() + "/member");
  for (auto _ : state) {
    zjexternal::ZjHttpResString res;
    if (!http->perform(&req, &res)) state.SkipWithError("transfer failed");
  }
}

size_t collect(char* bytes, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(bytes, size * count);
  return size * count;
}

void BM_HttpGet_Bare(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  const std::string url = server().baseURL() + "/member";
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
  }
  curl_easy_cleanup(easy);
}

BENCHMARK(BM_HttpGet_Wrapper)->UseRealTime();
BENCHMARK(BM_HttpGet_Bare)->UseRealTime();

// Keeps each run's real time per iteration, and prints wrapper / bare for every pair.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\n%-40s %s\n", "wrapper / bare", "ratio");
    for (const auto& [name, time] : times_) {
      const size_t at = name.find("_Wrapper");
      if (at == std::string::npos) continue;
      std::string bare = name;
      bare.replace(at, 8, "_Bare");
      auto it = times_.find(bare);
      if (it != times_.end() && it->second > 0) std::printf("%-40s %.2f\n", name.c_str(), time / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
