#!/usr/bin/env python3
"""The environment check (scripts/check-setenv) on a small tree: every use of setenv, unsetenv,
putenv and clearenv in tests/, bench/ and sandbox/ is found with its line, and so is every
assignment to environ and every use of a macro of a product header that does either; words in
comments and texts, members, names of other namespaces, declarations and reading environ are not
uses.

    setenv_check_test.py SOURCE_DIR
"""

import sys
import unittest

sys.dont_write_bytecode = True      # no cache of the shared module in the source tree
from source_tree_check import SourceTreeCheckTest  # noqa: E402

SOURCE_DIR = (sys.argv[1:2] + [""])[0]


def fault(path, line, name):
    return (f"{path}:{line}: {name} changes the environment that the process's threads read: set the setting "
            "in platform::Settings (the sandbox's in sandbox::SandboxSettings), a child's in the environment it "
            "is started with")


# A header of the product (outside tests/, bench/ and sandbox/, so no fault itself) whose macros
# change the environment, one through another; the last two change nothing.
PRODUCT_HOOKS = """\
#pragma once
#define VELNORIA_SET_FOR_TEST(name, value) ::setenv(name, value, 1)
#define VELNORIA_RESET_ENVIRONMENT() environ = nullptr
#define VELNORIA_SET_HOME(value) \\
    VELNORIA_SET_FOR_TEST("VELNORIA_HOME", value)
#define VELNORIA_SETTING_NAME "setenv"
#define VELNORIA_READ(name) std::getenv(name)
"""


def through(name, line, does):
    return f"{name} (a macro of platform/home/TestHooks.h:{line} that {does})"


# (the file, its text, the fault lines expected, empty where it passes)
CASES = [
    # The forms the tests used: in a fixture, a helper of the sandbox, a benchmark.
    ("tests/service/ServerTest.cpp", """\
struct Fixture : ::testing::Test {
  Fixture() { ::setenv("VELNORIA_PORTAL_URL", server.baseURL().c_str(), 1); }
  ~Fixture() override { ::unsetenv("VELNORIA_PORTAL_URL"); }
};
""", [fault("tests/service/ServerTest.cpp", 2, "setenv"), fault("tests/service/ServerTest.cpp", 3, "unsetenv")]),
    ("sandbox/TestCA.cpp", """\
void TestCA::trustInThisProcess() const { ::setenv("VELNORIA_CA_FILE", caFile_.c_str(), 1); }
""", [fault("sandbox/TestCA.cpp", 1, "setenv")]),
    ("bench/MainRoadBench.cpp", """\
void programEnvironment() {
  setenv("VELNORIA_NETWORK", "wifi", 1);
  if (wifi) std::setenv("VELNORIA_WIFI_SSID", "Home", 1); else unsetenv("VELNORIA_WIFI_SSID");
  static char entry[] = "TZ=UTC";
  (void)putenv(entry);
  clearenv();
}
""", [fault("bench/MainRoadBench.cpp", 2, "setenv"), fault("bench/MainRoadBench.cpp", 3, "setenv"),
      fault("bench/MainRoadBench.cpp", 3, "unsetenv"), fault("bench/MainRoadBench.cpp", 5, "putenv"),
      fault("bench/MainRoadBench.cpp", 6, "clearenv")]),
    # Not called, still used: its address, a using-declaration, a macro's body.
    ("tests/support/Helpers.h", """\
using ::setenv;
auto* writer = &unsetenv;
std::function<int(const char*, const char*, int)> later = ::setenv;
#define SET_SETTING(name, value) ::setenv(name, value, 1)
#define PUT \\
    putenv
#define SETTING "setenv"
""", [fault("tests/support/Helpers.h", 1, "setenv"), fault("tests/support/Helpers.h", 2, "unsetenv"),
      fault("tests/support/Helpers.h", 3, "setenv"), fault("tests/support/Helpers.h", 4, "setenv"),
      fault("tests/support/Helpers.h", 6, "putenv")]),
    # The environment replaced whole or an entry of it, which its readers may be reading.
    ("tests/support/Environment.h", """\
extern char** environ;
void restore(char** saved) { environ = saved; }
void blank() { ::environ = nullptr; }
void first(char* entry) { environ[0] = entry; }
void glibc(char** saved) { __environ = saved; }
char** read(char** saved) {
  for (char** e = environ; *e; ++e) {}
  if (environ == saved || other.environ == saved) {}
  other.environ = saved; mine::environ = saved;
  return environ;
}
""", [fault("tests/support/Environment.h", 2, "assigning environ"),
      fault("tests/support/Environment.h", 3, "assigning environ"),
      fault("tests/support/Environment.h", 4, "assigning environ"),
      fault("tests/support/Environment.h", 5, "assigning __environ")]),
    # Through a macro of a product header, directly, through another of its macros, or in a
    # test's own macro; the product's macros that change nothing are no uses.
    ("tests/platform/HooksTest.cpp", """\
#include "platform/home/TestHooks.h"
void f() {
  VELNORIA_SET_FOR_TEST("A", "b");
  VELNORIA_SET_HOME("/tmp/home");
  VELNORIA_RESET_ENVIRONMENT();
  const char* v = VELNORIA_READ("A"); const char* n = VELNORIA_SETTING_NAME;
}
#define MINE() VELNORIA_SET_FOR_TEST("A", "b")
""", [fault("tests/platform/HooksTest.cpp", 3, through("VELNORIA_SET_FOR_TEST", 2, "calls setenv")),
      fault("tests/platform/HooksTest.cpp", 4, through("VELNORIA_SET_HOME", 4, "calls setenv")),
      fault("tests/platform/HooksTest.cpp", 5, through("VELNORIA_RESET_ENVIRONMENT", 3, "assigns environ")),
      fault("tests/platform/HooksTest.cpp", 8, through("VELNORIA_SET_FOR_TEST", 2, "calls setenv"))]),
    # Words that are no use: comments, texts, members, other namespaces, declarations, other names.
    ("tests/platform/NoUse.cpp", """\
// ::setenv("VELNORIA_CA_FILE", file, 1) would move the environment under a getenv.
/* unsetenv(name); putenv(entry); clearenv(); */
const char* text = "setenv(\\"A\\", \\"b\\", 1);";
const char* raw = R"x(unsetenv("A");)x";
int setenv(const char* name, const char* value, int overwrite);
void f() {
  table.setenv("A", "b"); table->unsetenv("A"); mine::putenv("A=b");
  platform::Settings::set("VELNORIA_CA_FILE", file);
  setenvLater(); my_unsetenv(); const char* v = std::getenv("A");
}
""", []),
    # Outside tests/, bench/ and sandbox/ (the client's own code), a build folder, a hidden one,
    # a file that is no source.
    ("platform/Launcher.cpp", "void f() { ::setenv(\"A\", \"b\", 1); }\n", []),
    ("tests/build-asan/Generated.cpp", "void f() { ::setenv(\"A\", \"b\", 1); }\n", []),
    ("sandbox/.cache/Hidden.cpp", "void f() { ::setenv(\"A\", \"b\", 1); }\n", []),
    ("tests/e2e/notes.md", "::setenv(\"A\", \"b\", 1);\n", []),
]


class SetenvCheck(SourceTreeCheckTest):
    SOURCE_DIR = SOURCE_DIR
    SCRIPT = "scripts/check-setenv"

    def setUp(self):
        super().setUp()
        self.write("tests/CMakeLists.txt", "")
        self.write("tests/build-asan/CMakeCache.txt", "")
        self.write("platform/home/TestHooks.h", PRODUCT_HOOKS)

    def test_the_project_tree_and_the_fixture_pass(self):
        self.assert_the_project_tree_and_the_fixture_pass()

    def test_each_use_is_found_with_its_line(self):
        self.assert_each_case_found_alone(CASES)

    def test_uses_in_several_files_are_all_found(self):
        self.assert_the_cases_found_together(CASES)

    def test_a_folder_without_tests_is_an_error_not_a_pass(self):
        self.assert_a_folder_without_tests_is_an_error()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
