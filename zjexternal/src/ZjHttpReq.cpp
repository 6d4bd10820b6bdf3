/*
 * Hands out a request body piece by piece: each read copies the next bytes into the caller's
 * buffer and advances a position kept in the object, so a body goes out once, front to back. A
 * text body starts again when it is set. A file body is opened and measured by whichever of
 * getBodySize and read comes first, and both then work with that one measured size.
 */
#include "zjexternal/src/ZjHttpReq.h"

#include <algorithm>
#include <cstring>

namespace zjexternal {

size_t ZjHttpReq::read(char*, size_t) { return 0; }

int64_t ZjHttpReq::getBodySize() { return 0; }

void ZjHttpReq::setUserAgent(const std::string& sdkVersion) {
  userAgent_ = "iOS-async-http/zj-acc-sdk/version-" + sdkVersion;
}

void ZjHttpReqPostString::setBody(const std::string& body) {
  body_ = body;
  readPos_ = 0;
}

size_t ZjHttpReqPostString::read(char* buffer, size_t capacity) {
  const size_t pos = static_cast<size_t>(readPos_);
  if (buffer == nullptr || pos >= body_.size()) return 0;
  // With a 10-byte body, 8 bytes delivered and room for 4, n is min(4, 2) = 2; the next call finds
  // pos at 10 and returns 0.
  const size_t n = std::min(capacity, body_.size() - pos);
  std::memcpy(buffer, body_.data() + pos, n);
  readPos_ += static_cast<int64_t>(n);
  return n;
}

bool ZjHttpReqPostFile::openFile() {
  if (opened_) return true;
  file_.open(filePath_, std::ios::binary | std::ios::in);
  if (!file_.is_open()) return false;
  file_.seekg(0, std::ios::end);
  const std::streamoff end = file_.tellg();
  file_.seekg(0, std::ios::beg);
  if (end < 0 || !file_) {
    file_.close();
    return false;
  }
  fileSize_ = end;
  opened_ = true;
  return true;
}

int64_t ZjHttpReqPostFile::getBodySize() {
  if (!openFile()) return 0;
  return static_cast<int64_t>(head_.size()) + fileSize_ + static_cast<int64_t>(tail_.size());
}

size_t ZjHttpReqPostFile::read(char* buffer, size_t capacity) {
  if (buffer == nullptr || !openFile()) return 0;
  const int64_t headSize = static_cast<int64_t>(head_.size());
  const int64_t tailStart = headSize + fileSize_;
  const int64_t total = tailStart + static_cast<int64_t>(tail_.size());
  size_t written = 0;
  // One call may cross from one part to the next: with an empty head, a 10-byte file and room for
  // 16, the first pass copies the 10 file bytes and the second the first 6 of the tail.
  while (written < capacity && delivered_ < total) {
    const size_t room = capacity - written;
    size_t n = 0;
    if (delivered_ < headSize) {
      n = std::min(room, static_cast<size_t>(headSize - delivered_));
      std::memcpy(buffer + written, head_.data() + delivered_, n);
    } else if (delivered_ < tailStart) {
      const size_t want = std::min(room, static_cast<size_t>(tailStart - delivered_));
      file_.read(buffer + written, static_cast<std::streamsize>(want));
      n = static_cast<size_t>(file_.gcount());
      if (n == 0) break;  // the file ended early (it shrank): the body comes up short
    } else {
      const size_t offset = static_cast<size_t>(delivered_ - tailStart);
      n = std::min(room, tail_.size() - offset);
      std::memcpy(buffer + written, tail_.data() + offset, n);
    }
    written += n;
    delivered_ += static_cast<int64_t>(n);
  }
  return written;
}

}  // namespace zjexternal
