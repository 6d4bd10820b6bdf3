/*
 * Captures log lines for the operator and uploads them. The configuration reply sets a level and a
 * flag; writeLogLevelType reads both on each call and passes accepted lines to ZJFileWritter under
 * a name made of the user id and the day. A successful user information starts an upload pass,
 * which picks that user's files out of the log folder by name and deletes each one once its reply
 * confirms it. Flag and level are atomics, while the mutex guards the stored configuration and
 * name.
 */
#include "service/logupload/ZJLogWriteToServer.h"

#include <cctype>
#include <cstdlib>

#include "foundation/NSArray+X.h"
#include "foundation/NSObject+X.h"
#include "foundation/NSString+X.h"
#include "platform/home/SharedObject.h"
#include "platform/core/NSBundle.h"
#include "platform/core/PropertyCoding.h"
#include "service/GetPeerID.h"
#include "service/NSDate+categories.h"
#include "service/ServiceSettings.h"
#include "service/api/ZJRequestGenerator.h"
#include "service/api/ZJServerDataProcessProtocol.h"
#include "platform/core/LogSecrets.h"
#include "service/log/ZJFileWritter.h"
#include "service/logupload/ZJLogConfigAPIManager.h"

namespace {

long long todayNumber() {
  // The day as one number, 15 August 2016 giving 20160815, so that comparing numbers compares
  // days.
  return std::strtoll(NSDatecategories::stringWithFormat(*NSDate::date(), "yyyyMMdd").c_str(), nullptr, 10);
}

std::string shortVersion() {
  return platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

// An upload's reply counts as done only with an explicit "errno" of 0 (a number, or the text
// "0"); a reply without one is a failed reply and the file stays.
bool isDone(const Id& reply) {
  auto d = cast<NSDictionary>(reply);
  return d && ZJServerDataProcessProtocol::replyCode(d->objectForKey("errno")) == 0;
}

std::string uploadURL(std::uint64_t userId) {
  using NSStringX::URLEncoding;
  const std::string version = shortVersion();
  // The id, the peer id and the two version texts are percent-encoded, so a reserved character in
  // one of them cannot split the query.
  return service::settings::baseURL(service::settings::kExtensionAPIURL) +
         "/upload_logfile?userid=" + URLEncoding(std::to_string(userId)) +
         "&peerid=" + URLEncoding(GetPeerID::peerID()) + "&sequence=515&client_type=" +
         URLEncoding("ios-zebqo-" + version) + "&client_version=" + URLEncoding("ioszebqo-" + version);
}
}  // namespace

std::shared_ptr<ZJLogWriteToServer> ZJLogWriteToServer::instance() {
  static auto& slot = platform::SharedObject<ZJLogWriteToServer>::make([] {
    auto made = std::make_shared<ZJLogWriteToServer>(Passkey());
    // The facade's observer list lives on the main thread; a first use from a log writer on
    // another thread joins it from there.
    if (platform::DispatchQueue::isMainThread()) {
      // Works on made, not on instance(): the slot is still being initialised here, and entering
      // instance() again would re-enter that initialisation.
      ZjMemberIosAdapter::instance()->addObserver(made);
    } else {
      std::weak_ptr<ZJLogWriteToServer> weak = made;
      // The queued block holds a weak reference, so it does not keep the object alive and does
      // nothing if the object has gone by then.
      platform::DispatchQueue::main().async([weak] {
        if (auto capture = weak.lock()) ZjMemberIosAdapter::instance()->addObserver(capture);
      });
    }
    return made;
  });
  return slot.get();
}

ZJLogWriteToServer::ZJLogWriteToServer(Passkey) {}

ZJLogWriteToServer::~ZJLogWriteToServer() { ZjMemberIosAdapter::instance()->removeObserver(this); }

void ZJLogWriteToServer::setup() { queryLogPostInfo(); }

void ZJLogWriteToServer::queryLogPostInfo() {
  auto manager = std::make_shared<ZJLogConfigAPIManager>();
  manager->setDelegate(instance());
  manager->setAutoProcessReceivedData(false);
  manager->loadDataWithParams(nullptr);
}

std::string ZJLogWriteToServer::fileName() const {
  return "serverLog_" + std::to_string(ZjMemberIosAdapter::instance()->userId()) + "_" +
         NSDatecategories::stringWithFormat(*NSDate::date(), "yyyyMMdd");
}

void ZJLogWriteToServer::setFileName(std::string name) {
  std::lock_guard<std::mutex> g(m_);
  fileName_ = std::move(name);
}

Id ZJLogWriteToServer::config() const {
  std::lock_guard<std::mutex> g(m_);
  return config_;
}

void ZJLogWriteToServer::setConfig(const Id& config) {
  // Copied before the lock is taken, so the lock covers just the assignment.
  Id copy = platform::coding::deepCopy(config);
  std::lock_guard<std::mutex> g(m_);
  // When no copy could be made, the object itself is kept.
  config_ = copy ? copy : config;
}

void ZJLogWriteToServer::writeLogLevelType(const Id& object, std::int32_t level) {
  auto capture = instance();
  if (!object || !capture->isNeedPost()) return;
  // With a threshold of 2, a line of level 1 is dropped and lines of levels 2 and 3 are kept.
  if (capture->level() > level) return;
  ZJFileWritter::writeTextToFileFileName(platform::log::loggableText(object), capture->fileName());
}

void ZJLogWriteToServer::onUserInfoResult(int result) {
  if (result == 0) postToServer();
}

void ZJLogWriteToServer::apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                                        const Id& data) {
  if (!dynamic_cast<ZJLogConfigAPIManager*>(manager.get())) return;
  // A reply that is no array is taken as an empty one: the capture stays off.
  auto list = cast<NSArray>(data);
  setConfig(list ? NSArrayX::firstObject(*list) : nullptr);
  auto entry = cast<NSDictionary>(config());
  if (!entry) return;
  const long long start = platform::integerValue(entry->objectForKey("valid_start"));
  const long long end = platform::integerValue(entry->objectForKey("valid_end"));
  const long long today = todayNumber();
  // Both ends belong to the window: with valid_end 20160815, a reply on 15 August still starts the
  // capture. A day outside the window changes neither level nor flag.
  if (start <= today && today <= end) {
    // The level is stored before the flag, so a writer on another thread that sees the flag set
    // also sees the level that belongs to it.
    setLevel(static_cast<std::int32_t>(platform::integerValue(entry->objectForKey("log_level"))));
    setIsNeedPost(true);
  }
}

void ZJLogWriteToServer::apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                                   const std::shared_ptr<NSError>& error) {
  (void)manager;
  (void)error;
}

bool ZJLogWriteToServer::isCaptureFileNameOfUser(const std::string& name, std::uint64_t userId) {
  const std::string prefix = "serverLog_" + std::to_string(userId) + "_";
  // For user 46 the prefix "serverLog_46_" has 13 characters, so the name must have 21. The
  // underscore after the id keeps the files of user 460 out. The last eight are checked as digits
  // only, not as a real date.
  if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

void ZJLogWriteToServer::postToServer() {
  NSObjectX::asyncTask(nullptr, [] { uploadPass(); });
}

void ZJLogWriteToServer::uploadPass() {
  auto names = ZJFileWritter::allLogFiles();
  if (!names) return;
  // The files of the user signed in now; they go under that user's id.
  const std::uint64_t userId = ZjMemberIosAdapter::instance()->userId();
  for (const Id& entry : *names) {
    const std::string name = platform::stringValue(entry);
    if (!isCaptureFileNameOfUser(name, userId)) continue;
    auto bytes = platform::coding::readFile(ZJFileWritter::filePath(name));
    if (!bytes || bytes->empty()) continue;  // the next file may still go
    // The part is named after the file and the current second,
    // "serverLog_46_20160815_1471256625.txt" for instance; the file on disk keeps its name.
    const std::string partName =
        name + "_" + std::to_string(static_cast<long long>(NSDate::date()->timeIntervalSince1970())) + ".txt";
    // Shared with the form block, which needs the bytes after this turn of the loop is over.
    auto content = std::make_shared<NSData>(*bytes);
    // Sent without waiting for the reply; several uploads may be in flight.
    ZJRequestGenerator::runSessionWithPostURLStringParamsConstructingBlockProgressSuccessFailure(
        uploadURL(userId), nullptr,
        [content, partName](MultipartFormData& form) {
          form.appendPartWithFileDataNameFileNameMimeType(*content, "file", partName, "text/plain");
        },
        nullptr,
        [name](const std::shared_ptr<NSURLSessionTask>&, const Id& reply) {
          // The name is captured by value, since the reply comes when the loop has long moved on.
          // With a failed reply the file stays for a later pass.
          if (isDone(reply)) ZJFileWritter::deleteFileNamed(name);
        },
        [](const std::shared_ptr<NSURLSessionTask>&, const std::shared_ptr<NSError>&) {});
  }
}
