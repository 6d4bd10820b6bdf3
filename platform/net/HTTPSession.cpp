/*
 * Builds HTTP requests from a method, a URL and parameters, hands them to the curl engine and
 * turns each finished transfer into a response, a decoded object and an error. The request
 * serialiser makes an NSURLRequest, start() copies it into a TransferRequest, and the engine's
 * done callback decodes the answer away from the submitting thread before it posts the completion
 * to the completion queue. A synchronous send shares both conversions but waits on a future and
 * makes no task. Serialiser, manager and task each have their own mutex; where two are held
 * together, the manager's is locked before the task's.
 */
#include "platform/net/HTTPSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/core/NSBundle.h"
#include "platform/core/NSJSONSerialization.h"
#include "platform/home/SharedObject.h"

namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for a negative int, which a
  // plain char of 0x80 or above can become.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string urlErrorText(long long code) {
  switch (code) {
    case NSURLError::Cancelled: return "cancelled";
    case NSURLError::BadURL: return "bad URL";
    case NSURLError::TimedOut: return "The request timed out.";
    case NSURLError::UnsupportedURL: return "unsupported URL";
    case NSURLError::CannotFindHost: return "A server with the specified hostname could not be found.";
    case NSURLError::CannotConnectToHost: return "Could not connect to the server.";
    case NSURLError::NetworkConnectionLost: return "The network connection was lost.";
    case NSURLError::HTTPTooManyRedirects: return "too many HTTP redirects";
    case NSURLError::DataLengthExceedsMaximum: return "resource exceeds maximum size";
    case NSURLError::SecureConnectionFailed: return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case NSURLError::ServerCertificateUntrusted: return "The certificate for this server is invalid.";
    // Codes without a line here fall through to this text. The response serialiser's own errors
    // (CannotDecodeContentData, BadServerResponse) don't come this way; validateResponseDataError
    // writes their descriptions itself.
    default: return "unknown error";
  }
}

}  // namespace

// Judges the transport only: a 404 that arrived whole gives 0 here, and its status is judged later
// by the response serialiser.
long long NSURLErrorCodeForTransfer(const platform::net::TransferResult& r) {
  // Both flags are tested before the curl code, which says less: the engine ends a cancelled
  // transfer with CURLE_ABORTED_BY_CALLBACK, and an oversized body stops it through the write
  // callback. Either code would fall to Unknown in the switch.
  if (r.cancelled) return NSURLError::Cancelled;
  if (r.tooLarge) return NSURLError::DataLengthExceedsMaximum;
  switch (static_cast<CURLcode>(r.curlCode)) {
    case CURLE_OK: return 0;
    case CURLE_OPERATION_TIMEDOUT: return NSURLError::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST: return NSURLError::CannotFindHost;
    case CURLE_COULDNT_CONNECT: return NSURLError::CannotConnectToHost;
    case CURLE_UNSUPPORTED_PROTOCOL: return NSURLError::UnsupportedURL;
    case CURLE_URL_MALFORMAT: return NSURLError::BadURL;
    case CURLE_TOO_MANY_REDIRECTS: return NSURLError::HTTPTooManyRedirects;
    // The engine also reports CURLE_GOT_NOTHING when it refuses to repeat a sendAtMostOnce
    // request, so that case reads as a lost connection: the server may or may not have handled the
    // request.
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return NSURLError::NetworkConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return NSURLError::ServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR: return NSURLError::SecureConnectionFailed;
    default: return NSURLError::Unknown;
  }
}

namespace {

// One counter for all managers, so identifiers are unique in the process. It is incremented before
// use, so the first task gets 1.
std::atomic<std::uint64_t> gTaskIds{0};

platform::SharedValue<HTTPSessionManager::TaskEndedHook>& taskEndedHook() {
  static auto& slot = platform::SharedValue<HTTPSessionManager::TaskEndedHook>::make();
  return slot;
}

std::string defaultUserAgent() {
  auto b = NSBundle::mainBundle();
  return platform::stringValue(b->objectForInfoDictionaryKey("CFBundleName")) + "/" +
         platform::stringValue(b->objectForInfoDictionaryKey("CFBundleShortVersionString")) + " (Linux)";
}

// Standard query pairs: nested dictionaries as key[sub], arrays as key[].
void appendPairs(const std::string& key, const Id& value, std::vector<std::string>& out) {
  using Ser = HTTPRequestSerializer;
  // Recursion carries the unescaped name down to each leaf. {"a": {"b": [1, 2]}} goes from "a" to
  // "a[b]" to "a[b][]" and yields two pairs, a%5Bb%5D%5B%5D=1 and a%5Bb%5D%5B%5D=2. An empty
  // dictionary or array adds no pair at all.
  if (auto d = cast<NSDictionary>(value)) {
    // The key is empty only for the outermost dictionary, whose members keep their bare names
    // instead of becoming "[name]".
    for (auto& [k, v] : *d) appendPairs(key.empty() ? k : key + "[" + k + "]", v, out);
  } else if (auto a = cast<NSArray>(value)) {
    for (auto& v : *a) appendPairs(key + "[]", v, out);
  } else if (!value || isNSNull(value)) {
    // A null value leaves the name alone, without "=", which differs from an empty string
    // ("name=").
    out.push_back(Ser::percentEscape(key));
  } else {
    // Escaping happens only here and in the null case, on the finished name; doing it at each
    // level would escape the "%" of earlier levels again.
    out.push_back(Ser::percentEscape(key) + "=" + Ser::percentEscape(value->description()));
  }
}

}  // namespace

std::shared_ptr<NSError> makeURLError(long long code, const std::string& url, const std::string& transportText) {
  auto info = NSMutableDictionary::make();
  info->setObjectForKey(NSString::make(urlErrorText(code)), "NSLocalizedDescription");
  if (!url.empty()) info->setObjectForKey(NSString::make(url), "NSErrorFailingURLStringKey");
  // The transport's own text gets a separate key, so the localized description stays the fixed
  // sentence for the code. It is left out when empty, as for a cancelled transfer.
  if (!transportText.empty()) info->setObjectForKey(NSString::make(transportText), kTransportErrorTextKey);
  return NSError::make(NSURLError::kDomain, code, info);
}

// ---------------------------------------------------------------- requests and responses

std::string NSURLRequest::valueForHTTPHeaderField(const std::string& name) const {
  // Names match without regard to case and the first match wins. A missing header and one with an
  // empty value both give an empty string.
  for (auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return {};
}

void NSURLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& name) {
  // Removes every spelling of the name first, so one entry remains, now last in the list. An empty
  // value is stored here as such, whereas the request serialiser's setter takes it as a removal.
  std::erase_if(headers, [&](auto& kv) { return lower(kv.first) == lower(name); });
  headers.emplace_back(name, value);
}

// "Application/JSON ; charset=utf-8" becomes "application/json": lowered, cut at the semicolon,
// then stripped of trailing blanks. Without a Content-Type header the result is empty.
std::string NSHTTPURLResponse::MIMEType() const {
  std::string ct = lower(valueForHTTPHeaderField("Content-Type"));
  auto semi = ct.find(';');
  if (semi != std::string::npos) ct.erase(semi);
  // When nothing but blanks is left, or nothing at all, find_last_not_of gives npos; npos + 1
  // wraps to 0 and the whole string is erased.
  ct.erase(ct.find_last_not_of(" \t") + 1);
  return ct;
}

std::string NSHTTPURLResponse::valueForHTTPHeaderField(const std::string& name) const {
  if (!allHeaderFields) return {};
  for (auto& [k, v] : *allHeaderFields)
    if (lower(k) == lower(name)) return platform::stringValue(v);
  return {};
}

NSURLSessionTask::State NSURLSessionTask::state() const {
  std::lock_guard<std::mutex> g(m_);
  return state_;
}

// Only asks for the end: the task stays in Canceling until the engine's done callback sets
// Completed and delivers the completion. If the transfer had already ended by itself, that outcome
// stands.
void NSURLSessionTask::cancel() {
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> g(m_);
    // A second cancel, or one after the task completed, does nothing.
    if (state_ != State::Running) return;
    state_ = State::Canceling;
    // start() holds the same mutex until the engine's id is stored, so a cancel from another
    // thread waits for the id rather than finding 0. The engine is then called with the lock
    // released.
    id = engineId_;
  }
  if (id) platform::net::CurlEngine::instance().cancel(id);
}

std::shared_ptr<NSHTTPURLResponse> NSURLSessionTask::response() const {
  std::lock_guard<std::mutex> g(m_);
  return response_;
}

std::shared_ptr<NSError> NSURLSessionTask::error() const {
  std::lock_guard<std::mutex> g(m_);
  return error_;
}

// ---------------------------------------------------------------- multipart forms

void MultipartFormData::appendPartWithFormDataName(const NSData& data, const std::string& name) {
  // The fields are name, data, file name, content type and file path. An empty file name makes
  // this a plain field, and the empty path makes the engine send the bytes held in data.
  parts.push_back({name, data.toString(), "", "", ""});
}

void MultipartFormData::appendPartWithFileDataNameFileNameMimeType(const NSData& data, const std::string& name,
                                                                   const std::string& fileName,
                                                                   const std::string& mimeType) {
  parts.push_back({name, data.toString(), fileName, mimeType, ""});
}

bool MultipartFormData::appendPartWithFileURLNameFileNameMimeTypeError(const std::string& path, const std::string& name,
                                                                       const std::string& fileName,
                                                                       const std::string& mimeType,
                                                                       std::shared_ptr<NSError>* error) {
  // The file is read whole into memory now, not when the transfer runs, so later changes to it
  // don't reach the upload and an unreadable file is reported before any request is sent.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = NSError::make("NSCocoaErrorDomain", 260, NSDictionary::make({{"NSFilePath", platform::str(path)}}));
    return false;
  }
  std::ostringstream s;
  // For an empty file this sets the failbit of s, because no character was inserted; s.str() still
  // gives the empty string, so the part is added with no bytes.
  s << in.rdbuf();
  parts.push_back({name, s.str(), fileName, mimeType, ""});
  return true;
}

// ---------------------------------------------------------------- request serialiser

HTTPRequestSerializer::HTTPRequestSerializer() {
  headers_.emplace_back("Accept-Language", "zh-Hans-CN;q=1, en;q=0.9");
  headers_.emplace_back("User-Agent", defaultUserAgent());
}

void HTTPRequestSerializer::setValueForHTTPHeaderField(const std::string& value, const std::string& name) {
  std::lock_guard<std::mutex> g(m_);
  std::erase_if(headers_, [&](auto& kv) { return lower(kv.first) == lower(name); });
  // An empty value drops the header, defaults such as User-Agent included, from requests built
  // afterwards.
  if (!value.empty()) headers_.emplace_back(name, value);
}

void HTTPRequestSerializer::setQueryStringSerializationWithBlock(QueryBlock block) {
  std::lock_guard<std::mutex> g(m_);
  queryBlock_ = std::move(block);
}

void HTTPRequestSerializer::clearQueryStringSerialization() {
  std::lock_guard<std::mutex> g(m_);
  queryBlock_ = nullptr;
}

bool HTTPRequestSerializer::hasCustomQueryStringSerialization() const {
  std::lock_guard<std::mutex> g(m_);
  return static_cast<bool>(queryBlock_);
}

// Works on bytes, so a UTF-8 character of two bytes becomes two escapes. A space (0x20) has the
// high half 2 and the low half 0 and gives "%20"; "+" gives "%2B". "/" and "?" stay as they are,
// since a query may hold them.
std::string HTTPRequestSerializer::percentEscape(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '?') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string HTTPRequestSerializer::standardQueryString(const std::shared_ptr<NSDictionary>& params) {
  if (!params) return {};
  std::vector<std::string> pairs;
  appendPairs("", params, pairs);
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) out += (i ? "&" : "") + pairs[i];
  return out;
}

// The block is copied under the lock and called after its release. It may therefore use this
// serialiser itself; with the mutex still held, such a call would lock it twice.
std::string HTTPRequestSerializer::queryStringFromParameters(const std::shared_ptr<NSDictionary>& params) const {
  QueryBlock block;
  {
    std::lock_guard<std::mutex> g(m_);
    block = queryBlock_;
  }
  return block ? block(params) : standardQueryString(params);
}

std::shared_ptr<NSURLRequest> HTTPRequestSerializer::requestWithMethodURLStringParametersError(
    const std::string& method, const std::string& URLString, const std::shared_ptr<NSDictionary>& params,
    std::shared_ptr<NSError>* error) {
  // The parser serves only as a check: its handle is freed at once and the request keeps the URL
  // as it was written. With flags 0 libcurl guesses no scheme, so "host/path" is refused.
  CURLU* u = curl_url();
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, URLString.c_str(), 0);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) {
    if (error) *error = makeURLError(NSURLError::BadURL, URLString);
    return nullptr;
  }
  auto r = std::make_shared<NSURLRequest>();
  r->URL = URLString;
  r->HTTPMethod = method;
  {
    std::lock_guard<std::mutex> g(m_);
    // The headers are copied, so later changes to the serialiser leave a request already built
    // untouched.
    r->headers = headers_;
    r->timeoutInterval = timeoutInterval;
    r->cachePolicy = cachePolicy;
  }
  if (params) {
    std::string query = queryStringFromParameters(params);
    if (method == "GET" || method == "HEAD" || method == "DELETE") {
      // The parameters join a query the URL already has: "/p?a=1" with b=2 becomes "/p?a=1&b=2",
      // while "/p" becomes "/p?b=2". An empty query adds no lone "?".
      if (!query.empty()) r->URL += (URLString.find('?') == std::string::npos ? "?" : "&") + query;
    } else {
      r->HTTPBody = query;
      // A Content-Type set on the serialiser wins, so a custom query block that writes another
      // format can be paired with its own type. Without parameters, neither a body nor this header
      // is added.
      if (r->valueForHTTPHeaderField("Content-Type").empty())
        r->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    }
  }
  return r;
}

std::shared_ptr<NSURLRequest>
HTTPRequestSerializer::multipartFormRequestWithMethodURLStringParametersConstructingBodyWithBlockError(
    const std::string& method, const std::string& URLString, const std::shared_ptr<NSDictionary>& params,
    const std::function<void(MultipartFormData&)>& block, std::shared_ptr<NSError>* error) {
  // Null is passed for the parameters on purpose: they become form parts below. Passing them here
  // would also put them in the body and set the urlencoded Content-Type, where libcurl has to
  // write the multipart one with its boundary.
  auto r = requestWithMethodURLStringParametersError(method, URLString, nullptr, error);
  if (!r) return nullptr;
  MultipartFormData form;
  if (params) {
    std::vector<std::string> pairs;
    for (auto& [k, v] : *params) {
      // A null parameter is left out of the form entirely, unlike in a query string, where its
      // bare name remains.
      if (!v || isNSNull(v)) continue;
      // NSData goes in byte for byte. Anything else is sent as its description, so a nested
      // dictionary or array becomes one text part and is not spread over several names.
      if (auto d = cast<NSData>(v)) form.appendPartWithFormDataName(*d, k);
      else form.appendPartWithFormDataName(NSData(v->description()), k);
    }
  }
  // Runs before this method returns, so it may refer to the caller's locals. Its parts follow
  // those of the parameters.
  if (block) block(form);
  r->multipart = true;
  r->parts = std::move(form.parts);
  return r;
}

// ---------------------------------------------------------------- response serialiser

HTTPResponseSerializer::HTTPResponseSerializer() = default;

bool HTTPResponseSerializer::validateResponseDataError(const NSHTTPURLResponse& response, const std::string& data,
                                                       std::shared_ptr<NSError>* error) const {
  auto makeError = [&](long long code, const std::string& text, const std::shared_ptr<NSError>& underlying) {
    auto info = NSMutableDictionary::make();
    info->setObjectForKey(NSString::make(text), "NSLocalizedDescription");
    info->setObjectForKey(NSString::make(response.URL), "NSErrorFailingURLKey");
    info->setObjectForKey(NSNumber::make(static_cast<long long>(response.statusCode)), "statusCode");
    info->setObjectForKey(NSData::make(data), "com.velnoria.serialization.response.error.data");
    info->setObjectForKey(underlying, NSUnderlyingErrorKey);
    return NSError::make(kResponseSerializationErrorDomain, code, info);
  };
  std::shared_ptr<NSError> typeError;
  // An empty set of acceptable types switches the check off, and an empty body passes with any
  // type. A body without a Content-Type has the type "" and fails unless the set holds that.
  if (!acceptableContentTypes.empty() && !data.empty()) {
    std::string mime = response.MIMEType();
    if (!acceptableContentTypes.count(mime))
      typeError = makeError(NSURLError::CannotDecodeContentData, "Request failed: unacceptable content-type: " + mime,
                            nullptr);
  }
  // A bad status is what the caller acts on (a 503 error page fails over like any 5xx); an
  // unacceptable content type as well is kept beneath it.
  if (response.statusCode < minAcceptableStatus || response.statusCode > maxAcceptableStatus) {
    if (error)
      *error = makeError(NSURLError::BadServerResponse,
                         "Request failed: status code (" + std::to_string(response.statusCode) + ")", typeError);
    return false;
  }
  if (typeError) {
    if (error) *error = typeError;
    return false;
  }
  return true;
}

Id HTTPResponseSerializer::responseObjectForResponseDataError(const NSHTTPURLResponse& response,
                                                              const std::string& data,
                                                              std::shared_ptr<NSError>* error) const {
  if (!validateResponseDataError(response, data, error)) return nullptr;
  return NSData::make(data);
}

JSONResponseSerializer::JSONResponseSerializer() {
  // Entries must be in lower case, because MIMEType() lowers what it is compared with.
  acceptableContentTypes = {"application/json", "text/json", "text/javascript"};
}

Id JSONResponseSerializer::responseObjectForResponseDataError(const NSHTTPURLResponse& response,
                                                              const std::string& data,
                                                              std::shared_ptr<NSError>* error) const {
  if (!validateResponseDataError(response, data, error)) return nullptr;
  // A body of nothing but white space holds no object, and that is no error.
  if (data.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
  std::shared_ptr<NSError> jsonError;
  // A null object from here comes with the parser's error, while the blank body above gives null
  // and leaves the error alone. Callers must test the error, not the object, to tell success from
  // failure.
  Id object = NSJSONSerialization::JSONObjectWithDataOptionsError(NSData(data), readingOptions, &jsonError);
  if (!object && error) *error = jsonError;
  return object;
}

// ---------------------------------------------------------------- session manager

namespace {
// What a finished transfer gives: the response (null when none came), the decoded object and
// the error.
Id transferOutcome(const platform::net::TransferResult& r, const std::string& url,
                   const std::shared_ptr<HTTPResponseSerializer>& serializer,
                   std::shared_ptr<NSHTTPURLResponse>* responseOut, std::shared_ptr<NSError>* errorOut) {
  auto response = std::make_shared<NSHTTPURLResponse>();
  // After redirects this is the address that answered last; the requested one serves only when
  // libcurl named none.
  response->URL = r.effectiveURL.empty() ? url : r.effectiveURL;
  response->statusCode = r.status;
  auto headers = NSMutableDictionary::make();
  for (auto& [k, v] : r.headers) headers->setObjectForKey(NSString::make(v), k);
  response->allHeaderFields = headers;

  std::shared_ptr<NSError> error;
  Id object;
  long long code = NSURLErrorCodeForTransfer(r);
  // The serialiser is not run on a failed transfer, so a body cut short is never decoded. The
  // response is kept when a status had arrived: a connection lost halfway through a 200 gives both
  // a response and an error.
  if (code != 0) {
    error = makeURLError(code, url, r.curlError);
    response = r.status ? response : nullptr;
  } else if (serializer) {
    object = serializer->responseObjectForResponseDataError(*response, r.body, &error);
  } else {
    object = NSData::make(r.body);
  }
  *responseOut = response;
  *errorOut = error;
  return object;
}
// The transfer that carries a request.
platform::net::TransferRequest transferFor(const NSURLRequest& request, std::size_t maxResponseBytes) {
  // Fields not set here keep their defaults: redirects are followed, the body is collected in the
  // result and blocksCaller is false, which the synchronous send changes itself.
  platform::net::TransferRequest t;
  t.method = request.HTTPMethod;
  t.url = request.URL;
  t.headers = request.headers;
  t.body = request.HTTPBody;
  t.multipart = request.multipart;
  t.parts = request.parts;
  t.timeoutSeconds = request.timeoutInterval;
  t.maxResponseBytes = maxResponseBytes;
  t.sendAtMostOnce = request.sendAtMostOnce;
  return t;
}
}  // namespace

std::shared_ptr<HTTPSessionManager> HTTPSessionManager::manager() { return std::make_shared<HTTPSessionManager>(); }

HTTPSessionManager::HTTPSessionManager()
    : requestSerializer(std::make_shared<HTTPRequestSerializer>()),
      responseSerializer(std::make_shared<JSONResponseSerializer>()) {}

// The hook belongs to the process, not to one manager, and an empty one turns it off.
void HTTPSessionManager::setTaskEndedHookForTesting(TaskEndedHook hook) {
  taskEndedHook().with([&](TaskEndedHook& slot) { slot = std::move(hook); });
}

std::vector<std::shared_ptr<NSURLSessionTask>> HTTPSessionManager::tasks() {
  std::lock_guard<std::mutex> g(m_);
  std::vector<std::shared_ptr<NSURLSessionTask>> out;
  std::erase_if(tasks_, [](auto& w) { return w.expired(); });
  for (auto& w : tasks_) {
    auto t = w.lock();
    if (!t) continue;
    // Declared after t, so the mutex is unlocked before t lets go of what may be the last
    // reference to the task.
    std::lock_guard<std::mutex> tg(t->m_);
    // The test is the queued flag, not the state: a task can already read Completed and still be
    // listed while its completion is on its way to the queue.
    if (!t->completionQueued_) out.push_back(t);
  }
  return out;
}

// Such a task never enters tasks_ and never reaches the task-ended hook; only its state, error and
// completion behave like those of a transfer.
void HTTPSessionManager::failSoon(const std::shared_ptr<NSURLSessionTask>& task, const std::shared_ptr<NSError>& error,
                                  Completion completion) {
  {
    std::lock_guard<std::mutex> g(task->m_);
    task->state_ = NSURLSessionTask::State::Completed;
    task->error_ = error;
  }
  completionQueue->async([task, completion = std::move(completion), error] {
    if (completion) completion(nullptr, nullptr, error);
  });
  std::lock_guard<std::mutex> g(task->m_);
  task->completionQueued_ = true;
}

std::shared_ptr<NSURLSessionTask> HTTPSessionManager::start(const std::shared_ptr<NSURLRequest>& request,
                                                            Completion completion, ProgressBlock progress) {
  auto task = std::make_shared<NSURLSessionTask>();
  task->identifier_ = ++gTaskIds;
  task->request_ = request;
  {
    std::lock_guard<std::mutex> g(m_);
    // The list holds weak references, so finished tasks are dropped here and in tasks(); otherwise
    // it would grow with every request.
    std::erase_if(tasks_, [](auto& w) { return w.expired(); });
    tasks_.push_back(task);
  }
  platform::net::TransferRequest t = transferFor(*request, maxResponseBytes);

  // Serialiser and queue are taken now, so replacing them on the manager affects later requests
  // only. The callback doesn't capture the manager, which may therefore be gone before the
  // transfer ends.
  auto serializer = responseSerializer;
  platform::DispatchQueue* queue = completionQueue;
  auto done = [task, serializer, queue, completion = std::move(completion)](platform::net::TransferResult r) mutable {
    std::shared_ptr<NSHTTPURLResponse> response;
    std::shared_ptr<NSError> error;
    Id object = transferOutcome(r, task->request_->URL, serializer, &response, &error);
    {
      std::lock_guard<std::mutex> g(task->m_);
      task->state_ = NSURLSessionTask::State::Completed;
      task->response_ = response;
      task->error_ = error;
    }
    // Called on the thread that finished the transfer, before the completion is queued. The state
    // is already Completed and the task's lock is free, so the hook can query the task.
    if (auto ended = taskEndedHook().copy()) ended(task);
    // The task stays alive until its completion has run.
    queue->async([task, completion = std::move(completion), response, object, error] {
      if (completion) completion(response, object, error);
    });
    // Only now does the task leave the manager's list: a caller that finds the list empty finds
    // every completion queued.
    std::lock_guard<std::mutex> g(task->m_);
    task->completionQueued_ = true;
  };
  platform::net::CurlEngine::Progress onProgress;
  if (progress) {
    // The engine reports the upload first and then the download, so the count can start again from
    // a low value. The total is 0 while the length of the answer is unknown.
    onProgress = [progress, queue](int64_t done, int64_t total) {
      auto p = std::make_shared<NSProgress>();
      p->completedUnitCount = done;
      p->totalUnitCount = total;
      queue->async([progress, p] { progress(p); });
    };
  }
  // Held across submit so that done, which needs this lock, can't complete the task before
  // engineId_ is stored. This relies on submit never calling done itself, which would lock the
  // mutex twice. The engine's transfer-start hook does run inside submit, so it must not query
  // this task.
  std::lock_guard<std::mutex> g(task->m_);
  task->engineId_ = platform::net::CurlEngine::instance().submit(std::move(t), std::move(done), std::move(onProgress));
  return task;
}

// Blocks the calling thread and decodes the answer on it. It must not be called on the engine's
// thread, which would then wait for a result that only it can deliver. No task is made, so tasks()
// doesn't show the transfer.
Id HTTPSessionManager::sendSynchronousRequestReturningResponseError(const std::shared_ptr<NSURLRequest>& request,
                                                                   std::shared_ptr<NSHTTPURLResponse>* response,
                                                                   std::shared_ptr<NSError>* error) {
  std::shared_ptr<NSHTTPURLResponse> r;
  std::shared_ptr<NSError> e;
  Id object;
  if (!request) {
    e = makeURLError(NSURLError::BadURL);
  } else {
    // The engine calls `done` exactly once, on its own thread; the wait below ends with it.
    auto result = std::make_shared<std::promise<platform::net::TransferResult>>();
    auto future = result->get_future();
    auto& engine = platform::net::CurlEngine::instance();
    platform::net::TransferRequest transfer = transferFor(*request, maxResponseBytes);
    transfer.blocksCaller = true;
    const auto id = engine.submit(std::move(transfer), [result](platform::net::TransferResult tr) { result->set_value(std::move(tr)); });
    // The transfer's own time-out ends it; should the engine hang past it, give up on it. A program
    // that keeps the time-outs itself ends it by its own reckoning.
    const double bound = (request->timeoutInterval > 0 ? request->timeoutInterval : 60) + 30;
    if (engine.timeoutsKeptByCaller()) future.wait();
    else if (future.wait_for(std::chrono::duration<double>(bound)) != std::future_status::ready) engine.cancel(id);
    // After a cancel, get() still waits until the engine has finished the transfer. The error is
    // then Cancelled rather than TimedOut, unless the transfer ended by itself in the meantime.
    object = transferOutcome(future.get(), request->URL, responseSerializer, &r, &e);
  }
  if (response) *response = r;
  if (error) *error = e;
  return object;
}

std::shared_ptr<NSURLSessionTask> HTTPSessionManager::dataTaskWithRequestCompletionHandler(
    const std::shared_ptr<NSURLRequest>& request, Completion completion, ProgressBlock progress) {
  return start(request, std::move(completion), std::move(progress));
}

namespace {
// The completion has to exist before the task it reports, so it reads the task from a holder that
// startSplit fills once the task is made. The block on the queue owns the task while this runs.
HTTPSessionManager::Completion splitCompletion(std::shared_ptr<std::weak_ptr<NSURLSessionTask>> holder,
                                               HTTPSessionManager::Success success,
                                               HTTPSessionManager::Failure failure) {
  return [holder, success = std::move(success), failure = std::move(failure)](auto&, const Id& object,
                                                                              const std::shared_ptr<NSError>& error) {
    auto task = holder->lock();
    // Exactly one side is chosen, by the error alone. Success may receive a null object, for
    // instance for a JSON answer of only white space.
    if (error) {
      if (failure) failure(task, error);
    } else if (success) {
      success(task, object);
    }
  };
}
}  // namespace

// Returns a task in either case, so callers of GET and POST get a handle even for a malformed URL,
// and that failure reaches them through the failure block.
std::shared_ptr<NSURLSessionTask> HTTPSessionManager::startSplit(const std::shared_ptr<NSURLRequest>& request,
                                                                 const std::shared_ptr<NSError>& requestError,
                                                                 ProgressBlock progress, Success success,
                                                                 Failure failure) {
  auto holder = std::make_shared<std::weak_ptr<NSURLSessionTask>>();
  auto completion = splitCompletion(holder, std::move(success), std::move(failure));
  std::shared_ptr<NSURLSessionTask> task;
  if (request) {
    task = start(request, std::move(completion), std::move(progress));
  } else {
    // A request that could not be built fails like a transfer: later, on the completion queue.
    task = std::make_shared<NSURLSessionTask>();
    task->identifier_ = ++gTaskIds;
    failSoon(task, requestError, std::move(completion));
  }
  *holder = task;
  return task;
}

std::shared_ptr<NSURLSessionTask> HTTPSessionManager::GETParametersProgressSuccessFailure(
    const std::string& URLString, const std::shared_ptr<NSDictionary>& params, ProgressBlock progress,
    Success success, Failure failure, bool sendAtMostOnce) {
  std::shared_ptr<NSError> error;
  auto request = requestSerializer->requestWithMethodURLStringParametersError("GET", URLString, params, &error);
  // The request is null when the URL was refused; startSplit then reports the error. The flag must
  // be set before startSplit, which copies the request into the transfer.
  if (request) request->sendAtMostOnce = sendAtMostOnce;
  return startSplit(request, error, std::move(progress), std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionTask> HTTPSessionManager::POSTParametersConstructingBodyWithBlockProgressSuccessFailure(
    const std::string& URLString, const std::shared_ptr<NSDictionary>& params,
    std::function<void(MultipartFormData&)> block, ProgressBlock progress, Success success, Failure failure) {
  std::shared_ptr<NSError> error;
  // The form is complete, with any files the block appended already in memory, before the transfer
  // is submitted.
  auto request = requestSerializer->multipartFormRequestWithMethodURLStringParametersConstructingBodyWithBlockError(
      "POST", URLString, params, block, &error);
  return startSplit(request, error, std::move(progress), std::move(success), std::move(failure));
}
