#!/usr/bin/env python3
"""The fork check (scripts/check-forks) on a small tree: a child that only moves descriptors and
executes passes, in each form the check reads; one that does more is found with its line.

    fork_check_test.py SOURCE_DIR
"""

import sys
import unittest

sys.dont_write_bytecode = True      # no cache of the shared module in the source tree
from source_tree_check import SourceTreeCheckTest  # noqa: E402

SOURCE_DIR = (sys.argv[1:2] + [""])[0]

# A child as a test of the program should fork it: all made before, only moves and the exec after.
GOOD = """\
void start(const std::string& command, int in[2], int out[2]) {
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(in[1]);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}
"""

# (the file, its text, the fault lines expected, empty where it passes)
CASES = [
    ("tests/e2e/Good.cpp", GOOD, []),
    ("tests/e2e/Terminal.cpp", """\
void start(const std::string& home) {
  pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    const std::string command = environment(home) + "exec '" + PROGRAM + "'";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}
""", ["tests/e2e/Terminal.cpp:4: the child of the fork at line 2 runs const std::string command = "
      "environment(home) + \"exec '\" + PROGRAM + \"'\";"]),
    ("tests/e2e/Forms.cpp", """\
void a(char* const* argv) {
  if (fork() == 0) { execv(argv[0], argv); _exit(1); }
}
void b(char* const* argv) {
  pid_t pid;
  if ((pid = ::vfork()) == 0) {
    execvp(argv[0], argv);
    _exit(1);
  }
}
void c(char* const* argv) {
  switch (const pid_t pid = fork()) {
    case -1: return;
    case 0:
      execv(argv[0], argv);
      _exit(127);
    default: wait(pid);
  }
}
void d(char* const* argv) {
  const pid_t pid = fork();
  if (pid < 0) return;
  else if (!pid) {
    { (void)close(3); }
    execv(argv[0], argv);
    _exit(1);
  }
}
void e(char* const* argv) {
  auto pid = fork();
  if (pid != 0) {
    waitpid(pid, nullptr, 0);
  } else {
    execve(argv[0], argv, environ);
    _Exit(1);
  }
}
""", []),
    ("tests/native/Between.cpp", """\
void f(const std::string& a) {
  pid_t pid = fork();
  std::string command = a + " --quiet";
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
}
""", ["tests/native/Between.cpp:3: the child of the fork at line 2 runs std::string command = a + \" --quiet\";"]),
    ("tests/native/Arguments.cpp", """\
void f(const std::string& a, std::vector<char*> argv) {
  if (fork() == 0) {
    dup2(fds[1], 1);
    execl("/bin/sh", "sh", "-c", (a + " --quiet").c_str(), nullptr);
    execv(path().c_str(), argv.data());
    execv(std::string(a).c_str(), argv.data());
    execv(argv[0], new char*[2]);
    _exit(127);
  }
}
""", ["tests/native/Arguments.cpp:4: the child of the fork at line 2 runs execl(\"/bin/sh\", \"sh\", "
      "\"-c\", (a + \" --quiet\").c_str(), nullptr);",
      "tests/native/Arguments.cpp:5: the child of the fork at line 2 runs execv(path().c_str(), argv.data());",
      "tests/native/Arguments.cpp:6: the child of the fork at line 2 runs execv(std::string(a).c_str(), argv.data());",
      "tests/native/Arguments.cpp:7: the child of the fork at line 2 runs execv(argv[0], new char*[2]);"]),
    ("tests/native/Worker.cpp", """\
void f() {
  if (::fork() == 0) {
    std::fprintf(stderr, "child\\n");
    writeKeys();
    _exit(0);
  }
}
""", ["tests/native/Worker.cpp:2: the child of this fork executes no program",
      "tests/native/Worker.cpp:3: the child of the fork at line 2 runs std::fprintf(stderr, \"child\\n\");",
      "tests/native/Worker.cpp:4: the child of the fork at line 2 runs writeKeys();"]),
    ("tests/native/Unended.cpp", """\
void f(char* const* argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv);
    perror("execv");
  }
}
""", ["tests/native/Unended.cpp:4: the child of the fork at line 2 does not end with _exit (when its "
      "exec fails it would run on in the code of the test)",
      "tests/native/Unended.cpp:5: the child of the fork at line 2 runs perror(\"execv\");"]),
    ("bench/Spawn.cpp", """\
pid_t spawn() { return fork(); }
void g() {
  fork();
  int pid = fork();
  if (pid > 0) { waitpid(pid, nullptr, 0); }
  run();
}
""", ["bench/Spawn.cpp:1: the child of this fork cannot be told apart from the parent (write: pid = "
      "fork(); if (pid == 0) { ... })",
      "bench/Spawn.cpp:3: the child of this fork cannot be told apart from the parent (write: pid = "
      "fork(); if (pid == 0) { ... })",
      "bench/Spawn.cpp:4: the child of this fork cannot be told apart from the parent (write: pid = "
      "fork(); if (pid == 0) { ... })"]),
    # Words that are no call of fork: comments, texts, members, other names, a declaration.
    ("tests/e2e/NoFork.cpp", """\
// pid = fork(); if (pid == 0) work();
/* fork() */
const char* text = "fork(); work();";
const char* raw = R"x(fork())x";
pid_t fork(void);
void f() { tree.fork(); tree->fork(); forkSomething(); posix_spawn(&pid, p, nullptr, nullptr, a, e); }
#define FORK() fork()
""", []),
    # Outside tests/ and bench/ (the library's own code), in a build folder and a hidden one.
    ("platform/Launcher.cpp", "void f() { if (fork() == 0) work(); }\n", []),
    ("tests/build-asan/Generated.cpp", "void f() { if (fork() == 0) work(); }\n", []),
    ("tests/.cache/Hidden.cpp", "void f() { if (fork() == 0) work(); }\n", []),
    ("tests/e2e/notes.md", "if (fork() == 0) work();\n", []),
]


class ForkCheck(SourceTreeCheckTest):
    SOURCE_DIR = SOURCE_DIR
    SCRIPT = "scripts/check-forks"

    def setUp(self):
        super().setUp()
        self.write("tests/CMakeLists.txt", "")
        self.write("tests/build-asan/CMakeCache.txt", "")

    def test_the_project_tree_and_the_fixture_pass(self):
        self.assert_the_project_tree_and_the_fixture_pass()

    def test_each_child_that_does_more_than_execute_is_found_with_its_line(self):
        self.assert_each_case_found_alone(CASES)

    def test_faults_of_several_files_are_all_found(self):
        self.assert_the_cases_found_together(CASES)

    def test_a_folder_without_tests_is_an_error_not_a_pass(self):
        self.assert_a_folder_without_tests_is_an_error()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
