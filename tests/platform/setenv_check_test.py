#!/usr/bin/env python3
"""The environment check (scripts/check-setenv) on a small tree: every use of setenv, unsetenv,
putenv and clearenv in tests/, bench/ and sandbox/ is found with its line; words in comments and
texts, members, names of other namespaces and declarations are not uses.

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
