#pragma once

namespace zjexternal {

// Work that a thread runs once (the executors' worker loop is one).
class ZjRunnable {
 public:
  virtual ~ZjRunnable() = default;
  virtual void run() = 0;
};

}  // namespace zjexternal
