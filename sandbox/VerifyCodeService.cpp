/*
 * Hands out short codes drawn as pictures and judges the codes sent back. An image request makes a
 * key through issue and sends picture and key together; check or consume later looks the key up in
 * pictures_ and compares the characters. The three servers share that one map, so a key from one
 * is good on the others. issue, charactersOf, check and consume each lock the non-recursive m_, so
 * none may be called with it held.
 */
#include "sandbox/VerifyCodeService.h"

#include "sandbox/CodePicture.h"

#include <openssl/rand.h>

#include <cctype>
#include <chrono>

namespace sandbox {

namespace {

constexpr double kCodeLifetimeSeconds = 600;

// The alphabets used here have 16 and 32 characters, which divide 256 evenly, so the modulo
// favours none. length must fit the 64-byte buffer; the callers ask for 4 and 24.
std::string randomText(const char* alphabet, std::size_t alphabetSize, std::size_t length) {
  std::string text;
  unsigned char bytes[64];
  if (RAND_bytes(bytes, static_cast<int>(length)) != 1) {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  }
  for (std::size_t i = 0; i < length; ++i) text += alphabet[bytes[i] % alphabetSize];
  return text;
}

// A % without two hex digits after it stays as it is: "%41" becomes "A", "%4" remains "%4".
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

VerifyCodeService::VerifyCodeService() {
  for (int i = 0; i < 3; ++i) {
    servers_.push_back(std::make_unique<ScriptedServer>(ScriptedServer::Scheme::Http));
    servers_.back()->setFallback([this, i](const RecordedRequest& r) { return handle(i, r); });
  }
}

// servers_ is declared first and so destroyed last: unless stopped here, a handler could still run
// after the mutex and maps are gone.
VerifyCodeService::~VerifyCodeService() {
  for (auto& server : servers_) server->stop();
}

std::string VerifyCodeService::basesSetting() const {
  std::string bases;
  for (const auto& server : servers_) {
    if (!bases.empty()) bases += ",";
    bases += server->baseURL() + "/";
  }
  return bases;
}

void VerifyCodeService::setFailing(int index, bool failing) {
  std::lock_guard<std::mutex> guard(m_);
  failing_[index] = failing;
}

std::string VerifyCodeService::charactersOf(const std::string& key) {
  std::lock_guard<std::mutex> guard(m_);
  auto found = pictures_.find(key);
  return found == pictures_.end() ? std::string() : found->second.characters;
}

std::string VerifyCodeService::lastKey() {
  std::lock_guard<std::mutex> guard(m_);
  return lastKey_;
}

void VerifyCodeService::addKnownType(const std::string& type) {
  std::lock_guard<std::mutex> guard(m_);
  knownTypes_.insert(type);
}

void VerifyCodeService::advance(double seconds) {
  std::lock_guard<std::mutex> guard(m_);
  offset_ += seconds;
}

// Reads offset_ without locking, so the caller must hold m_.
double VerifyCodeService::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + offset_;
}

Answer VerifyCodeService::handle(int index, const RecordedRequest& request) {
  {
    // The lock ends with this block, since image and check take it again.
    std::lock_guard<std::mutex> guard(m_);
    if (failing_[index]) return reply(500, "server error", "text/plain");
  }
  if (request.path == "/image") return image(request);
  // "/verify/<code>/<key>": two segments of the target as sent, each decoded on its own.
  const std::string prefix = "/verify/";
  if (request.target.rfind(prefix, 0) == 0) {
    // In "/verify/AB/k?t=MEA" the ? is at 12, so 12 - 8 = 4 characters are taken: "AB/k". With no
    // ? the count wraps to a huge number, and substr stops at the end of the text.
    const std::string rest = request.target.substr(prefix.size(), request.target.find('?') - prefix.size());
    // The split comes before the decoding, so an escaped slash (%2F) within a segment does not
    // divide it.
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos)
      return reply(404, "not found", "text/plain");
    const int result = check(percentDecoded(rest.substr(0, slash)), percentDecoded(rest.substr(slash + 1)),
                             request.param("t"), request.param("p") == "true");
    return reply(200, std::to_string(result) + "\r\n", "text/plain");
  }
  return reply(404, "not found", "text/plain");
}

std::vector<VerifyCodeService::IssuedCode> VerifyCodeService::issuedCodes() {
  std::lock_guard<std::mutex> guard(m_);
  std::vector<IssuedCode> codes;
  for (const std::string& key : issuedKeys_) {
    auto it = pictures_.find(key);
    if (it != pictures_.end()) codes.push_back({key, it->second.characters, it->second.type, it->second.used});
  }
  return codes;
}

std::string VerifyCodeService::issue(const std::string& type) {
  static const char kKeyAlphabet[] = "0123456789abcdef";
  static const char kCharacters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  Picture picture;
  picture.characters = randomText(kCharacters, sizeof kCharacters - 1, 4);
  picture.type = type;
  std::lock_guard<std::mutex> guard(m_);
  // The running number keeps keys distinct even if the random part should repeat.
  const std::string key = randomText(kKeyAlphabet, sizeof kKeyAlphabet - 1, 24) + std::to_string(++counter_);
  picture.issuedAt = now();
  pictures_[key] = picture;
  lastKey_ = key;
  issuedKeys_.push_back(key);
  return key;
}

Answer VerifyCodeService::image(const RecordedRequest& request) {
  const std::string key = issue(request.param("t"));
  // The characters drawn, and in the picture's comment segment, where the tests read them.
  const std::string characters = charactersOf(key);
  const std::string picture = codePicture(characters, "verify code " + characters);
  if (picture.empty()) return reply(500, "the picture could not be drawn", "text/plain");
  Answer a = reply(200, picture, "image/jpeg");
  a.setCookies.push_back("VERIFY_KEY=" + key + "; Path=/");
  return a;
}

int VerifyCodeService::check(const std::string& code, const std::string& key, const std::string& type,
                             bool preCheck) {
  std::lock_guard<std::mutex> guard(m_);
  auto found = pictures_.find(key);
  if (found == pictures_.end()) return 406;
  Picture& picture = found->second;
  // For a picture of type "MEA", the known type "MOD" gives 408 and an unlisted "XYZ" gives 407.
  // The picture's own type passes even when unlisted.
  if (knownTypes_.count(type) == 0 && type != picture.type) return 407;
  if (type != picture.type) return 408;
  if (picture.used) return 404;
  if (now() - picture.issuedAt > kCodeLifetimeSeconds) return 405;
  // Counted before the code is compared, so wrong guesses use up pre-checks too: the sixth gives
  // 504 even for the right code. Full checks are not limited.
  if (preCheck && ++picture.preChecks > kMaxPreChecks) return 504;
  if (code != picture.characters) return 403;
  if (!preCheck) picture.used = true;
  return 200;
}

// Test and mark share one lock, so of two callers with the same code only one gets true. Unlike
// check, this ignores type and pre-checks.
bool VerifyCodeService::consume(const std::string& key, const std::string& code) {
  std::lock_guard<std::mutex> guard(m_);
  auto found = pictures_.find(key);
  if (found == pictures_.end()) return false;
  Picture& picture = found->second;
  if (picture.used || code != picture.characters || now() - picture.issuedAt > kCodeLifetimeSeconds) return false;
  picture.used = true;
  return true;
}

}  // namespace sandbox
