/*
 * Turns a method, URL, parameters and callbacks into a started task on one lazily built session
 * manager. The static entry points reach that manager through sharedInstance(), so time-out,
 * accepted types and query style are common to their callers. A query style must therefore be set
 * before the GET it is meant for, and it stays in force for later ones. POST goes on to the
 * multipart path, while other methods build their own request.
 */
#include "service/api/ZJRequestGenerator.h"

#include "foundation/NSString+X.h"
#include "platform/home/SharedObject.h"

std::shared_ptr<ZJRequestGenerator> ZJRequestGenerator::sharedInstance() {
  static auto& slot = platform::SharedObject<ZJRequestGenerator>::make();
  return slot.get();
}

std::shared_ptr<HTTPSessionManager> ZJRequestGenerator::httpSesstionManager() {
  // The lock covers the whole build, so two first callers cannot create two managers.
  std::lock_guard<std::mutex> g(m_);
  if (!manager_) {
    auto manager = HTTPSessionManager::manager();
    manager->requestSerializer->timeoutInterval = 20;
    manager->requestSerializer->cachePolicy = NSURLRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    auto json = std::make_shared<JSONResponseSerializer>();
    json->acceptableContentTypes = {"application/json", "text/json",       "text/xml",
                                    "text/html",        "application/xml", "application/html",
                                    "application/javascript"};
    manager->responseSerializer = json;
    customQueryBlock_ = [](const std::shared_ptr<NSDictionary>& params) { return rawQueryString(params); };
    manager_ = manager;
  }
  return manager_;
}

HTTPRequestSerializer::QueryBlock ZJRequestGenerator::customQueryBlock() {
  std::lock_guard<std::mutex> g(m_);
  return customQueryBlock_;
}

std::string ZJRequestGenerator::rawQueryString(const std::shared_ptr<NSDictionary>& params) {
  std::string query;
  if (!params) return query;
  for (const auto& [key, value] : *params) {
    // Text is taken as it is, any other value through its description, and a null value leaves
    // "key=" with nothing after it.
    std::string text = value ? (cast<NSString>(value) ? cast<NSString>(value)->str() : value->description()) : "";
    query += key + "=" + NSStringX::URLEncoding(text) + "&";
  }
  // Each pair ends in "&", so a = "x y" and b = "2" reach here as "a=x%20y&b=2&" and lose the last
  // character; with no pairs there is nothing to remove.
  if (!query.empty()) query.pop_back();
  return query;
}

void ZJRequestGenerator::setQueryStringSerializationWithStyle(std::int64_t style) {
  auto generator = sharedInstance();
  // Fetching the manager first also fills customQueryBlock_, which the raw branch then reads; the
  // other order could install an empty block.
  auto serializer = generator->httpSesstionManager()->requestSerializer;
  if (style == ZJQueryStringStyleRaw) {
    serializer->setQueryStringSerializationWithBlock(generator->customQueryBlock());
  } else if (style == ZJQueryStringStyleStandard) {
    serializer->clearQueryStringSerialization();
  }
}

std::shared_ptr<NSURLSessionTask> ZJRequestGenerator::runSessionWithHTTPMethodURLStringParamsProgressSuccessFailure(
    const std::string& method, const std::string& URLString, const std::shared_ptr<NSDictionary>& params,
    ProgressBlock progress, Success success, Failure failure, bool sendAtMostOnce) {
  auto manager = sharedInstance()->httpSesstionManager();
  if (method == "GET") {
    return manager->GETParametersProgressSuccessFailure(URLString, params, std::move(progress), std::move(success),
                                                        std::move(failure), sendAtMostOnce);
  }
  if (method == "POST") {
    return runSessionWithPostURLStringParamsConstructingBlockProgressSuccessFailure(
        URLString, params, nullptr, std::move(progress), std::move(success), std::move(failure));
  }
  // This request is built by hand, so the session's time-out and cache policy are copied over to
  // keep it under the same limits.
  auto request = std::make_shared<NSURLRequest>();
  request->URL = URLString;
  request->HTTPMethod = method;
  request->timeoutInterval = manager->requestSerializer->timeoutInterval;
  request->cachePolicy = manager->requestSerializer->cachePolicy;
  request->sendAtMostOnce = sendAtMostOnce;
  return manager->dataTaskWithRequestCompletionHandler(
      request, [success = std::move(success), failure = std::move(failure)](
                   const std::shared_ptr<NSHTTPURLResponse>&, const Id& reply, const std::shared_ptr<NSError>& error) {
        // One completion handler is split into two callbacks: an error goes to failure alone, even
        // if a reply came with it.
        if (error) {
          if (failure) failure(nullptr, error);
        } else if (success) {
          success(nullptr, reply);
        }
      });
}

std::shared_ptr<NSURLSessionTask>
ZJRequestGenerator::runSessionWithPostURLStringParamsConstructingBlockProgressSuccessFailure(
    const std::string& URLString, const std::shared_ptr<NSDictionary>& params, ConstructingBlock block,
    ProgressBlock progress, Success success, Failure failure) {
  return sharedInstance()->httpSesstionManager()->POSTParametersConstructingBodyWithBlockProgressSuccessFailure(
      URLString, params, std::move(block), std::move(progress), std::move(success), std::move(failure));
}
