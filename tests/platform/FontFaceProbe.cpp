// Prints the font files the platform's fonts measure and draw with, a line for each weight:
//   regular|FAMILY|FILE|INDEX
//   bold|FAMILY|FILE|INDEX
// FAMILY and FILE are empty when no face was found. Run by platform_font_tests with settings of
// its own.
#include <cstdio>
#include <string>

#include "platform/ui/UIFont.h"

int main() {
  for (bool bold : {false, true}) {
    const auto font = bold ? UIFont::boldSystemFontOfSize(12) : UIFont::systemFontOfSize(12);
    std::string file;
    int index = -1;
    font->faceFile(&file, &index);
    std::printf("%s|%s|%s|%d\n", bold ? "bold" : "regular", font->faceFamilyName().c_str(), file.c_str(), index);
  }
  return 0;
}
