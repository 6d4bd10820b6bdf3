#pragma once
// Colours from integer components 0 to 255, from six-digit hex texts and from colour words,
// a colour written back as hex text, and a colour's components.
#include <memory>
#include <string>

#include "platform/ui/UIColor.h"

namespace UIColorX {

// Each component divided by 255, alpha 1.
std::shared_ptr<UIColor> color255WithRedGreenBlue(int red, int green, int blue);
// Each of the four divided by 255.
std::shared_ptr<UIColor> color255WithRedGreenBlueAlpha(int red, int green, int blue, int alpha);
// Six hexadecimal digits, alone or behind "#", "0X"/"0x" or both, with blanks around them;
// alpha 0 to 255. Any other text gives white.
std::shared_ptr<UIColor> colorWithHexStringAlpha(const std::string& hex, int alpha);
std::shared_ptr<UIColor> colorWithHexString(const std::string& hex);
// "red", "green", "blue", "yellow", "white", "gray", "black" (exact case); null for any other.
std::shared_ptr<UIColor> colorWithWord(const std::string& word);
// A text beginning "0x", "0X" or "#" as hex, any other as a colour word.
std::shared_ptr<UIColor> colorWithString(const std::string& text);
// "#" and red, green and blue as two or more upper-case hexadecimal digits; alpha is left out.
std::string toHexString(const UIColor& color);
// The components in RGB terms (a grey colour reads its white level as red, green and blue).
float red(const UIColor& color);
float green(const UIColor& color);
float blue(const UIColor& color);
float alpha(const UIColor& color);

}  // namespace UIColorX
