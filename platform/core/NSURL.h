#pragma once
// The platform's URL object: a text checked against the characters a URL may hold and cut into
// its parts (scheme, host, port, path, query, fragment), and the platform's path-text helpers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Values.h"

class NSURL : public NSObject {
  VELNORIA_OBJECT(NSURL, NSObject)
 public:
  // Null for a text that is no URL: one holding characters a URL may not hold (space, control
  // and non-ASCII characters, '"', '<', '>', '\', '^', '`', '{', '|', '}'), a "%" that does not
  // begin an escape of two hexadecimal digits, or a second "#". Relative URLs are URLs.
  static std::shared_ptr<NSURL> URLWithString(const std::string& text);
  // A file URL of an absolute path (escaped as a URL needs).
  static std::shared_ptr<NSURL> fileURLWithPath(const std::string& path);

  const std::string& absoluteString() const { return text_; }
  // Nullopt when the URL has no such part; the texts are as they stand in the URL.
  const std::optional<std::string>& scheme() const { return scheme_; }
  const std::optional<std::string>& host() const { return host_; }
  std::optional<int> port() const { return port_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  // The path with its escapes decoded, without a final "/" (but "/" for the root).
  std::string path() const;
  std::string lastPathComponent() const;
  bool isFileURL() const { return scheme_ && *scheme_ == "file"; }

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override { return text_; }

  explicit NSURL(std::string text) : text_(std::move(text)) {}

 private:
  bool parse();
  std::string text_;
  std::optional<std::string> scheme_, host_, query_, fragment_;
  std::optional<int> port_;
  std::string rawPath_;
};

namespace platform::path {

// The last component of a path ("/tmp/a.txt" gives "a.txt", "/tmp/" gives "tmp", "/" gives "/").
std::string lastPathComponent(std::string_view path);
// The extension of the last component without its dot ("" when it has none).
std::string pathExtension(std::string_view path);
// The path without the last component's extension (and without a final "/").
std::string stringByDeletingPathExtension(std::string_view path);
// Escapes decoded, except those that stand for one of the characters of `leaveEscaped`;
// nullopt for a malformed escape or when the result is not UTF-8.
std::optional<std::string> removingPercentEncoding(std::string_view text, std::string_view leaveEscaped = {});

}  // namespace platform::path

// The web host of the platform's store: links to the store's application pages point there.
inline constexpr const char kStoreWebHost[] = "apps.velnoria-store.test";
