#pragma once
// What a steering of the sandbox answers, and the steering itself (SandboxSteering.h makes it).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velnoria {

struct CommandLine;

// A request that waits in one of the sandbox's holds: its method, the URL it came to, the hold's
// name, and its listener and number there (which name it once and for all).
struct HeldRequest {
  std::string method, url, hold, listener;
  std::uint64_t serial = 0;
};

// What a steering of the sandbox answered: a result line's text and whether it succeeded.
struct Steered {
  bool ok = false;
  std::string text;
  // Set for a long list printed as it is read (the request log of a long run), in place of the
  // text: run once by the command, it hands `head` the result line's text as soon as it is known,
  // then the lines as they come, in pieces of whole lines (joined by line ends, none at a piece's
  // end); it answers whether it ended well, and why not in `why` (after the result line, where
  // the list broke off).
  using Head = std::function<void(const std::string& text)>;
  using Pieces = std::function<void(std::string&& piece)>;
  std::function<bool(const Head& head, const Pieces& pieces, std::string& why)> listing;
  // Set by `sandbox hold`, `sandbox release` and `sandbox held`: whether a hold is in force now.
  std::optional<bool> holding;
  // Set by `sandbox held`: the requests waiting in the holds.
  std::vector<HeldRequest> held;
};

// The sandbox's steering ("sandbox ...", `expect-request`): the whole command line. Absent: the
// commands say that no sandbox is steered.
using SandboxControl = std::function<Steered(const CommandLine& line)>;

}  // namespace velnoria
