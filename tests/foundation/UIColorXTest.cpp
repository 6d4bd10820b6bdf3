/*
 * Checks the conversions between colours and text: components on a 0 to 255 scale, hexadecimal
 * notation, colour words and the way back to hexadecimal. Two kinds of refusal are kept apart:
 * malformed hexadecimal text gives white, while an unknown word gives null. colorWithString
 * chooses between these routes by the prefix of the text, so the same mistake can end in either
 * result.
 */
#include <gtest/gtest.h>

#include "foundation/UIColor+X.h"

namespace {
struct Rgba {
  float r, g, b, a;
};
// The assertion on null leaves only this helper, not the calling test, so a table loop goes on
// with its next case. The label tells which case failed.
void expectColor(const std::shared_ptr<UIColor>& c, Rgba want, const std::string& label) {
  ASSERT_TRUE(c) << label;
  EXPECT_FLOAT_EQ(UIColorX::red(*c), want.r) << label;
  EXPECT_FLOAT_EQ(UIColorX::green(*c), want.g) << label;
  EXPECT_FLOAT_EQ(UIColorX::blue(*c), want.b) << label;
  EXPECT_FLOAT_EQ(UIColorX::alpha(*c), want.a) << label;
}
const Rgba kABCDEF{171 / 255.0f, 205 / 255.0f, 239 / 255.0f, 1};
const Rgba kWhite{1, 1, 1, 1};
}  // namespace

TEST(UIColorX, ComponentConstructors) {
  auto c = UIColorX::color255WithRedGreenBlue(171, 205, 239);
  ASSERT_EQ(c->numberOfComponents(), 4u);
  // Compared as doubles, so a component that had passed through a float on its way would be too
  // inexact to match.
  EXPECT_DOUBLE_EQ(c->components()[0], 171 / 255.0);
  EXPECT_DOUBLE_EQ(c->components()[1], 205 / 255.0);
  EXPECT_DOUBLE_EQ(c->components()[2], 239 / 255.0);
  EXPECT_DOUBLE_EQ(c->components()[3], 1.0);
  auto t = UIColorX::color255WithRedGreenBlueAlpha(0, 255, 51, 102);
  ASSERT_EQ(t->numberOfComponents(), 4u);
  EXPECT_DOUBLE_EQ(t->components()[1], 1.0);
  EXPECT_DOUBLE_EQ(t->components()[2], 0.2);
  EXPECT_DOUBLE_EQ(t->components()[3], 0.4);
  // The hex and component constructors agree on the same colour.
  EXPECT_TRUE(NSObjectEqual(UIColorX::colorWithHexString("#FF0000"), UIColorX::color255WithRedGreenBlue(255, 0, 0)));
}

TEST(UIColorX, HexTexts) {
  // The cases fix an order: trim white space, drop 0X, then drop #, then require exactly six
  // characters. "0X#ABCDEF" therefore passes, while "#0XABCDEF" loses only its # and keeps eight.
  // Length is counted in characters, not bytes: five Chinese ones are too short, six pass and read
  // as black because no pair holds a digit.
  struct Case {
    const char* text;
    Rgba want;
  } cases[] = {
      {"ABCDEF", kABCDEF},
      {"#abcdef", kABCDEF},
      {"0XABCDEF", kABCDEF},
      {"0xabcdef", kABCDEF},
      {"0X#ABCDEF", kABCDEF},
      {"  #ABCDEF \n", kABCDEF},
      {"\t0xAbCdEf", kABCDEF},
      {"000000", {0, 0, 0, 1}},
      {"1G2H3I", {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1}},  // a pair is read as far as it holds digits
      {"GGGGGG", {0, 0, 0, 1}},
      // Short or malformed text gives white.
      {"#FFF", kWhite},
      {"FFFFF", kWhite},
      {"#FFFFF", kWhite},
      {"#ABCDEF01", kWhite},
      {"ABCDEF0", kWhite},
      {"0X#ABCDE", kWhite},
      {"#0XABCDEF", kWhite},
      {"   ", kWhite},
      {"", kWhite},
      {"中文中文中", kWhite},
      {"中文中文中文", {0, 0, 0, 1}},
  };
  for (const auto& c : cases) expectColor(UIColorX::colorWithHexString(c.text), c.want, c.text);
  // Alpha is given on the 0 to 255 scale too, so 128 becomes about 0.502.
  expectColor(UIColorX::colorWithHexStringAlpha("#abcdef", 128), {kABCDEF.r, kABCDEF.g, kABCDEF.b, 128 / 255.0f}, "alpha");
  expectColor(UIColorX::colorWithHexStringAlpha("#FFF", 0), kWhite, "white keeps alpha 1");
}

TEST(UIColorX, WordsAndStrings) {
  struct Case {
    const char* text;
    std::shared_ptr<UIColor> want;
  } cases[] = {
      {"red", UIColor::redColor()},     {"green", UIColor::greenColor()}, {"blue", UIColor::blueColor()},
      {"yellow", UIColor::yellowColor()}, {"white", UIColor::whiteColor()}, {"gray", UIColor::grayColor()},
      {"black", UIColor::blackColor()}, {"Red", nullptr},                {"orange", nullptr},
      {"", nullptr},                    {" red", nullptr},
  };
  // Words must match exactly, in lower case and without spaces. Both functions give the same
  // result here because none of these texts has a hexadecimal prefix.
  for (const auto& c : cases) {
    auto got = UIColorX::colorWithWord(c.text);
    EXPECT_TRUE(NSObjectEqual(got, c.want)) << c.text;
    EXPECT_TRUE(NSObjectEqual(UIColorX::colorWithString(c.text), c.want)) << c.text;
  }
  expectColor(UIColorX::colorWithString("#abcdef"), kABCDEF, "#");
  expectColor(UIColorX::colorWithString("0Xabcdef"), kABCDEF, "0X");
  expectColor(UIColorX::colorWithString("0x12"), kWhite, "hex route, malformed");
  EXPECT_FALSE(UIColorX::colorWithString(" #abcdef")) << "the prefix test is made before trimming";
  EXPECT_FALSE(UIColorX::colorWithString("ABCDEF")) << "no prefix: a colour word";
}

TEST(UIColorX, HexTextOfAColour) {
  // Components are cut, not rounded: 0.5 * 255 = 127.5 gives 7F, where rounding would give 80.
  EXPECT_EQ(UIColorX::toHexString(*UIColor::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1)), "#FF7F00");
  EXPECT_EQ(UIColorX::toHexString(*UIColor::blackColor()), "#000000");
  EXPECT_EQ(UIColorX::toHexString(*UIColor::colorWithRedGreenBlueAlpha(1, 1, 1, 1)), "#FFFFFF");
  EXPECT_EQ(UIColorX::toHexString(*UIColor::whiteColor()), "#FFFFFF") << "a grey colour in RGB terms";
  // Alpha is left out of the text, so even a fully transparent colour gives its plain six digits.
  EXPECT_EQ(UIColorX::toHexString(*UIColorX::color255WithRedGreenBlueAlpha(1, 2, 171, 0)), "#0102AB");
  // Because of the cutting, a component such as 171 / 255 must not come back slightly below 171,
  // or AB would turn into AA.
  for (const char* hex : {"#ABCDEF", "#000000", "#7F0A10"})
    EXPECT_EQ(UIColorX::toHexString(*UIColorX::colorWithHexString(hex)), hex);
}
