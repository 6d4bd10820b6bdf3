/*
 * Keeps a control's enabled, selected and highlighted flags, turns touches into target-actions and
 * blocks, and builds on that a button whose look follows the flags. A change of flag calls
 * stateDidChange(); the button answers with refresh(), which copies the current state's title,
 * colour and image into its label and image view and asks for layout. layoutSubviews() then places
 * these two parts, and drawOwnContent() paints them itself because they are not subviews. Touches
 * must run began, moved, ended: tracking_, set by the first, lets the other two act.
 */
#include "platform/ui/UIControl.h"

#include <algorithm>

#include "platform/ui/CGContext.h"

// ---- control

void UIControl::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // Cleared directly rather than through setHighlighted(), so one stateDidChange() covers both
  // changes: a highlighted control goes from state 1 straight to 2, without passing through 3.
  if (!e) highlighted_ = false;
  stateDidChange();
}

void UIControl::setSelected(bool s) {
  if (selected_ == s) return;
  selected_ = s;
  stateDidChange();
}

void UIControl::setHighlighted(bool h) {
  if (highlighted_ == h) return;
  highlighted_ = h;
  stateDidChange();
}

UIControlState UIControl::state() const {
  // The flags combine as bits: disabled and selected give 2 | 4 = 6, the key a button looks up
  // first in its per-state maps.
  UIControlState s = UIControlStateNormal;
  if (highlighted_) s |= UIControlStateHighlighted;
  if (!enabled_) s |= UIControlStateDisabled;
  if (selected_) s |= UIControlStateSelected;
  return s;
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) {
  hAlign_ = a;
  setNeedsLayout();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment a) {
  vAlign_ = a;
  setNeedsLayout();
}

void UIControl::addTargetActionForControlEvents(const Id& target, const std::string& action, UIControlEvents events) {
  if (action.empty() || events == 0) return;
  for (auto& t : targets_) {
    // hasTarget is compared too, because a dead target locks to null and its entry would otherwise
    // pass for a responder-chain one. A match only widens the mask: touch down (1) plus touch up
    // inside (64) gives 65 in one entry, so a send of both events performs the action once.
    if (t.hasTarget == (target != nullptr) && t.target.lock() == target && t.action == action) {
      t.events |= events;
      return;
    }
  }
  targets_.push_back({target, target != nullptr, action, events});
}

void UIControl::removeTargetActionForControlEvents(const Id& target, const std::string& action,
                                                   UIControlEvents events) {
  for (auto& t : targets_) {
    if (target && t.target.lock() != target) continue;
    if (!action.empty() && t.action != action) continue;
    // Only the named events go: an entry with mask 65 that loses 64 stays registered for 1.
    t.events &= ~events;
  }
  // The sweep drops entries left without events and, whatever the arguments were, those whose
  // target has died.
  std::erase_if(targets_, [](const Target& t) { return t.events == 0 || (t.hasTarget && t.target.expired()); });
}

std::vector<std::string> UIControl::actionsForTargetForControlEvent(const Id& target, UIControlEvents event) const {
  std::vector<std::string> out;
  // The hasTarget test keeps dead targets' actions out of the answer for a null target, which
  // lists only the responder-chain entries.
  for (const auto& t : targets_)
    if ((t.events & event) && t.target.lock() == target && t.hasTarget == (target != nullptr)) out.push_back(t.action);
  return out;
}

void UIControl::addBlockForControlEvents(Block block, UIControlEvents events) {
  // An empty std::function would throw when called, so it is refused here. Nothing is merged: a
  // block added twice runs twice.
  if (block && events) blocks_.emplace_back(std::move(block), events);
}

void UIControl::sendActionToForEvent(const std::string& action, const Id& target, const Id& event) {
  if (action.empty()) return;
  // An explicit target is used without asking whether it answers the action; only the search up
  // the chain asks.
  Id receiver = target;
  if (!receiver) {
    // Up the responder chain, from the control, to the first object that answers the action.
    for (auto r = selfAs<UIResponder>(); r; r = r->nextResponder()) {
      if (r->respondsToSelector(action)) {
        receiver = r;
        break;
      }
    }
    if (!receiver) return;
  }
  Id me = self();
  // The colons in the name decide the arguments: "save" gets none, "save:" the control, and a name
  // with two or more the control and the event.
  const auto colons = std::count(action.begin(), action.end(), ':');
  if (colons == 0) receiver->performSelector(action, {});
  else if (colons == 1) receiver->performSelector(action, {me});
  else receiver->performSelector(action, {me, event});
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
  // Holds the control until the end, since an action may release its last owner while blocks still
  // have to be called with *this.
  auto keep = self();
  // Copies: an action may change the control's targets.
  auto targets = targets_;
  auto blocks = blocks_;
  // Because the loop runs over the copy, an entry removed by an earlier action still fires in this
  // round, and one added waits for the next send.
  for (const auto& t : targets) {
    if (!(t.events & events)) continue;
    // Locked one entry at a time, so a target destroyed by an earlier action is noticed, and a
    // living one is held while its own action runs.
    Id target = t.target.lock();
    // Passing the null on would make sendActionToForEvent() search the responder chain and hand
    // the action to some other object.
    if (t.hasTarget && !target) continue;  // gone
    sendActionToForEvent(t.action, target, nullptr);
  }
  for (const auto& [block, ev] : blocks)
    if (ev & events) block(*this);
}

bool UIControl::simulateTap() {
  if (!enabled_ || !canReceiveTouches()) return false;
  auto keep = self();
  setHighlighted(true);
  sendActionsForControlEvents(UIControlEventTouchDown);
  // The highlight ends before touch up is sent, as in touchesEndedWithEvent(), so those actions
  // see the control released.
  setHighlighted(false);
  sendActionsForControlEvents(UIControlEventTouchUpInside);
  return true;
}

void UIControl::touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  // Leaving before tracking_ is set makes the moved and ended handlers ignore the rest of this
  // touch too.
  if (!enabled_ || touches.empty() || !touches.front()) return;
  auto keep = self();
  tracking_ = true;
  setHighlighted(true);
  sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMovedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (!tracking_ || touches.empty() || !touches.front()) return;
  // The highlight goes off when the finger slides out and comes back when it returns; tracking_
  // stays set throughout, so the lift is still reported.
  setHighlighted(touchEndsInside(touches.front()->locationInView(this)));
}

void UIControl::touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (!tracking_ || touches.empty() || !touches.front()) return;
  auto keep = self();
  // Reset before the actions run, so that a further move or end arriving from inside one of them
  // is ignored.
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(touchEndsInside(touches.front()->locationInView(this)) ? UIControlEventTouchUpInside
                                                                                     : UIControlEventTouchUpOutside);
}

std::string UIControl::stateDescription() const {
  std::string s;
  // The bar goes only between words, in the order the tests below run: highlighted and selected
  // give "highlighted|selected".
  auto add = [&](const char* w) { s += (s.empty() ? "" : "|") + std::string(w); };
  if (highlighted_) add("highlighted");
  if (!enabled_) add("disabled");
  if (selected_) add("selected");
  return s.empty() ? "normal" : s;
}

void UIControl::describeDetails(std::string& out) const {
  if (state() != UIControlStateNormal) out += "; state = " + stateDescription();
}

// ---- button

UIButton::UIButton() : UIButton(CGRectZero) {}

UIButton::UIButton(const CGRect& frame)
    : UIControl(frame), titleLabel_(std::make_shared<UILabel>()), imageView_(std::make_shared<UIImageView>()) {
  titleLabel_->setFont(UIFont::systemFontOfSize(15));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  // Needs both parts to exist already. type_ is still custom at this point, so a button without a
  // title colour starts out white.
  refresh();
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
  auto b = std::make_shared<UIButton>();
  b->type_ = type;
  // The constructor's refresh ran before the type was known; without this one a system button
  // would keep the white title instead of the tint.
  b->refresh();
  return b;
}

// Looks for the exact state, then for its single parts, then for normal. With values for selected
// (4) and normal (0), state 5 (highlighted and selected) misses 5, skips disabled because that bit
// is not set, and returns the value for 4. If normal is missing as well, the result is an empty
// string or a null pointer.
template <typename T>
T UIButton::valueForState(const std::map<UIControlState, T>& m, UIControlState state) {
  auto it = m.find(state);
  if (it != m.end()) return it->second;
  // A combined state falls back to its parts, the platform's order: disabled, selected, highlighted.
  for (UIControlState part : {UIControlStateDisabled, UIControlStateSelected, UIControlStateHighlighted}) {
    if (!(state & part) || state == part) continue;
    it = m.find(part);
    if (it != m.end()) return it->second;
  }
  it = m.find(UIControlStateNormal);
  return it != m.end() ? it->second : T{};
}

void UIButton::setTitleForState(const std::string& title, UIControlState state) {
  // An empty title is stored as a value, so it blanks the button in that state;
  // removeTitleForState() is what brings the fallback back.
  titles_[state] = title;
  refresh();
}

void UIButton::removeTitleForState(UIControlState state) {
  titles_.erase(state);
  refresh();
}

std::string UIButton::titleForState(UIControlState state) const { return valueForState(titles_, state); }

bool UIButton::hasTitleForState(UIControlState state) const {
  return titles_.count(state) || titles_.count(UIControlStateNormal);
}

void UIButton::setTitleColorForState(std::shared_ptr<UIColor> color, UIControlState state) {
  // Null erases the entry, so the state falls back again; the image, background and attributed
  // title setters follow the same rule.
  if (color) titleColors_[state] = std::move(color);
  else titleColors_.erase(state);
  refresh();
}

std::shared_ptr<UIColor> UIButton::titleColorForState(UIControlState state) const {
  if (auto c = valueForState(titleColors_, state)) return c;
  // The platform's defaults: white on custom buttons, the tint on the others (grey when disabled).
  if (type_ == UIButtonTypeCustom) return UIColor::whiteColor();
  if (state & UIControlStateDisabled) return UIColor::colorWithWhiteAlpha(0.4, 0.35);
  return tintColor();
}

void UIButton::setImageForState(std::shared_ptr<UIImage> image, UIControlState state) {
  if (image) images_[state] = std::move(image);
  else images_.erase(state);
  refresh();
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const { return valueForState(images_, state); }

void UIButton::setBackgroundImageForState(std::shared_ptr<UIImage> image, UIControlState state) {
  if (image) backgroundImages_[state] = std::move(image);
  else backgroundImages_.erase(state);
  // The background is not copied into a part: sizing and drawing look it up afresh for the current
  // state.
  refresh();
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(UIControlState state) const {
  return valueForState(backgroundImages_, state);
}

void UIButton::setAttributedTitleForState(std::shared_ptr<NSAttributedString> title, UIControlState state) {
  if (title) attributedTitles_[state] = std::move(title);
  else attributedTitles_.erase(state);
  refresh();
}

std::shared_ptr<NSAttributedString> UIButton::attributedTitleForState(UIControlState state) const {
  return valueForState(attributedTitles_, state);
}

void UIButton::setContentEdgeInsets(UIEdgeInsets i) {
  contentInsets_ = i;
  setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets i) {
  titleInsets_ = i;
  setNeedsLayout();
}

void UIButton::setImageEdgeInsets(UIEdgeInsets i) {
  imageInsets_ = i;
  setNeedsLayout();
}

void UIButton::stateDidChange() { refresh(); }

void UIButton::refresh() {
  // An attributed title wins over the plain one, and the per-state title colour is then not
  // applied to the label.
  if (auto a = currentAttributedTitle()) {
    titleLabel_->setAttributedText(a);
  } else {
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
  }
  imageView_->setImage(currentImage());
  // The new title or image may have another size, so the frames of the last layout no longer fit.
  setNeedsLayout();
}

// Ignores the size offered. A 60x18 title and a 20x24 image make 80x24; a 100x30 background raises
// that to 100x30, and content insets of 10 left and right give 120x30. Title and image insets do
// not count.
CGSize UIButton::sizeThatFits(CGSize) const {
  CGSize title = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
  CGSize image = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
  CGSize s{title.width + image.width, std::max(title.height, image.height)};
  if (auto bg = currentBackgroundImage()) {
    s.width = std::max(s.width, bg->size().width);
    s.height = std::max(s.height, bg->size().height);
  }
  s.width += contentInsets_.left + contentInsets_.right;
  s.height += contentInsets_.top + contentInsets_.bottom;
  return s;
}

void UIButton::layoutSubviews() {
  // The image and the title side by side, placed together by the content alignment; each
  // part's own insets move and narrow the area it is placed in.
  const CGRect content = UIEdgeInsetsInsetRect(bounds(), contentInsets_);
  const CGRect imageArea = UIEdgeInsetsInsetRect(content, imageInsets_);
  const CGRect titleArea = UIEdgeInsetsInsetRect(content, titleInsets_);
  CGSize title = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
  const CGSize image = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
  // The image keeps its full width and the title gets the rest: in an area 100 wide, a 30 wide
  // image cuts a 90 wide title to 70. The inner max stops the width going negative when the image
  // alone is wider than the area.
  title.width = std::min(title.width, std::max<CGFloat>(0, titleArea.size.width - image.width));
  const CGFloat total = image.width + title.width;
  // Gives the left edge of the image and title taken as one block. Centred in an area 200 wide
  // from 0, a block of 100 starts at 50; fill alignment takes the same default branch.
  auto xIn = [&](const CGRect& area) {
    switch (contentHorizontalAlignment()) {
      case UIControlContentHorizontalAlignmentLeft: return area.origin.x;
      case UIControlContentHorizontalAlignmentRight: return area.origin.x + area.size.width - total;
      default: return area.origin.x + (area.size.width - total) / 2;
    }
  };
  auto yIn = [&](const CGRect& area, CGFloat h) {
    switch (contentVerticalAlignment()) {
      case UIControlContentVerticalAlignmentTop: return area.origin.y;
      case UIControlContentVerticalAlignmentBottom: return area.origin.y + area.size.height - h;
      default: return area.origin.y + (area.size.height - h) / 2;
    }
  };
  // Each part is placed from its own area, so title insets leave the image where it is. When
  // centred, a left title inset of 10 moves an uncut title by 5, as the area starts 10 later but
  // is also 10 narrower.
  imageView_->setFrame(CGRectMake(xIn(imageArea), yIn(imageArea, image.height), image.width, image.height));
  titleLabel_->setFrame(CGRectMake(xIn(titleArea) + image.width, yIn(titleArea, title.height), title.width, title.height));
}

void UIButton::describeDetails(std::string& out) const {
  if (!currentTitle().empty()) out += "; title = " + UIDescriptionQuote(currentTitle());
  if (auto i = currentImage(); i && !i->name().empty()) out += "; image = " + UIDescriptionQuote(i->name());
  if (auto i = currentBackgroundImage(); i && !i->name().empty()) out += "; background = " + UIDescriptionQuote(i->name());
  UIControl::describeDetails(out);
}

void UIButton::drawOwnContent(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  // The parts stand where the last layout put them; a button drawn before its layout pass is
  // laid out first (its layout places only its own parts).
  if (needsLayout()) layoutIfNeeded();
  const UIControlState s = state();
  const bool highlighted = s & UIControlStateHighlighted;
  const bool disabled = s & UIControlStateDisabled;
  // Pictures of the normal state stand in for a disabled button's own: they are faded.
  auto fades = [&](const std::map<UIControlState, std::shared_ptr<UIImage>>& pictures) {
    return disabled && adjustsImageWhenDisabled_ && !pictures.count(s) && !pictures.count(UIControlStateDisabled);
  };
  // A highlighted picture is drawn darker where it has ink.
  auto darken = [&](const std::function<void()>& drawPicture, const CGRect& rect) {
    if (!highlighted || !adjustsImageWhenHighlighted_) return;
    ctx->saveGState();
    // The picture is drawn again as a mask, so the black at 0.3 falls only on its drawn pixels and
    // transparent corners stay clear. The restore below also removes this clip before the next
    // part is painted.
    ctx->clipToDrawnMask([&](CGContext&) { drawPicture(); });
    ctx->setFillColor(0, 0, 0, 0.3);
    ctx->fillRect(rect);
    ctx->restoreGState();
  };
  if (auto background = currentBackgroundImage()) {
    ctx->saveGState();
    // Multiplied into the current alpha rather than replacing it: inside a context already at 0.5
    // the picture is drawn at 0.22.
    if (fades(backgroundImages_)) ctx->setAlpha(ctx->alpha() * kDisabledImageAlpha);
    background->drawInRect(bounds());
    ctx->restoreGState();
    if (background->CGImage()) darken([&] { background->drawInRect(bounds()); }, bounds());
  }
  // Painted after the background and before the title, so it lies between them. Hidden parts have
  // to be skipped by hand here.
  if (auto image = imageView_->image(); image && !imageView_->isHidden()) {
    ctx->saveGState();
    if (fades(images_)) ctx->setAlpha(ctx->alpha() * kDisabledImageAlpha);
    imageView_->layer()->renderInContextAsSublayer(*ctx);
    ctx->restoreGState();
    if (image->CGImage()) darken([&] { imageView_->layer()->renderInContextAsSublayer(*ctx); }, imageView_->frame());
  }
  if (!titleLabel_->text().empty() && !titleLabel_->isHidden()) {
    ctx->saveGState();
    if (highlighted && type_ != UIButtonTypeCustom) ctx->setAlpha(ctx->alpha() * kHighlightedTitleAlpha);
    titleLabel_->layer()->renderInContextAsSublayer(*ctx);
    ctx->restoreGState();
  }
}
