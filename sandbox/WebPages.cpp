/*
 * Serves files from a folder under "/pages/" by installing pageAnswer as a server's fallback. For
 * each request pageAnswer strips the prefix, has safeName vet the rest, reads the file and picks
 * the content type by its extension. No page is kept in memory, so an edited file shows at the
 * next request.
 */
#include "sandbox/WebPages.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "sandbox/SandboxSettings.h"

namespace sandbox {
namespace {
constexpr const char kPrefix[] = "/pages/";

bool safeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.size() > 200) return false;
  std::istringstream parts(name);
  // Splitting at each slash catches ".." as a whole part, so "a/../b" is refused while "a..b.html"
  // passes.
  for (std::string part; std::getline(parts, part, '/');)
    if (part.empty() || part == "." || part == "..") return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != '/') return false;
  return true;
}

std::string contentType(const std::string& name) {
  // The comparison is case-sensitive: "logo.PNG" is sent as application/octet-stream.
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js") return "application/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  return "application/octet-stream";
}
}  // namespace

std::string WebPages::folder() {
  return SandboxSettings::value("VELNORIA_SANDBOX_PAGES", VELNORIA_SANDBOX_PAGES_DIR);
}

Answer WebPages::pageAnswer(const std::string& path) {
  Answer a;
  // The answer starts out as the 404, so each early return below gives the same one.
  a.status = 404;
  a.contentType = "text/html; charset=utf-8";
  a.body = "<html><head><title>Not Found</title></head><body>no page</body></html>";
  if (path.rfind(kPrefix, 0) != 0) return a;
  const std::string name = path.substr(sizeof kPrefix - 1);
  if (!safeName(name)) return a;
  std::ifstream in(folder() + "/" + name, std::ios::binary);
  if (!in) return a;
  std::ostringstream body;
  body << in.rdbuf();
  a.status = 200;
  a.contentType = contentType(name);
  a.body = body.str();
  return a;
}

void WebPages::serveOn(ScriptedServer& server) {
  // The handler captures nothing, so it does not depend on a WebPages object's lifetime.
  server.setFallback([](const RecordedRequest& r) { return pageAnswer(r.path); });
}

WebPages::WebPages() : plain_(ScriptedServer::Scheme::Http), secure_(ScriptedServer::Scheme::Https) {
  serveOn(plain_);
  serveOn(secure_);
}

}  // namespace sandbox
