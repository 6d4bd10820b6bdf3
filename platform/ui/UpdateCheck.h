#pragma once
// The update-check client: at launch the application asks whether the store has a newer version
// and, if so, the client offers it in an alert with the titles the application gives.
//
// The stand-in notes each check in the stand-in journal; the store's newest version is the setting
// VELNORIA_STORE_VERSION (absent: nothing newer). A newer version than the bundle's short version
// shows the alert (title, the version as message, cancel and other titles) on the main queue;
// its other button opens the store's page. Main thread.
#include <optional>
#include <string>

class UpdateCheck {
 public:
  static void checkUpdateWithTitles(const std::string& title, const std::string& cancelTitle,
                                    const std::string& otherTitle, const std::string& appKey,
                                    const std::string& channel);
  // Whether `candidate` is a later dotted version than `current` ("3.10" after "3.9").
  static bool isNewerVersion(const std::string& candidate, const std::string& current);
};
