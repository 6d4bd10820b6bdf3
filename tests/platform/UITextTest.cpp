#include <gtest/gtest.h>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

// The CJK face sets every ideograph one em wide, which makes the expected sizes exact.
TEST(UIFontMeasurement, UsesTheCJKFaceWithRealGlyphMetrics) {
  auto f = UIFont::systemFontOfSize(16);
  EXPECT_EQ(f->faceFamilyName(), "Noto Sans CJK SC");
  EXPECT_DOUBLE_EQ(f->widthOfText("网络测速"), 64);
  EXPECT_GT(f->lineHeight(), f->pointSize()) << "ascender - descender spans more than the em";
  EXPECT_DOUBLE_EQ(f->lineHeight(), f->ascender() - f->descender() + f->leading());
  // Latin letters are proportional: "i" is narrower than "W".
  EXPECT_LT(f->advanceOfCharacter(U'i'), f->advanceOfCharacter(U'W'));
  // Advances scale linearly with the size.
  EXPECT_DOUBLE_EQ(UIFont::systemFontOfSize(32)->widthOfText("Speed 100M"), 2 * f->widthOfText("Speed 100M"));
}

TEST(UIFontMeasurement, EveryNameReadsAsTheSameFaceAndBoldNamesAsItsBoldWeight) {
  auto named = UIFont::fontWithNameSize("Source Han Sans CN", 15);
  auto unknown = UIFont::fontWithNameSize("No Such Font", 15);
  auto system = UIFont::systemFontOfSize(15);
  const std::string text = "墨桥上次为您提速 1小时05分03秒";
  EXPECT_EQ(named->fontName(), "Source Han Sans CN");
  EXPECT_DOUBLE_EQ(named->widthOfText(text), system->widthOfText(text));
  EXPECT_DOUBLE_EQ(unknown->widthOfText(text), system->widthOfText(text));
  EXPECT_TRUE(UIFont::boldSystemFontOfSize(15)->isBold());
  EXPECT_TRUE(UIFont::fontWithNameSize("Source Han Sans CN-Bold", 15)->isBold());
  EXPECT_NE(UIFont::boldSystemFontOfSize(15)->widthOfText("Speed"), system->widthOfText("Speed"));
  // A size of 0 or less reads as the default text size instead of failing.
  EXPECT_EQ(UIFont::systemFontOfSize(0)->pointSize(), UIFont::kDefaultTextSize);
}

TEST(UITextMeasurement, LabelSizeToFitIsStableAndFollowsLinesAndLimits) {
  TestEnvironment env;
  auto label = std::make_shared<UILabel>(CGRectMake(10, 20, 50, 10));
  label->setFont(UIFont::systemFontOfSize(16));
  label->setText("网络测速");
  label->sizeToFit();
  const CGRect first = label->frame();
  EXPECT_EQ(first.origin, CGPointMake(10, 20)) << "sizeToFit keeps the origin";
  EXPECT_DOUBLE_EQ(first.size.width, 64);
  // Heights are rounded up to the screen's pixels (scale 2).
  const CGFloat lh = std::ceil(UIFont::systemFontOfSize(16)->lineHeight() * 2) / 2;
  EXPECT_DOUBLE_EQ(first.size.height, lh);
  label->sizeToFit();
  EXPECT_EQ(label->frame(), first) << "measuring again gives the same size";

  // Several lines: wrapped at the label's width between East Asian characters.
  label->setNumberOfLines(0);
  label->setFrame(CGRectMake(0, 0, 40, 10));
  label->sizeToFit();
  EXPECT_DOUBLE_EQ(label->frame().size.width, 32);
  EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"网络", "测速"}));
  // A line limit cuts the text.
  label->setFrame(CGRectMake(0, 0, 200, 10));
  label->setNumberOfLines(1);
  label->setText("试用结束\n带宽回落");
  EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"试用结束"}));
  label->setNumberOfLines(0);
  EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"试用结束", "带宽回落"}));
  // Words wrap at spaces; a word longer than the line is cut.
  label->setText("one two three");
  label->setFrame(CGRectMake(0, 0, UIFont::systemFontOfSize(16)->widthOfText("one two") + 1, 10));
  EXPECT_EQ(label->displayedLines(), (std::vector<std::string>{"one two", "three"}));
  label->setText("");
  EXPECT_EQ(label->sizeThatFits(CGSizeMake(100, 100)), CGSizeZero);
}

TEST(UITextMeasurement, AttributedTextMeasuresEachRangeInItsFont) {
  // A dial mark: every character but the last in size 15, the "M" in size 10.
  auto text = NSMutableAttributedString::make("40M");
  text->addAttributeValueRange(NSFontAttributeName, UIFont::systemFontOfSize(15), NSMakeRange(0, 2));
  text->addAttributeValueRange(NSFontAttributeName, UIFont::systemFontOfSize(10), NSMakeRange(2, 1));
  text->addAttributeValueRange(NSForegroundColorAttributeName, UIColor::whiteColor(), NSMakeRange(0, 3));
  const CGFloat expected = UIFont::systemFontOfSize(15)->widthOfText("40") + UIFont::systemFontOfSize(10)->widthOfText("M");
  EXPECT_DOUBLE_EQ(text->size().width, expected);
  EXPECT_DOUBLE_EQ(text->size().height, UIFont::systemFontOfSize(15)->lineHeight()) << "the line is as tall as its tallest font";

  NSRange range;
  auto font = cast<UIFont>(text->attributeAtIndexEffectiveRange(NSFontAttributeName, 0, &range));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->pointSize(), 15);
  EXPECT_EQ(range, NSMakeRange(0, 2));
  EXPECT_EQ(text->runs().size(), 2u);

  // The label shows the attributed text; its own font fills the ranges that have none.
  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(20));
  auto mixed = NSMutableAttributedString::make("小时", {{NSFontAttributeName, UIFont::systemFontOfSize(15)}});
  mixed->appendAttributedString(*NSAttributedString::make("05"));
  label->setAttributedText(mixed);
  EXPECT_EQ(label->text(), "小时05");
  EXPECT_DOUBLE_EQ(label->sizeThatFits(CGSizeZero).width,
                   std::ceil((30 + UIFont::systemFontOfSize(20)->widthOfText("05")) * 2) / 2);
  // Setting plain text drops the attributes.
  label->setText("abc");
  ASSERT_TRUE(cast<UIFont>(label->attributedText()->attributeAtIndexEffectiveRange(NSFontAttributeName, 0, nullptr)));
  EXPECT_EQ(cast<UIFont>(label->attributedText()->attributeAtIndexEffectiveRange(NSFontAttributeName, 0, nullptr))->pointSize(), 20);
}

TEST(UITextMeasurement, StringDrawingMeasuresOneLineOrWrapsWithLineFragments) {
  NSAttributedString::Attributes a{{NSFontAttributeName, UIFont::systemFontOfSize(14)}};
  const std::string text = "岚舟超级会员与墨桥会员可使用墨桥带宽加速特权";  // 22 characters
  EXPECT_DOUBLE_EQ(NSStringDrawing::sizeWithAttributes(text, a).width, 22 * 14);
  CGRect wrapped =
      NSStringDrawing::boundingRectWithSizeOptionsAttributes(text, {100, 1000}, NSStringDrawingUsesLineFragmentOrigin, a);
  EXPECT_DOUBLE_EQ(wrapped.size.width, 98) << "seven characters a line";
  EXPECT_DOUBLE_EQ(wrapped.size.height, 4 * UIFont::systemFontOfSize(14)->lineHeight());
  CGRect oneLine = NSStringDrawing::boundingRectWithSizeOptionsAttributes(text, {100, 1000}, 0, a);
  EXPECT_DOUBLE_EQ(oneLine.size.width, 22 * 14) << "without line fragments the text stays on one line";
  // Line spacing from the paragraph style goes between lines.
  auto style = NSMutableParagraphStyle::make();
  style->setLineSpacing(5);
  a[NSParagraphStyleAttributeName] = style;
  CGRect spaced =
      NSStringDrawing::boundingRectWithSizeOptionsAttributes(text, {100, 1000}, NSStringDrawingUsesLineFragmentOrigin, a);
  EXPECT_DOUBLE_EQ(spaced.size.height, wrapped.size.height + 3 * 5);
}

TEST(UITextMeasurement, AnAttachmentIsOneCharacterMeasuredAtItsImageOrBounds) {
  auto font = UIFont::systemFontOfSize(13);
  auto attachment = std::make_shared<NSTextAttachment>();
  attachment->setImage(UIImage::imageWithSize(CGSizeMake(18, 30)));
  auto notice = NSMutableAttributedString::makeCopy(*NSAttributedString::attributedStringWithAttachment(attachment));
  notice->appendAttributedString(*NSAttributedString::make("  ok", {{NSFontAttributeName, font}}));
  EXPECT_EQ(notice->string(), "\xEF\xBF\xBC  ok");
  EXPECT_EQ(notice->length(), 5u) << "the attachment is one character";
  EXPECT_EQ(notice->attributeAtIndexEffectiveRange(NSAttachmentAttributeName, 0, nullptr), attachment);
  EXPECT_FALSE(notice->attributeAtIndexEffectiveRange(NSAttachmentAttributeName, 1, nullptr));

  // Without bounds the image's size; the line is as tall as the image when it is taller.
  EXPECT_DOUBLE_EQ(notice->size().width, 18 + font->widthOfText("  ok"));
  EXPECT_DOUBLE_EQ(notice->size().height, std::max<CGFloat>(30, font->lineHeight()));
  // Bounds with a size take its place; an origin only moves the image off the baseline.
  attachment->setBounds(CGRectMake(0, -2, 10, 4));
  EXPECT_DOUBLE_EQ(notice->size().width, 10 + font->widthOfText("  ok"));
  EXPECT_DOUBLE_EQ(notice->size().height, font->lineHeight());
  // Without an image nor bounds it takes no room; a nil attachment is plain text.
  EXPECT_DOUBLE_EQ(NSAttributedString::attributedStringWithAttachment(std::make_shared<NSTextAttachment>())->size().width, 0);
  EXPECT_TRUE(NSAttributedString::attributedStringWithAttachment(nullptr)->attributesAtIndexEffectiveRange(0, nullptr)->count() == 0);
  // A label shows it with its text.
  auto label = std::make_shared<UILabel>();
  label->setAttributedText(notice);
  EXPECT_EQ(label->text(), notice->string());
}

TEST(NSAttributedStringEditing, RangesFollowEditsAndBadRangesAreClamped) {
  auto s = NSMutableAttributedString::make("ab", {{NSKernAttributeName, NSNumber::make(1)}});
  s->replaceCharactersInRangeWithString(NSMakeRange(1, 0), "😀");  // two UTF-16 units, inherits "b"'s attributes
  EXPECT_EQ(s->string(), "a😀b");
  EXPECT_EQ(s->length(), 4u);
  EXPECT_EQ(s->runs().size(), 1u);
  s->addAttributeValueRange(NSForegroundColorAttributeName, UIColor::redColor(), NSMakeRange(3, 100));
  ASSERT_EQ(s->runs().size(), 2u);
  EXPECT_EQ(s->runs()[1].range, NSMakeRange(3, 1));
  s->deleteCharactersInRange(NSMakeRange(50, 2));  // outside: nothing
  EXPECT_EQ(s->string(), "a😀b");
  EXPECT_EQ(s->attributedSubstringFromRange(NSMakeRange(3, 2)), nullptr);
  EXPECT_EQ(s->attributedSubstringFromRange(NSMakeRange(1, 2))->string(), "😀");
  s->appendAttributedString(*s);  // itself
  EXPECT_EQ(s->string(), "a😀ba😀b");
}
