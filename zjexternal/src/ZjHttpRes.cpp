/*
 * Gathers a response as it arrives: headers by name, body bytes into a text or a file. A write
 * reports failure by returning 0 instead of the length given.
 */
#include "zjexternal/src/ZjHttpRes.h"

namespace zjexternal {

std::string ZjHttpRes::getHeader(const std::string& name) const {
  auto it = headers_.find(name);
  return it == headers_.end() ? std::string() : it->second;
}

void ZjHttpRes::addHeader(const std::string& name, const std::string& value) {
  headers_[name] += value;
}

void ZjHttpRes::reset() {
  responseCode_ = 0;
  headers_.clear();
  // Virtual, so the subclass decides what happens to its body.
  clear();
}

size_t ZjHttpResString::write(const char* bytes, size_t length) {
  if (bytes == nullptr) return 0;
  body.append(bytes, length);
  return length;
}

ZjHttpResFile::~ZjHttpResFile() { finish(); }

size_t ZjHttpResFile::write(const char* bytes, size_t length) {
  if (filePath_.empty() || bytes == nullptr) return 0;
  if (!file_.is_open()) {
    file_.open(filePath_, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!file_.is_open()) return 0;
  }
  file_.write(bytes, static_cast<std::streamsize>(length));
  // Without the flush, a buffered write's error could stay hidden until a later call, past the
  // check below.
  file_.flush();
  if (!file_) return 0;  // a failed write (disk full) ends the transfer with an error
  return length;
}

void ZjHttpResFile::finish() {
  if (file_.is_open()) file_.close();
}

}  // namespace zjexternal
