#pragma once
// The pictures of the sandbox's picture verification codes (the registration gateway's and the
// sign-in verification service's): the characters drawn large and dark, each a little turned, on
// a pale ground with faint lines and dots, written as a baseline JPEG that also carries a comment
// segment with a given text right after its header, so that a test or the console reads the code
// from the picture's bytes.
#include <string>

namespace sandbox {

// The picture's size in pixels: the prompts show it in a view of 100 × 40 points, at two pixels
// a point.
inline constexpr int kCodePictureWidth = 200;
inline constexpr int kCodePictureHeight = 80;

// A JPEG of kCodePictureWidth × kCodePictureHeight showing `characters` (one to eight printable
// ASCII characters, each in a cell of its own, left to right) with `comment` in a comment segment
// (at most 65,533 bytes; a longer one is cut). The same characters always give the same picture.
// Empty when the characters are not one to eight printable ASCII characters or the picture
// cannot be made.
std::string codePicture(const std::string& characters, const std::string& comment);

}  // namespace sandbox
