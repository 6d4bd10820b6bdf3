#pragma once
// The operator's picture verification-code service as the sandbox runs it: three plain-HTTP
// servers, one per base address the client tries in turn, each of which a test can make fail.
//
//   GET <base>image?t=<type>    a JPEG picture and a new key in "Set-Cookie" ("VERIFY_KEY=<key>;
//                               Path=/"); the service keeps the characters the picture shows
//   GET <base>verify/<code>/<key>?t=<type>&header=true[&p=true]
//                               a body of the result's digits: 200 right, 403 wrong, 404 used
//                               before, 405 older than 10 minutes, 406 unknown key, 407 unknown
//                               type, 408 another type than the picture's, 504 after too many
//                               pre-checks ("p=true", which leaves the code unused)
//
// The member and account services accept a key and code once through `consume`. Time is the
// service's own: real time plus what a test adds with `advance`.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sandbox/ScriptedServer.h"

namespace sandbox {

class VerifyCodeService {
 public:
  static constexpr int kMaxPreChecks = 5;

  VerifyCodeService();
  ~VerifyCodeService();
  VerifyCodeService(const VerifyCodeService&) = delete;
  VerifyCodeService& operator=(const VerifyCodeService&) = delete;

  // The three bases ("http://127.0.0.1:<port>/"), in order, separated by commas: the client's
  // VELNORIA_VERIFY_CODE_URLS.
  std::string basesSetting() const;
  ScriptedServer& server(int index) { return *servers_.at(static_cast<std::size_t>(index)); }
  // A failing server answers 500 to everything.
  void setFailing(int index, bool failing);

  // The characters the picture of a key shows; empty for an unknown key.
  std::string charactersOf(const std::string& key);
  // The key handed out last; empty before any picture.
  std::string lastKey();
  // Every picture handed out, oldest first: its key, the characters it shows, its type and
  // whether its code was used.
  struct IssuedCode {
    std::string key, characters, type;
    bool used = false;
  };
  std::vector<IssuedCode> issuedCodes();
  // Types the check knows besides those of pictures handed out (407 for any other).
  void addKnownType(const std::string& type);
  // Moves the service's clock on.
  void advance(double seconds);

  // A new picture of the type: its key (what "image?t=" hands out).
  std::string issue(const std::string& type);
  // The check's result for a code of a key (a pre-check leaves it unused).
  int check(const std::string& code, const std::string& key, const std::string& type, bool preCheck);
  // Whether the code is right for the key, not used and not timed out; it is used afterwards.
  bool consume(const std::string& key, const std::string& code);

 private:
  struct Picture {
    std::string characters;
    std::string type;
    double issuedAt = 0;
    bool used = false;
    int preChecks = 0;
  };

  Answer handle(int index, const RecordedRequest& request);
  Answer image(const RecordedRequest& request);
  double now() const;

  std::vector<std::unique_ptr<ScriptedServer>> servers_;
  mutable std::mutex m_;  // guards what follows
  bool failing_[3] = {false, false, false};
  std::map<std::string, Picture> pictures_;
  std::set<std::string> knownTypes_{"MEA", "MOD"};
  std::string lastKey_;
  std::vector<std::string> issuedKeys_;  // in the order handed out
  double offset_ = 0;
  std::uint64_t counter_ = 0;
};

}  // namespace sandbox
