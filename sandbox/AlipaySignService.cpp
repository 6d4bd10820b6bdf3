/*
 * Plays the sign service on a single path, where the "action" parameter chooses between signing a
 * text and checking a sign. `handle` records each well-formed request under the mutex, and the
 * accessors hand out copies of those records. Signing uses the service's own key, while checking
 * uses the Alipay answer key from the peer settings.
 */
#include "sandbox/AlipaySignService.h"

#include "sandbox/Digests.h"
#include "sandbox/PeerSettings.h"

namespace sandbox {
namespace {

Answer text(int status, const std::string& body) { return reply(status, body, "text/plain; charset=utf-8"); }

}  // namespace

std::string AlipaySignService::answerSign(const std::string& data, const std::string& key) {
  return base64(hmacSha256(key, data));
}

bool AlipaySignService::answerSignMatches(const std::string& data, const std::string& sign, const std::string& key) {
  return sameSign(sign, answerSign(data, key));
}

// The key is fixed for the object's life, so `signedContentOf` gives the same content for the same
// text as the sign action did.
AlipaySignService::AlipaySignService() : key_(randomHex(16)) {}

void AlipaySignService::attach(ScriptedServer& listener) {
  listener.setHandler(kPath, [this](const RecordedRequest& r) { return handle(r); });
}

std::string AlipaySignService::signedContentOf(const std::string& data) const {
  // The same construction under the operator's own key stands in for its RSA signature.
  return answerSign(data, key_);
}

std::vector<std::string> AlipaySignService::signRequests() {
  std::lock_guard<std::mutex> g(m_);
  return signRequests_;
}

std::vector<AlipaySignService::Verification> AlipaySignService::verifications() {
  std::lock_guard<std::mutex> g(m_);
  return verifications_;
}

Answer AlipaySignService::handle(const RecordedRequest& request) {
  if (request.method != "POST") return text(400, "bad request");
  const std::string action = request.param("action");
  const auto form = request.formItems();
  // The size is tested before the first item is read, so an empty form falls through to the 400.
  if (action == "sign" && form.size() == 1 && form[0].first == "data") {
    std::lock_guard<std::mutex> g(m_);
    signRequests_.push_back(form[0].second);
    return text(200, signedContentOf(form[0].second));
  }
  if (action == "verify_alipay" && form.size() == 2 && form[0].first == "data" && form[1].first == "sign") {
    const std::string& data = form[0].second;
    const std::string& sign = form[1].second;
    // A sign that does not match is recorded too, and is answered with status 200 and "0".
    Verification v{data, sign, answerSignMatches(data, sign, peer::value(peer::kAlipayAnswerKey))};
    std::lock_guard<std::mutex> g(m_);
    verifications_.push_back(v);
    return text(200, v.verified ? "1" : "0");
  }
  return text(400, "bad request");
}

}  // namespace sandbox
