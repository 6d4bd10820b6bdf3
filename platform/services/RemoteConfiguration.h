#pragma once
// The remote configuration client: named text parameters that the operator's configuration
// service hands the application, read by name.
//
// The stand-in fetches nothing: its parameters are what was last put into it, the way a refresh
// from the service would (the application shell, a test or a desktop run sets them). Nothing is
// kept across processes. Thread-safe.
//
//   RemoteConfiguration::setParameter("3.2.0_switch", "dorvik_velnoria_ios_appstore_switch");
//   RemoteConfiguration::parameter("3.2.0_switch");   // that text; nullopt for an unknown name
#include <optional>
#include <string>

class RemoteConfiguration {
 public:
  // The parameter's text; nullopt when the configuration has no such parameter.
  static std::optional<std::string> parameter(const std::string& name);
  // Sets (or, with nullopt, removes) a parameter, as a refresh from the service would.
  static void setParameter(const std::string& name, const std::optional<std::string>& value);
  // Starts the client with the application's key of the usage-statistics service (the service
  // knows the application by it); the key of the last start, nullopt before any.
  static void startWithAppKey(const std::string& appKey);
  static std::optional<std::string> startedAppKey();
};
