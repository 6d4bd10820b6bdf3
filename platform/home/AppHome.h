#pragma once
// The application's home folder: everything the application writes lives below it.
// The VELNORIA_HOME setting names it; without it, $HOME/.velnoria (or /tmp/velnoria).
// This piece has no dependencies so that every layer, the native ones included, can use it.
#include <string>

namespace platform {

struct AppHome {
  // The home folder, read from the setting each time (tests switch it between cases).
  static std::string root();
  static std::string documents();    // <root>/Documents
  static std::string library();      // <root>/Library
  static std::string caches();       // <root>/Library/Caches
  static std::string preferences();  // <root>/Library/Preferences
  static std::string temporary();    // <root>/tmp
  // Creates the folder and its parents (mode 0700 for the ones it creates); true when it exists
  // (else errno says why).
  [[nodiscard]] static bool ensureFolder(const std::string& path);
  // A standard folder as a look-up hands it out: created when missing; one that cannot be made
  // is reported on standard error and its path returned all the same (what is then written
  // below it fails where it is written).
  static std::string lookUpFolder(const std::string& path);
  // Tests: overrides the setting for this process (empty text goes back to the environment).
  static void setRootForTesting(const std::string& path);
};

}  // namespace platform
