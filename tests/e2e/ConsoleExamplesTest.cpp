// The console's examples in README.md and docs/, run as they are shown, against the sandbox served
// by this test's process, in the settings ./run gives the program.
//
// A block fenced "```console" is a session at the prompt: the lines after "velnoria> " are its
// commands (notes are comment commands, "velnoria> # ..."), a line "$ ..." is the shell's line that
// starts the program, and every other line is what the console shows: for the launch (before the
// first command) or for the command above it. A block fenced "```script" holds a script's lines.
// Each block runs as a script (a session's commands one a line): it passes when the script ends
// with status 0, so every command answers "ok: ..." unless the example shows its "error: ..." (or
// marks it "!"), and when the lines a session shows for a command are what it printed, one for
// one, "..." in a line standing for any text and a line of "..." alone for any number of lines
// left out (a command shown without any line is not looked at). A line that says how a wait goes
// as it lasts ("waiting for ...", "the clock reads ...") comes only on a slow enough machine: it
// may be printed where the example does not show it. A snapshot that a session writes to /tmp/ is
// written to the test's own folder instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/e2e/ProgramScripts.h"
#include "tests/support/ClientSettings.h"

namespace {

struct ConsoleExample {
  std::string file;  // from the source folder
  int line = 0;      // of the fence that opens it
  bool session = false;
  std::vector<std::string> lines;
};

void PrintTo(const ConsoleExample& e, std::ostream* out) { *out << e.file << ":" << e.line; }

// The test's name for an example: its file and line, in letters, digits and "_".
std::string exampleName(const ConsoleExample& e) {
  std::string name;
  for (const char c : e.file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_" + std::to_string(e.line);
}

// The pages that show the console: the README and every page of docs/.
std::vector<std::string> documentationPages() {
  std::vector<std::string> pages{"README.md"};
  std::vector<std::string> docs;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VELNORIA_SOURCE_DIR) + "/docs"))
    if (entry.path().extension() == ".md") docs.push_back("docs/" + entry.path().filename().string());
  std::sort(docs.begin(), docs.end());
  pages.insert(pages.end(), docs.begin(), docs.end());
  return pages;
}

constexpr const char* kPrompt = "velnoria> ";

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Every fenced block of the pages; `info` is what follows the opening fence.
struct FencedBlock {
  std::string file, info;
  int line = 0;
  std::vector<std::string> lines;
};
std::vector<FencedBlock> fencedBlocks() {
  std::vector<FencedBlock> blocks;
  for (const std::string& page : documentationPages()) {
    std::ifstream in(std::string(VELNORIA_SOURCE_DIR) + "/" + page);
    bool inside = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (startsWith(line, "```")) {
        if (!inside) blocks.push_back({page, line.substr(3), number, {}});
        inside = !inside;
      } else if (inside) {
        blocks.back().lines.push_back(line);
      }
    }
  }
  return blocks;
}

std::vector<ConsoleExample> consoleExamples() {
  std::vector<ConsoleExample> examples;
  for (const FencedBlock& b : fencedBlocks())
    if (b.info == "console" || b.info == "script") examples.push_back({b.file, b.line, b.info == "console", b.lines});
  return examples;
}

// One command of a session and the lines shown for it (the launch: no command), with each shown
// line's number in its page.
struct Step {
  std::string command;
  std::vector<std::string> shown;
  std::vector<int> shownAt;
};

std::vector<Step> sessionSteps(const ConsoleExample& e) {
  std::vector<Step> steps(1);
  int number = e.line;
  for (const std::string& line : e.lines) {
    ++number;
    if (startsWith(line, kPrompt)) {
      steps.push_back({line.substr(std::string(kPrompt).size()), {}, {}});
    } else if (!startsWith(line, "$ ") && line.find_first_not_of(' ') != std::string::npos) {
      // What the console shows: a comment command's notes are printed where it stands, inside
      // the output of the command before it.
      auto owner = std::find_if(steps.rbegin(), steps.rend(), [](const Step& s) { return !startsWith(s.command, "#"); });
      owner->shown.push_back(line);
      owner->shownAt.push_back(number);
    }
  }
  return steps;
}

// Whether the shown line stands for the printed one: equal, "..." standing for any text.
bool showsLine(const std::string& shown, const std::string& printed) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t dots = shown.find("...", at);
    parts.push_back(shown.substr(at, dots == std::string::npos ? std::string::npos : dots - at));
    if (dots == std::string::npos) break;
    at = dots + 3;
  }
  if (parts.size() == 1) return shown == printed;
  if (!startsWith(printed, parts.front()) || printed.size() < parts.front().size() + parts.back().size() ||
      printed.compare(printed.size() - parts.back().size(), std::string::npos, parts.back()) != 0)
    return false;
  std::size_t at = parts.front().size();
  const std::size_t end = printed.size() - parts.back().size();
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    at = printed.find(parts[i], at);
    if (at == std::string::npos || at + parts[i].size() > end) return false;
    at += parts[i].size();
  }
  return true;
}

bool elided(const std::string& line) {
  const auto first = line.find_first_not_of(' ');
  return first != std::string::npos && line.compare(first, std::string::npos, "...") == 0;
}

// A line that a wait prints only when it lasts, as long as the machine takes.
bool saysHowAWaitGoes(const std::string& line) {
  return startsWith(line, "waiting for ") || startsWith(line, "the clock reads ");
}

// Where the lines shown part from the printed ones (see the top of this file for how they stand
// for them): the first shown line that no reading of the lines before it lets stand for a printed
// one (`shown` the count of shown lines when they all stand but printed lines are left over), and
// the furthest printed line that such a reading reached. None when the shown lines stand for the
// printed ones, one for one.
struct Parting {
  std::size_t shown = 0, printed = 0;
};
std::optional<Parting> partingOf(const std::vector<std::string>& shown, const std::vector<std::string>& printed) {
  // reach[s][p]: the shown lines before s stand for the printed lines before p (s at a line of
  // "..." may be within the lines it leaves out).
  std::vector<std::vector<char>> reach(shown.size() + 1, std::vector<char>(printed.size() + 1, 0));
  reach[0][0] = 1;
  for (std::size_t s = 0; s <= shown.size(); ++s) {
    for (std::size_t p = 0; p <= printed.size(); ++p) {
      if (!reach[s][p]) continue;
      const bool more = p < printed.size();
      if (more && saysHowAWaitGoes(printed[p])) reach[s][p + 1] = 1;
      if (s == shown.size()) continue;
      if (elided(shown[s])) {
        reach[s + 1][p] = 1;
        if (more) reach[s][p + 1] = 1;
      } else if (more && showsLine(shown[s], printed[p])) {
        reach[s + 1][p + 1] = 1;
      }
    }
  }
  if (reach[shown.size()][printed.size()]) return std::nullopt;
  Parting parting;
  for (std::size_t s = 0; s <= shown.size(); ++s)
    for (std::size_t p = 0; p <= printed.size(); ++p)
      if (reach[s][p] && (s > parting.shown || (s == parting.shown && p > parting.printed))) parting = {s, p};
  return parting;
}

bool showsAll(const std::vector<std::string>& shown, const std::vector<std::string>& printed) {
  return !partingOf(shown, printed);
}

// The report of a parting: the shown line that differs, by its line of the page, and the printed
// lines around the place it was looked for.
std::string partingReport(const Parting& parting, const std::vector<std::string>& shown, const std::vector<int>& shownAt,
                          const std::vector<std::string>& printed, const std::string& file) {
  std::string report;
  if (parting.shown < shown.size())
    report = "the first line shown that the console did not print is " + file + ":" +
             std::to_string(shownAt[parting.shown]) + ": \"" + shown[parting.shown] + "\"\n";
  else
    report = "every line shown was printed, but the console printed more after them\n";
  const std::size_t from = parting.printed >= 3 ? parting.printed - 3 : 0;
  const std::size_t to = std::min(printed.size(), parting.printed + 4);
  report += "printed there (\">\" where the line shown was looked for):\n";
  for (std::size_t p = from; p < to; ++p) report += (p == parting.printed ? "> " : "  ") + printed[p] + "\n";
  if (parting.printed == printed.size()) report += "> (the end of what it printed)\n";
  return report;
}

class ConsoleExampleRun : public ::testing::TestWithParam<ConsoleExample> {
 protected:
  void SetUp() override {
    testsupport::applyClientSettings(services);
    home = (std::filesystem::temp_directory_path() / "velnoria-example-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(home.data()));
  }
  void TearDown() override {
    if (!home.empty()) std::filesystem::remove_all(home);
  }
  // The settings ./run gives the program (its Wi-Fi, the location authorisation left unset).
  e2e::ProgramRun runAsRunDoes(const std::string& script) {
    return e2e::runScript(script, home, control.baseURL(),
                          "VELNORIA_WIFI_SSID=Velnoria VELNORIA_WIFI_BSSID=02:00:00:00:00:01 "
                          "VELNORIA_LOCATION_AUTHORIZATION=notDetermined ");
  }

  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  std::string home;
};

TEST_P(ConsoleExampleRun, RunsAsShown) {
  const ConsoleExample& example = GetParam();
  SCOPED_TRACE(example.file + ":" + std::to_string(example.line));
  if (!example.session) {
    std::string script;
    for (const std::string& line : example.lines) script += line + "\n";
    const e2e::ProgramRun run = runAsRunDoes(script);
    EXPECT_EQ(run.status, 0) << run.echoed;
    return;
  }
  std::vector<Step> steps = sessionSteps(example);
  std::string script;
  for (Step& step : steps) {
    if (&step == &steps.front()) continue;  // the launch
    std::string& command = step.command;
    if (startsWith(command, "snapshot /tmp/")) {
      command = "snapshot " + home + "/" + command.substr(14);
      for (std::string& line : step.shown)
        if (const auto at = line.find(" /tmp/"); at != std::string::npos) line.replace(at, 6, " " + home + "/");
    }
    // A command shown refused is one the example expects to be refused.
    const bool refused = std::any_of(step.shown.begin(), step.shown.end(),
                                     [](const std::string& l) { return startsWith(l, "error: "); });
    script += (refused && !startsWith(command, "!") ? "!" : "") + command + "\n";
  }
  const e2e::ProgramRun run = runAsRunDoes(script);
  ASSERT_EQ(run.status, 0) << run.echoed;
  // What each command printed: the lines from its echo to the next command's (the launch's before
  // the first).
  std::vector<std::vector<std::string>> printed(1);
  for (const std::string& line : e2e::linesOf(run.echoed)) {
    if (startsWith(line, "> ")) printed.emplace_back();
    else printed.back().push_back(line);
  }
  std::size_t at = 0;
  for (const Step& step : steps) {
    if (startsWith(step.command, "#")) continue;
    ASSERT_LT(at, printed.size()) << "no output for " << step.command << "\n" << run.echoed;
    const std::vector<std::string>& lines = printed[at++];
    if (step.shown.empty()) continue;
    const auto parting = partingOf(step.shown, lines);
    EXPECT_FALSE(parting) << "the lines shown for " << (step.command.empty() ? "the launch" : step.command)
                          << " are not what it printed (\"...\" alone for lines left out): "
                          << partingReport(*parting, step.shown, step.shownAt, lines, example.file);
  }
}

INSTANTIATE_TEST_SUITE_P(Docs, ConsoleExampleRun, ::testing::ValuesIn(consoleExamples()),
                         [](const ::testing::TestParamInfo<ConsoleExample>& info) { return exampleName(info.param); });

// Every example of the console is in a block the test above runs: no other block holds a line at
// the prompt, and each page that shows the console has its examples marked.
TEST(ConsoleExamples, AreAllMarkedToRun) {
  std::vector<std::string> marked;
  for (const FencedBlock& b : fencedBlocks()) {
    if (b.info == "console" || b.info == "script") {
      marked.push_back(b.file);
      EXPECT_FALSE(b.lines.empty()) << b.file << ":" << b.line << " is an empty example";
      continue;
    }
    for (const std::string& line : b.lines)
      EXPECT_FALSE(startsWith(line, kPrompt)) << b.file << ":" << b.line << " shows the console in a block fenced \"```"
                                              << b.info << "\", which no test runs: fence it \"```console\"";
  }
  for (const char* page : {"README.md", "docs/changing-a-screen.md", "docs/console.md"})
    EXPECT_NE(std::find(marked.begin(), marked.end(), page), marked.end()) << page << " has no example marked to run";
}

// The lines shown for a command stand for all it printed: a line of "..." alone for lines left out,
// a line that says how a wait goes left out where the wait was short.
TEST(ConsoleExamples, ShowEveryLineOrDotsForThoseLeftOut) {
  using Lines = std::vector<std::string>;
  const struct {
    Lines shown, printed;
    bool stands;
  } cases[] = {
      {{"ok: a", "b"}, {"ok: a", "b"}, true},
      {{"ok: a"}, {"ok: a", "b"}, false},  // a line left out without "..."
      {{"ok: a", "b"}, {"ok: a", "x", "b"}, false},
      {{"ok: a", "..."}, {"ok: a", "x", "b"}, true},
      {{"ok: a", "  ...", "b"}, {"ok: a", "x", "y", "b"}, true},
      {{"ok: a", "...", "b"}, {"ok: a", "b"}, true},  // "..." for no line at all
      {{"...", "b", "..."}, {"b", "x", "b"}, true},
      {{"ok: a", "b"}, {"ok: a", "b", "x"}, false},
      {{"ok: a", "b"}, {"ok: a"}, false},
      {{"ok: ..."}, {"waiting for x (gives up in 9 s)", "ok: a", "the clock reads y"}, true},
      {{"waiting for ...", "ok: a"}, {"ok: a"}, false},  // a line shown must be printed
  };
  for (const auto& c : cases) {
    std::string text;
    for (const auto& l : c.shown) text += l + " | ";
    EXPECT_EQ(showsAll(c.shown, c.printed), c.stands) << text;
  }
}

// Where an example parts from what was printed, its report names the first line shown that was
// not printed, by its line of the page, with the printed lines around where it was looked for.
TEST(ConsoleExamples, NameTheFirstLineShownThatDiffers) {
  using Lines = std::vector<std::string>;
  const struct {
    Lines shown, printed;
    std::size_t shownAt, printedAt;
  } cases[] = {
      {{"ok: a", "b", "c"}, {"ok: a", "b", "x", "y"}, 2, 2},
      {{"ok: a", "...", "c", "d"}, {"ok: a", "x", "c", "z"}, 3, 3},  // past what "..." leaves out
      {{"ok: a", "b"}, {"ok: a", "b", "x"}, 2, 2},                   // more printed than shown
      {{"ok: a", "b"}, {"ok: a"}, 1, 1},                             // less printed
  };
  for (const auto& c : cases) {
    const auto parting = partingOf(c.shown, c.printed);
    ASSERT_TRUE(parting) << c.shown.back();
    EXPECT_EQ(parting->shown, c.shownAt) << c.shown.back();
    EXPECT_EQ(parting->printed, c.printedAt) << c.shown.back();
  }
  const std::string report = partingReport({3, 3}, {"ok: a", "...", "c", "d"}, {10, 11, 12, 13}, {"ok: a", "x", "c", "z"},
                                           "docs/x.md");
  EXPECT_NE(report.find("docs/x.md:13: \"d\""), std::string::npos) << report;
  EXPECT_NE(report.find("\n  c\n> z\n"), std::string::npos) << report;
}

// A line an example shows stands for a printed one: equal, or with "..." for any text.
TEST(ConsoleExamples, ReadDotsAsAnyText) {
  const struct {
    const char *shown, *printed;
    bool stands;
  } cases[] = {
      {"ok: tapped x", "ok: tapped x", true},
      {"ok: tapped x", "ok: tapped xy", false},
      {"ok: ...", "ok: the clock moves", true},
      {"ok: ...", "ok: ", true},
      {"ok: ...", "error: no", false},
      {"ok: {...\"a\":1,...\"b\":0,...}", "ok: {\"x\":2,\"a\":1,\"y\":3,\"b\":0,\"c\":3}", true},
      {"ok: {...\"a\":1,...\"b\":0,...}", "ok: {\"b\":0,\"a\":1}", false},  // in order
      {"a...b...c", "abc-b", false},
      {"ab...ba", "aba", false},  // the start and the end do not overlap
      {"@... <UITextView: frame = (1 2; 3 4)> [field]", "@13 <UITextView: frame = (1 2; 3 4)> [field]", true},
      {"加载中...", "加载中...", true},
  };
  for (const auto& c : cases) EXPECT_EQ(showsLine(c.shown, c.printed), c.stands) << c.shown << " / " << c.printed;
}

}  // namespace
