#include <cmath>

#include "platform/ui/CALayer.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

namespace {
std::shared_ptr<UIBezierPath> outline(const CGRect& bounds, CGFloat radius) {
  return radius > 0 ? UIBezierPath::bezierPathWithRoundedRectCornerRadius(bounds, radius)
                    : UIBezierPath::bezierPathWithRect(bounds);
}

void render(const CALayer& layer, CGContext& ctx, bool root) {
  if (layer.isHidden() || !(layer.opacity() > 0)) return;
  ctx.saveGState();
  const CGRect b = layer.bounds();
  if (!root) {
    // Sublayer coordinates to the superlayer's: around the anchor point, through the transform,
    // to the position.
    const CGPoint p = layer.position(), a = layer.anchorPoint();
    ctx.translateCTM(p.x, p.y);
    ctx.concatCTM(layer.transform());
    ctx.translateCTM(-(b.origin.x + a.x * b.size.width), -(b.origin.y + a.y * b.size.height));
  }
  ctx.setAlpha(ctx.alpha() * layer.opacity());
  auto shape = outline(b, layer.cornerRadius());
  if (layer.masksToBounds()) {
    ctx.beginPath();
    ctx.addPath(*shape);
    ctx.clip();
  }
  if (auto mask = std::dynamic_pointer_cast<CAShapeLayer>(layer.mask())) {
    // A shape mask lets through what its filled path covers, in the mask's place in this layer;
    // the clip stays for the rest of the layer, the mask's transform does not.
    const CGRect mb = mask->bounds();
    const CGPoint mp = mask->position(), ma = mask->anchorPoint();
    CGAffineTransform toLayer = CGAffineTransformConcat(
        CGAffineTransformConcat(CGAffineTransformMakeTranslation(-(mb.origin.x + ma.x * mb.size.width),
                                                                 -(mb.origin.y + ma.y * mb.size.height)),
                                mask->transform()),
        CGAffineTransformMakeTranslation(mp.x, mp.y));
    ctx.concatCTM(toLayer);
    ctx.beginPath();
    if (auto path = mask->path()) ctx.addPath(*path);
    ctx.clip();
    ctx.concatCTM(CGAffineTransformInvert(toLayer));
  }
  if (auto bg = layer.backgroundColor()) {
    ctx.saveGState();
    ctx.setFillColorWithColor(bg);
    ctx.beginPath();
    ctx.addPath(*shape);
    ctx.fillPath();
    ctx.restoreGState();
  }
  if (auto image = std::dynamic_pointer_cast<UIImage>(layer.contents())) image->drawInRect(b);
  if (UIView* view = layer.delegateView()) {
    // The view's own drawing goes to the current context in the layer's coordinates; its state
    // changes end with it.
    ctx.saveGState();
    view->drawRect(b);
    ctx.restoreGState();
  }
  if (auto* shapeLayer = dynamic_cast<const CAShapeLayer*>(&layer); shapeLayer && shapeLayer->path() && shapeLayer->fillColor()) {
    ctx.saveGState();
    ctx.setFillColorWithColor(shapeLayer->fillColor());
    ctx.beginPath();
    ctx.addPath(*shapeLayer->path());
    ctx.fillPath();
    ctx.restoreGState();
  }
  for (const auto& sub : layer.sublayers())
    if (sub) render(*sub, ctx, false);
  if (layer.borderWidth() > 0 && layer.borderColor()) {
    const CGFloat w = layer.borderWidth();
    ctx.saveGState();
    ctx.setFillColorWithColor(layer.borderColor());
    ctx.beginPath();
    ctx.addPath(*shape);
    ctx.addPath(*outline(CGRectInset(b, w, w), std::max<CGFloat>(0, layer.cornerRadius() - w)));
    ctx.eoFillPath();
    ctx.restoreGState();
  }
  ctx.restoreGState();
}
}  // namespace

void CALayer::renderInContext(CGContext& context) const {
  // UIImage drawing goes to the current context.
  auto shared = std::shared_ptr<CGContext>(&context, [](CGContext*) {});
  UIGraphicsPushContext(shared);
  render(*this, context, true);
  UIGraphicsPopContext();
}
