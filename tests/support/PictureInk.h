#pragma once
// Looking at a picture as a reader does, for tests of what it shows: where its ink lies along the
// columns and rows of a region. What counts as ink (dark strokes on a pale ground, white words on
// a coloured one) is the caller's test of a pixel.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace pictureink {

using Ink = std::function<bool(int x, int y)>;

// A region of a picture, in pixels: columns x0 to x1 and rows y0 to y1, ends excluded.
struct Region {
  int x0, y0, x1, y1;
};

inline int luminance(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; }

// The runs of the region's columns that hold at least `least` pixels of ink, left to right, as
// (first, last) columns; runs with no more than `gap` columns between them are one.
inline std::vector<std::pair<int, int>> inkedColumnRuns(const Region& r, const Ink& ink, int least = 2, int gap = 3) {
  std::vector<std::pair<int, int>> runs;
  for (int x = r.x0; x < r.x1; ++x) {
    int count = 0;
    for (int y = r.y0; y < r.y1 && count < least; ++y) count += ink(x, y) ? 1 : 0;
    if (count < least) continue;
    if (!runs.empty() && x - runs.back().second <= gap + 1) runs.back().second = x;
    else runs.push_back({x, x});
  }
  return runs;
}

// The most separate runs of ink that one row of the region crosses: a line of words crosses many
// strokes, a bar or a figure few.
inline int mostRunsInARow(const Region& r, const Ink& ink) {
  int most = 0;
  for (int y = r.y0; y < r.y1; ++y) {
    int runs = 0;
    bool inside = false;
    for (int x = r.x0; x < r.x1; ++x) {
      const bool now = ink(x, y);
      if (now && !inside) ++runs;
      inside = now;
    }
    most = std::max(most, runs);
  }
  return most;
}

}  // namespace pictureink
