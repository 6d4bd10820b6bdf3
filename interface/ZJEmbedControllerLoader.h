#pragma once
// A placeholder button in a nib that embeds a child controller in its place: on waking from the
// nib it sends its touch-up-inside actions, which fire the EmbedControllerSegue the nib connects
// to it. The first loader to wake exchanges, once per process, UIViewController's
// "prepareForSegue:sender:" with the category's "ZJEmbedControllerLoader_prepareForSegue:sender:",
// which hands the loader to an embed segue it fires and then runs the controller's own
// "prepareForSegue:sender:" (under the exchanged name), for every segue of every controller.
#include <memory>

#include "platform/ui/UIKit.h"

class ZJEmbedControllerLoader : public UIButton {
  VELNORIA_OBJECT(ZJEmbedControllerLoader, UIButton)
 public:
  using UIButton::UIButton;
  void awakeFromNib();

  static void registerMethods(platform::MethodTable<ZJEmbedControllerLoader>& t) {
    t.method("awakeFromNib", &ZJEmbedControllerLoader::awakeFromNib);
  }
};

namespace UIViewControllerZJEmbedControllerLoader {

// The exchange, once per process, on the main thread.
void install();
bool isInstalled();
// The replacement of "prepareForSegue:sender:": an embed segue fired by a loader gets it as its
// loader; then the controller's own preparation runs.
void ZJEmbedControllerLoader_prepareForSegueSender(UIViewController& receiver,
                                                   const std::shared_ptr<UIStoryboardSegue>& segue, const Id& sender);

}  // namespace UIViewControllerZJEmbedControllerLoader
