#pragma once
// A display link: sends its target an action at every frame of the screen, a frame every 1/60 s
// of the platform clock, once it is added to the main run loop, until it is invalidated.
//
// The main run loop keeps a link it runs until the link is invalidated. The target is not kept
// (the platform keeps it; here an owner that keeps its own link, as every owner does, could
// otherwise never go): a link whose target has gone sends nothing. A paused link sends nothing
// and keeps its place in the frame rhythm. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/Values.h"

class CADisplayLink : public NSObject {
  VELNORIA_OBJECT(CADisplayLink, NSObject)
 public:
  static constexpr double kFrameInterval = 1.0 / 60;

  // displayLinkWithTarget:selector:. The action gets the link as its argument when its name ends
  // with a colon.
  static std::shared_ptr<CADisplayLink> displayLinkWithTargetSelector(const Id& target, const std::string& selector);

  // addToRunLoop:forMode: of the main run loop (every mode is the main run loop's here). The
  // first frame comes one frame interval later; adding again does nothing.
  void addToMainRunLoop();
  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }
  // Ends the link: no frame is sent after this, and the run loop lets it go.
  void invalidate();
  bool isValid() const { return valid_; }
  // The clock time of the frame being sent (of the last one sent; 0 before the first).
  double timestamp() const { return timestamp_; }
  double duration() const { return kFrameInterval; }

  CADisplayLink(const Id& target, std::string selector);
  ~CADisplayLink() override;

 private:
  void scheduleFrame(std::uint64_t frame);
  void onFrame(std::uint64_t frame);
  WeakId target_;
  std::string selector_;
  bool paused_ = false;
  bool valid_ = true;
  bool added_ = false;
  double start_ = 0;
  double timestamp_ = 0;
  std::shared_ptr<platform::Cancelable> pending_;
};
