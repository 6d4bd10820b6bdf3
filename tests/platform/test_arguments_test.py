#!/usr/bin/env python3
"""./test's arguments: its own and the ctest options it names go on to the build, anything else is
refused with status 2 before anything is installed or built.

    test_arguments_test.py SOURCE_DIR

./test is copied into a folder of its own beside a stand-in for scripts/install-deps, its first
step after the check: the stand-in notes that it ran and stops ./test there, so nothing is
installed or built whatever the arguments.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = (sys.argv[1:2] + [""])[0]

# The stand-in's status: ./test stops with it once its arguments have passed.
PASSED = 97

INSTALL_DEPS = f"""#!/usr/bin/env bash
touch "$(dirname "$0")/../installed"
exit {PASSED}
"""

# Arguments that go on, as ./test's own options, CI's and the documented ones.
ACCEPTED = [
    [],
    ["-L", "main"],
    ["-L", "passport|main"],
    ["-Lmain"],
    ["--label-regex", "e2e"],
    ["-LE", "^threads$"],
    ["-LEthreads"],
    ["--label-exclude", "threads"],
    ["--tsan", "-L", "^threads$", "-R", "\\.whole$"],
    ["-LE", "^threads$"],
    ["--asan", "-L", "faults"],
    ["--debug", "-R", "NAME"],
    ["--asan", "--debug"],
    ["-R", "Console", "-E", "whole"],
    ["-RConsole", "-Ewhole"],
    ["--tests-regex", "a", "--exclude-regex", "b"],
    ["-j", "8"],
    ["-j3"],
    ["--parallel", "2"],
    ["--repeat", "until-fail:50"],
    ["--repeat", "until-pass:2"],
    ["--repeat", "after-timeout:3"],
    ["--timeout", "600"],
    ["-N"],
    ["--show-only=json-v1"],
    ["--output-on-failure", "-V"],
    ["-VV", "-Q", "--stop-on-failure", "--schedule-random", "--rerun-failed"],
]

# Arguments refused, and what the refusal says.
REFUSED = [
    (["--dance"], 'unknown option "--dance"'),
    (["-l", "main"], 'unknown option "-l"'),
    (["main"], 'unknown option "main"'),
    (["-L", "main", "--asna"], 'unknown option "--asna"'),
    (["-L"], "-L needs a value"),
    (["-R", "x", "-E"], "-E needs a value"),
    (["-L", ""], "-L takes a regular expression, not an empty text"),
    (["-j", "x"], '-j takes a count of tests at once, not "x"'),
    (["-j0"], '-j takes a count of tests at once, not "0"'),
    (["--parallel", "-1"], '--parallel takes a count of tests at once, not "-1"'),
    (["--repeat", "until-fail"], '--repeat takes until-fail:N, until-pass:N or after-timeout:N, not "until-fail"'),
    (["--repeat", "forever:3"], "--repeat takes until-fail:N"),
    (["--timeout", "soon"], '--timeout takes seconds, not "soon"'),
    (["-h2"], 'unknown option "-h2"'),
]


class TestArguments(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.tree = self.work.name
        shutil.copy(os.path.join(SOURCE_DIR, "test"), os.path.join(self.tree, "test"))
        os.makedirs(os.path.join(self.tree, "scripts"))
        stand_in = os.path.join(self.tree, "scripts", "install-deps")
        with open(stand_in, "w", encoding="utf-8") as f:
            f.write(INSTALL_DEPS)
        os.chmod(stand_in, 0o755)

    def tearDown(self):
        self.work.cleanup()

    def run_test(self, arguments):
        marker = os.path.join(self.tree, "installed")
        if os.path.exists(marker):
            os.remove(marker)
        done = subprocess.run(["bash", os.path.join(self.tree, "test")] + arguments, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr, os.path.exists(marker)

    def test_accepted_arguments_go_on_to_the_build(self):
        for arguments in ACCEPTED:
            with self.subTest(arguments=arguments):
                status, _, err, went_on = self.run_test(arguments)
                self.assertEqual(status, PASSED, err)
                self.assertTrue(went_on)
                self.assertEqual(err, "")

    def test_other_arguments_are_refused_before_anything_is_installed(self):
        for arguments, says in REFUSED:
            with self.subTest(arguments=arguments):
                status, out, err, went_on = self.run_test(arguments)
                self.assertEqual(status, 2, err)
                self.assertFalse(went_on, "nothing is installed or built")
                self.assertEqual(out, "")
                self.assertIn("test: " + says, err)
                self.assertTrue(err.rstrip().endswith("(./test --help lists the options)"), err)

    def test_help_lists_what_is_accepted(self):
        status, out, _, went_on = self.run_test(["--help"])
        self.assertEqual(status, 0)
        self.assertFalse(went_on)
        for option in ["-L LABEL", "-LE LABEL", "--asan", "--tsan", "--debug", "--help", "-R REGEX", "-E REGEX",
                       "-j N", "--repeat until-fail:N", "--timeout SECONDS", "-N ", "--output-on-failure", "-VV",
                       "--stop-on-failure", "--schedule-random", "--rerun-failed", "VELNORIA_JOBS"]:
            self.assertIn(option, out)
        self.assertFalse(out.startswith("#"), "the comment's marks are left out")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
