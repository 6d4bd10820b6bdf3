#pragma once
// The operator's web pages as real HTML with scripts: the files of the sandbox's pages folder
// (sandbox/pages/ in the source tree, or the folder VELNORIA_SANDBOX_PAGES names), served under
// "/pages/" on a plain and an HTTPS listener of their own; a page is served as its file stands, so
// a new page is one more file in the folder. Tests script further answers on either listener as on any ScriptedServer.
#include <string>

#include "sandbox/ScriptedServer.h"

namespace sandbox {

class WebPages {
 public:
  WebPages();
  ScriptedServer& plain() { return plain_; }
  ScriptedServer& secure() { return secure_; }
  const ScriptedServer& plain() const { return plain_; }
  const ScriptedServer& secure() const { return secure_; }
  // "http://127.0.0.1:<port>/pages/<name>" and its https twin.
  std::string plainURL(const std::string& name) const { return plain_.baseURL() + "/pages/" + name; }
  std::string secureURL(const std::string& name) const { return secure_.baseURL() + "/pages/" + name; }

  // Serves the pages folder under "/pages/" on a server (as its fallback).
  static void serveOn(ScriptedServer& server);
  // The answer for a request path: the file under "/pages/", else 404. Paths that step outside
  // the folder are refused.
  static Answer pageAnswer(const std::string& path);
  static std::string folder();

 private:
  ScriptedServer plain_;
  ScriptedServer secure_;
};

}  // namespace sandbox
