"""What the tests of the checks that read the sources (scripts/check-json-readers,
scripts/check-forks) share: a small tree of sources in a folder of its own, written file by file,
and the check run on it or on the project's tree.
"""

import os
import subprocess
import sys
import tempfile
import unittest


class SourceTreeCheckTest(unittest.TestCase):
    SOURCE_DIR = ""     # the project's tree
    SCRIPT = ""         # the check, a path in the project's tree

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.tree = self.work.name

    def tearDown(self):
        self.work.cleanup()

    def write(self, path, text):
        full = os.path.join(self.tree, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def check(self, root=None):
        return subprocess.run([sys.executable, os.path.join(self.SOURCE_DIR, self.SCRIPT), root or self.tree],
                              capture_output=True, text=True)

    def check_planted(self, path, text, before=None):
        """The check's result with `text` planted at `path`; the file is then put back as it was
        (`before`, or none)."""
        self.write(path, text)
        try:
            return self.check()
        finally:
            if before is None:
                os.remove(os.path.join(self.tree, path))
            else:
                self.write(path, before)

    def assert_each_case_found_alone(self, cases):
        """Each case (path, text, the fault lines expected, empty where it passes) planted alone
        gives its lines, and the count of faults, or passes."""
        for path, text, expected in cases:
            with self.subTest(path):
                result = self.check_planted(path, text)
                self.assertEqual(result.stdout.splitlines(), expected)
                if expected:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(f"{len(expected)} fault(s)", result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)

    def assert_the_cases_found_together(self, cases):
        """Every case planted at once gives every line of them all."""
        for path, text, _ in cases:
            self.write(path, text)
        result = self.check()
        expected = sorted(line for _, _, lines in cases for line in lines)
        self.assertEqual(sorted(result.stdout.splitlines()), expected)
        self.assertEqual(result.returncode, 1)

    def assert_a_folder_without_tests_is_an_error(self):
        with tempfile.TemporaryDirectory() as empty:
            result = self.check(empty)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("is not the project's tree: it has no tests/ folder", result.stderr)

    def assert_the_project_tree_and_the_fixture_pass(self):
        for root in (self.SOURCE_DIR, self.tree):
            with self.subTest(root):
                result = self.check(root)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "")
