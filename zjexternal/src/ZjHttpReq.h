#pragma once
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace zjexternal {

enum ZjHttpReqType : int32_t {
  ZjHttpReqTypeGet = 0,        // a plain GET
  ZjHttpReqTypePost = 1,       // a POST of a body the request object delivers through read
  ZjHttpReqTypeMultipart = 2,  // a multipart form POST of the form fields and the upload file
};

// An HTTP request of the native layers: URL, type, user agent, cookies, headers, form fields and
// one upload file. The maps are ordered by name, and go out in that order.
class ZjHttpReq {
 public:
  ZjHttpReq() = default;
  explicit ZjHttpReq(const std::string& url) : url_(url) {}
  virtual ~ZjHttpReq() = default;

  // Copies the next body bytes into the buffer (at most capacity); 0 at the end. The base
  // request has no body.
  virtual size_t read(char* buffer, size_t capacity);
  // The whole body's size in bytes.
  virtual int64_t getBodySize();

  void setUrl(const std::string& url) { url_ = url; }
  const std::string& getUrl() const { return url_; }
  ZjHttpReqType getType() const { return type_; }
  void setMultipartForm() { type_ = ZjHttpReqTypeMultipart; }

  // Form field name and file path of the multipart form's file part; an empty name: no file part.
  void setUploadFile(const std::pair<std::string, std::string>& file) { uploadFile_ = file; }
  std::pair<std::string, std::string> getUploadFile() const { return uploadFile_; }
  // Sets a form field, replacing an earlier value of the name.
  void addFormField(const std::string& name, const std::string& value) { formFields_[name] = value; }

  // True for a request with an effect on the server (an order, a payment): the client sends it
  // at most once per perform. libcurl would send a request again on a new connection when the
  // reused connection it went out on closed before any answer; such a perform fails instead.
  void setSendAtMostOnce(bool once) { sendAtMostOnce_ = once; }
  bool sendsAtMostOnce() const { return sendAtMostOnce_; }

  // The user agent becomes "iOS-async-http/zj-acc-sdk/version-" and the SDK version text.
  void setUserAgent(const std::string& sdkVersion);
  const std::string& getUserAgent() const { return userAgent_; }

  // The maps themselves, to be filled in place.
  std::map<std::string, std::string>& getCookies() { return cookies_; }
  std::map<std::string, std::string>& getHeaders() { return headers_; }
  std::map<std::string, std::string>& getFormFields() { return formFields_; }

 protected:
  void setType(ZjHttpReqType type) { type_ = type; }

 private:
  ZjHttpReqType type_ = ZjHttpReqTypeGet;
  std::string url_;
  std::string userAgent_;
  bool sendAtMostOnce_ = false;
  std::pair<std::string, std::string> uploadFile_;
  std::map<std::string, std::string> cookies_;
  std::map<std::string, std::string> headers_;
  std::map<std::string, std::string> formFields_;
};

// A POST whose body is a text.
class ZjHttpReqPostString : public ZjHttpReq {
 public:
  ZjHttpReqPostString() { setType(ZjHttpReqTypePost); }
  explicit ZjHttpReqPostString(const std::string& url) : ZjHttpReq(url) { setType(ZjHttpReqTypePost); }

  // Sets the body and starts delivering it from its beginning.
  void setBody(const std::string& body);
  const std::string& getBody() const { return body_; }

  size_t read(char* buffer, size_t capacity) override;
  int64_t getBodySize() override { return static_cast<int64_t>(body_.size()); }

 private:
  std::string body_;
  int64_t readPos_ = 0;  // bytes already delivered
};

// A POST whose body is a file's bytes followed by the closing boundary line
// "\r\n--zjremoteboundary3ef7ab26eea1cd9fe3dd7ba4ef5aa--\r\n".
class ZjHttpReqPostFile : public ZjHttpReq {
 public:
  ZjHttpReqPostFile() { setType(ZjHttpReqTypePost); }
  explicit ZjHttpReqPostFile(const std::string& url) : ZjHttpReq(url) { setType(ZjHttpReqTypePost); }

  void setFilePath(const std::string& path) { filePath_ = path; }
  const std::string& getFilePath() const { return filePath_; }

  // Head, then the file's bytes, then the tail, across calls; 0 at the end or when the file
  // cannot be opened.
  size_t read(char* buffer, size_t capacity) override;
  // Head + file size + tail; 0 when the file cannot be opened. Does not move the read position.
  int64_t getBodySize() override;

 private:
  bool openFile();

  std::string filePath_;
  std::ifstream file_;
  bool opened_ = false;
  std::string head_;  // empty: nothing sets it
  std::string tail_ = "\r\n--zjremoteboundary3ef7ab26eea1cd9fe3dd7ba4ef5aa--\r\n";
  int64_t delivered_ = 0;
  int64_t fileSize_ = 0;
};

}  // namespace zjexternal
