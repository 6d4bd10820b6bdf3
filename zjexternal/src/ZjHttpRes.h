#pragma once
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace zjexternal {

// An HTTP response of the native layers: status code, headers, and a body that a subclass
// collects.
class ZjHttpRes {
 public:
  ZjHttpRes() = default;
  virtual ~ZjHttpRes() = default;
  ZjHttpRes(const ZjHttpRes&) = delete;
  ZjHttpRes& operator=(const ZjHttpRes&) = delete;

  // Takes body bytes; returns how many it took (fewer ends the transfer with an error).
  virtual size_t write(const char* bytes, size_t length) = 0;
  // The body is complete. The client never calls it; the owner does when it wants to.
  virtual void finish() {}
  // Forgets the body received so far.
  virtual void clear() {}

  void setResponseCode(int64_t code) { responseCode_ = code; }
  // 0 when no response was read.
  int64_t getResponseCode() const { return responseCode_; }
  // The value stored under exactly that name; empty when none.
  std::string getHeader(const std::string& name) const;
  // Stores the value; a name that already has a non-empty value gets the new value appended
  // to it directly, without a separator (values keep their closing "\r\n").
  void addHeader(const std::string& name, const std::string& value);
  const std::map<std::string, std::string>& getHeaders() const { return headers_; }
  // Status 0, no headers, then clear(). The client calls it before each transfer.
  void reset();

 private:
  int64_t responseCode_ = 0;
  std::map<std::string, std::string> headers_;
};

// Collects the body into a text.
class ZjHttpResString : public ZjHttpRes {
 public:
  size_t write(const char* bytes, size_t length) override;
  void clear() override { body.clear(); }
  std::string getBody() const { return body; }

  std::string body;  // the body received so far
};

// Writes the body into a file, opened (and truncated) on the first write.
class ZjHttpResFile : public ZjHttpRes {
 public:
  ZjHttpResFile() = default;
  explicit ZjHttpResFile(const std::string& path) : filePath_(path) {}
  ~ZjHttpResFile() override;

  void setFilePath(const std::string& path) { filePath_ = path; }
  const std::string& getFilePath() const { return filePath_; }

  // 0 with no path set or when the file cannot be opened; else writes and flushes the bytes.
  size_t write(const char* bytes, size_t length) override;
  // Closes the file.
  void finish() override;
  // Nothing to forget: the file is truncated when it is opened.
  void clear() override {}

 private:
  std::string filePath_;
  std::ofstream file_;
};

}  // namespace zjexternal
