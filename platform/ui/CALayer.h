#pragma once
// The layer tree behind views: geometry (bounds, position, anchor point, transform), opacity,
// colours, corner radius and border, shadow, mask and sublayers, and the animations that run on
// a layer. Shape layers (a path, its stroke and the stroke's start and end) and gradient layers
// (colours, locations, start and end points) are kept as values to inspect.
//
// Properties are readable and writable by key path (valueForKeyPath / setValueForKeyPath); keys
// the layer does not know are kept as plain key-value entries, as the platform's layers do.
//
// Implicit animations: a change of an animatable property of a layer that backs a view is
// animated only inside a view animation block (UIView::animateWith...): the layer asks its view
// for the action by name ("actionForLayer:forKey:"), and adds the animation it answers (its
// missing from and to values filled with the old and new value); the platform's views answer an
// animation with the block's duration, delay and curve. A change of any other layer is animated
// only inside an explicit CATransaction (begin ... commit), with the transaction's duration
// (0.25 s unless set) and timing function. Elsewhere changes take effect at once.
//
// An AnimationHold (below) can hold the animations added while it captures: they then stand at
// the moment the hold sets until it runs them forward or back (the percent-driven interactive
// transition is built on it).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"
#include "platform/ui/CAAnimation.h"
#include "platform/ui/UIBezierPath.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGeometry.h"

class CGContext;
class UIView;
namespace platform::ui {
class AnimationHold;
}

class CALayer : public NSObject {
  VELNORIA_OBJECT(CALayer, NSObject)
 public:
  static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }
  CALayer() = default;
  ~CALayer() override;

  // ---- geometry
  CGRect bounds() const { return bounds_; }
  void setBounds(const CGRect& b);
  CGPoint position() const { return position_; }
  void setPosition(CGPoint p);
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(CGPoint p) { anchorPoint_ = p; }
  // The frame is derived from bounds, position, anchor point and transform.
  CGRect frame() const;
  void setFrame(const CGRect& f);
  // The layer's transform (two-dimensional: rotation, scale and translation).
  CGAffineTransform transform() const { return transform_; }
  void setTransform(const CGAffineTransform& t);

  // ---- look
  float opacity() const { return opacity_; }
  void setOpacity(float o);
  bool isHidden() const { return hidden_; }
  void setHidden(bool h) { hidden_ = h; }
  std::shared_ptr<UIColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::shared_ptr<UIColor> c);
  CGFloat cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(CGFloat r);
  CGFloat borderWidth() const { return borderWidth_; }
  void setBorderWidth(CGFloat w);
  std::shared_ptr<UIColor> borderColor() const { return borderColor_; }
  void setBorderColor(std::shared_ptr<UIColor> c) { borderColor_ = std::move(c); }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool m) { masksToBounds_ = m; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  Id contents() const { return contents_; }
  void setContents(Id c) { contents_ = std::move(c); }
  CGFloat contentsScale() const { return contentsScale_; }
  void setContentsScale(CGFloat s) { contentsScale_ = s; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  // ---- shadow and rasterising
  CGSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(CGSize s) { shadowOffset_ = s; }
  float shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(float o) { shadowOpacity_ = o; }
  std::shared_ptr<UIColor> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::shared_ptr<UIColor> c) { shadowColor_ = std::move(c); }
  CGFloat shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(CGFloat r) { shadowRadius_ = r; }
  std::shared_ptr<UIBezierPath> shadowPath() const { return shadowPath_; }
  void setShadowPath(std::shared_ptr<UIBezierPath> p) { shadowPath_ = p ? p->CGPath() : nullptr; }
  bool shouldRasterize() const { return shouldRasterize_; }
  void setShouldRasterize(bool r) { shouldRasterize_ = r; }
  CGFloat rasterizationScale() const { return rasterizationScale_; }
  void setRasterizationScale(CGFloat s) { rasterizationScale_ = s; }

  // ---- tree
  std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
  const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
  // Adding a layer takes it from its current superlayer first.
  void addSublayer(const std::shared_ptr<CALayer>& layer);
  void insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, std::size_t index);
  // Below / above a sublayer; when `sibling` is not a sublayer, at the bottom / top.
  void insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling);
  void insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling);
  void removeFromSuperlayer();
  // The layer whose alpha channel masks this one (it is kept, not placed in the tree).
  std::shared_ptr<CALayer> mask() const { return mask_; }
  void setMask(std::shared_ptr<CALayer> m);

  // The view this layer backs, if any.
  UIView* delegateView() const { return view_; }

  // ---- display
  // Marks the layer: on the next turn of the main queue (one task for every layer marked by
  // then) it displays, unless displayIfNeeded did so first.
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  void displayIfNeeded();
  // The layer asks the view it backs for its contents (UIView::displayLayer); a layer that backs
  // no view keeps the contents it was given.
  virtual void display();

  // Draws the layer and its sublayers into the context, in the layer's own coordinates, as the
  // screen shows them now: every property at its presentation value (the animations that run on
  // it, explicit or implicit, applied at the clock's now). The background colour (with the corner
  // radius), contents that are an image (placed by the content mode of the view the layer
  // backs), a gradient layer's gradient, what the view draws of its own (its "drawRect:", in the
  // layer's bounds), a shape layer's filled path and its stroke (width, caps, joins, cut to the
  // stroke's start and end), the sublayers, then the border. Opacity (a see-through layer with sublayers
  // is composed first and faded as one), hidden layers, masksToBounds, the shadow (blurred over
  // the shadow radius) and the mask layer (what it draws lets the layer through) count.
  void renderInContext(CGContext& context) const;
  // The same, in its superlayer's coordinates: at its position, around its anchor point, through
  // its transform (views draw their parts this way).
  void renderInContextAsSublayer(CGContext& context) const;

  // ---- key-value access
  virtual Id valueForKeyPath(const std::string& keyPath) const;
  virtual void setValueForKeyPath(const Id& value, const std::string& keyPath);
  Id valueForKey(const std::string& key) const { return valueForKeyPath(key); }
  void setValueForKey(const Id& value, const std::string& key) { setValueForKeyPath(value, key); }

  // ---- animations
  // Adds a copy of the animation under the key (an empty key gets a key of its own); an animation
  // under the same key is removed first and its delegate told it did not finish.
  void addAnimationForKey(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
  // Removes it; its delegate is told, on a later turn of the main queue, that it did not finish.
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  bool hasAnimations() const { return !running_.empty(); }
  // Whether an animation of that key path runs that repeats without end (a pulse).
  bool animatesWithoutEnd(const std::string& keyPath) const;
  // Whether an animation of that key path runs now: added, waiting for its begin time or under
  // way, and not ended (one kept after its end, filling forwards, runs no more).
  bool animatesKeyPath(const std::string& keyPath) const;
  // Whether a view animation block's animation of the layer's place, size, transform or opacity
  // runs now that keeps touches from the layer's view (a block without
  // UIViewAnimationOptionAllowUserInteraction; not an animation added to the layer itself).
  bool viewAnimationHoldsTouches() const;
  // The value the screen shows now: the model value with the running (and filling) animations
  // of that key path applied, whether added explicitly or implicitly. Composite paths read their
  // parts ("position.x", "bounds.size.width", "transform.rotation.z" of an animated "transform"),
  // and a whole shows its parts' animations ("position" moved by a "position.x" animation,
  // "transform" turned by a "transform.rotation.z" one).
  Id presentationValueForKeyPath(const std::string& keyPath) const;
  double presentationDoubleForKeyPath(const std::string& keyPath) const;

  std::string description() const override;

 protected:
  // Called by animatable setters after the change: adds the implicit animation, if any.
  void didChangeAnimatable(const std::string& key, const Id& oldValue);
  // An animatable setter: stores the value, then adds the implicit animation, if any.
  template <typename T, typename V>
  void setAnimatable(const char* key, T& field, V&& value) {
    Id old = valueForKeyPath(key);
    field = std::forward<V>(value);
    didChangeAnimatable(key, old);
  }
  // Each layer kind describes its own properties after the common ones.
  virtual void describeDetails(std::string& out) const;

 private:
  friend class UIView;
  friend class platform::ui::AnimationHold;
  struct Running;
  void attachView(UIView* v) { view_ = v; }
  void insertAt(const std::shared_ptr<CALayer>& layer, std::size_t index);
  void scheduleEnd(Running& r);
  void finishRunning(std::uint64_t id);
  // By AnimationHold: a held animation stands at `elapsed` seconds after it was added; released,
  // it runs on the clock from there to its end (forward) or back to its start.
  void seekHeld(std::uint64_t id, double elapsed);
  void releaseHeld(std::uint64_t id, bool forward);
  bool applyAnimations(const std::string& keyPath, Id* value) const;
  // The value of a whole geometry property ("position", "bounds", "transform") with the
  // animations of the whole and then those of its parts applied; `animated` tells whether any ran.
  Id presentedWhole(const std::string& whole, bool* animated) const;

  CGRect bounds_;
  CGPoint position_;
  CGPoint anchorPoint_{0.5, 0.5};
  CGAffineTransform transform_;
  float opacity_ = 1;
  bool hidden_ = false;
  std::shared_ptr<UIColor> backgroundColor_;
  CGFloat cornerRadius_ = 0;
  CGFloat borderWidth_ = 0;
  std::shared_ptr<UIColor> borderColor_;
  bool masksToBounds_ = false;
  bool opaque_ = false;
  Id contents_;
  CGFloat contentsScale_ = 1;
  std::string name_;
  CGSize shadowOffset_{0, -3};
  float shadowOpacity_ = 0;
  std::shared_ptr<UIColor> shadowColor_;
  CGFloat shadowRadius_ = 3;
  std::shared_ptr<UIBezierPath> shadowPath_;
  bool shouldRasterize_ = false;
  CGFloat rasterizationScale_ = 1;

  std::weak_ptr<CALayer> superlayer_;
  std::vector<std::shared_ptr<CALayer>> sublayers_;
  std::shared_ptr<CALayer> mask_;
  UIView* view_ = nullptr;  // cleared by the view when it goes
  bool needsDisplay_ = false;
  bool queuedForDisplay_ = false;
  std::map<std::string, Id> values_;

  std::vector<std::shared_ptr<Running>> running_;
  std::uint64_t nextKey_ = 0;
};

inline constexpr const char* kCALineCapButt = "butt";
inline constexpr const char* kCALineCapRound = "round";
inline constexpr const char* kCALineCapSquare = "square";
inline constexpr const char* kCALineJoinMiter = "miter";
inline constexpr const char* kCALineJoinRound = "round";
inline constexpr const char* kCALineJoinBevel = "bevel";

class CAShapeLayer : public CALayer {
  VELNORIA_OBJECT(CAShapeLayer, CALayer)
 public:
  static std::shared_ptr<CAShapeLayer> layer() { return std::make_shared<CAShapeLayer>(); }
  std::shared_ptr<UIBezierPath> path() const { return path_; }
  void setPath(const std::shared_ptr<UIBezierPath>& p) { path_ = p ? p->CGPath() : nullptr; }
  std::shared_ptr<UIColor> strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::shared_ptr<UIColor> c);
  // Opaque black unless set (null: not filled).
  std::shared_ptr<UIColor> fillColor() const { return fillColor_; }
  void setFillColor(std::shared_ptr<UIColor> c);
  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat w);
  CGFloat strokeStart() const { return strokeStart_; }
  void setStrokeStart(CGFloat s);
  CGFloat strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(CGFloat e);
  const std::string& lineCap() const { return lineCap_; }
  void setLineCap(std::string c) { lineCap_ = std::move(c); }
  const std::string& lineJoin() const { return lineJoin_; }
  void setLineJoin(std::string j) { lineJoin_ = std::move(j); }

  Id valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const Id& value, const std::string& keyPath) override;

 protected:
  void describeDetails(std::string& out) const override;

 private:
  std::shared_ptr<UIBezierPath> path_;
  std::shared_ptr<UIColor> strokeColor_;
  std::shared_ptr<UIColor> fillColor_ = UIColor::blackColor();
  CGFloat lineWidth_ = 1;
  CGFloat strokeStart_ = 0;
  CGFloat strokeEnd_ = 1;
  std::string lineCap_ = kCALineCapButt;
  std::string lineJoin_ = kCALineJoinMiter;
};

class CAGradientLayer : public CALayer {
  VELNORIA_OBJECT(CAGradientLayer, CALayer)
 public:
  static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(); }
  // The colours (UIColor objects) and their locations (numbers from 0 to 1, or null: spread evenly).
  std::shared_ptr<NSArray> colors() const { return colors_; }
  void setColors(std::shared_ptr<NSArray> c) { colors_ = std::move(c); }
  std::shared_ptr<NSArray> locations() const { return locations_; }
  void setLocations(std::shared_ptr<NSArray> l) { locations_ = std::move(l); }
  // In the unit square of the layer; top centre to bottom centre unless set.
  CGPoint startPoint() const { return startPoint_; }
  void setStartPoint(CGPoint p) { startPoint_ = p; }
  CGPoint endPoint() const { return endPoint_; }
  void setEndPoint(CGPoint p) { endPoint_ = p; }
  const std::string& type() const { return type_; }
  void setType(std::string t) { type_ = std::move(t); }

  Id valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const Id& value, const std::string& keyPath) override;

 protected:
  void describeDetails(std::string& out) const override;

 private:
  std::shared_ptr<NSArray> colors_;
  std::shared_ptr<NSArray> locations_;
  CGPoint startPoint_{0.5, 0};
  CGPoint endPoint_{0.5, 1};
  std::string type_ = "axial";
};

// Groups layer changes. Inside begin ... commit, changes of animatable properties of layers that
// back no view are animated with the transaction's duration and timing; the completion block
// runs once every animation added during the transaction has stopped (on a later turn of the
// main queue when there is none). Main thread only.
class CATransaction {
 public:
  static void begin();
  static void commit();
  static double animationDuration();
  static void setAnimationDuration(double d);
  static std::shared_ptr<CAMediaTimingFunction> animationTimingFunction();
  static void setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> f);
  static bool disableActions();
  static void setDisableActions(bool d);
  static void setCompletionBlock(std::function<void()> block);
};

namespace platform::ui {

// Counts the animations of one group (a view animation block, a transaction) and calls `done`
// once, when the group is closed and every animation in it has stopped; `finished` is false
// when any of them was removed before its end.
class AnimationGroup : public std::enable_shared_from_this<AnimationGroup> {
 public:
  explicit AnimationGroup(std::function<void(bool)> done) : done_(std::move(done)) {}
  void track(CAAnimation& animation);
  // No more animations will join; with none running, `done` runs on the next turn of the main queue.
  void close();
  std::size_t count() const { return added_; }

 private:
  void stopped(bool finished);
  std::function<void(bool)> done_;
  std::size_t added_ = 0;
  std::size_t running_ = 0;
  bool closed_ = false;
  bool allFinished_ = true;
  bool fired_ = false;
};

// Holds animations still. Every animation added to any layer between beginCapture and
// endCapture joins the hold: it does not run on the clock, and the screen shows it at the moment
// the hold stands at (seekTo: seconds after it was added; 0 at first). runForward lets the
// animations run on the clock from that moment to their end; runBackward runs them back, at the
// clock's pace, to their start, where they end (their delegates and groups are told they
// finished). A hold let go while still holding runs its animations forward. Main thread only.
class AnimationHold : public std::enable_shared_from_this<AnimationHold> {
 public:
  static std::shared_ptr<AnimationHold> beginCapture();
  void endCapture();
  void seekTo(double elapsed);
  void runForward() { release(true); }
  void runBackward() { release(false); }
  double elapsed() const { return elapsed_; }
  std::size_t count() const { return entries_.size(); }
  ~AnimationHold();

 private:
  friend class ::CALayer;
  struct Entry {
    std::weak_ptr<CALayer> layer;
    std::uint64_t id = 0;
  };
  void release(bool forward);
  std::vector<Entry> entries_;
  double elapsed_ = 0;
  bool released_ = false;
};
// The hold capturing now (the innermost), or null.
AnimationHold* capturingHold();

// The settings of the view animation block being run (UIView::animateWith...).
struct ViewAnimationSettings {
  double duration = 0;
  double delay = 0;
  std::shared_ptr<CAMediaTimingFunction> timing;
  bool repeat = false;
  float repeatCount = kCARepeatForever;
  bool autoreverse = false;
  bool beginFromCurrentState = false;
  // Whether the views the block moves or fades take no touch until its animations end: a block's
  // default, unless UIViewAnimationOptionAllowUserInteraction is given (the old-style animations
  // let touches through).
  bool holdsTouches = false;
  std::shared_ptr<AnimationGroup> group;
};
// Adds an animation to the layer under the key as one of the group's (its end counts for the
// group's completion).
void addAnimationInGroup(CALayer& layer, const std::shared_ptr<CAAnimation>& animation, const std::string& key,
                         const std::shared_ptr<AnimationGroup>& group);
// The innermost block being run, or null outside every block (and inside performWithoutAnimation).
ViewAnimationSettings* currentViewAnimation();
void pushViewAnimation(ViewAnimationSettings settings);
void popViewAnimation();

}  // namespace platform::ui
