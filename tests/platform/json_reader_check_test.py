#!/usr/bin/env python3
"""The JSON reader check (scripts/check-json-readers) on a small tree holding both readers: a
reader planted where it belongs to no side's reader is found, one where reading is free is not.

    json_reader_check_test.py SOURCE_DIR
"""

import sys
import tempfile
import unittest

sys.dont_write_bytecode = True      # no cache of the shared module in the source tree
from source_tree_check import SourceTreeCheckTest  # noqa: E402

SOURCE_DIR = (sys.argv[1:2] + [""])[0]

TREE = {
    "CMakeLists.txt": "project(Fixture)\n",
    "platform/json/JsonReader.cpp": "auto* reader = Json::CharReaderBuilder().newCharReader();\n",
    "sandbox/JsonText.cpp": "Json::CharReaderBuilder builder;\n",
    "foundation/Model.cpp": '#include "platform/json/JsonReader.h"\nint x;\n',
}

READER = "  std::unique_ptr<Json::CharReader> r(Json::CharReaderBuilder().newCharReader());\n"

# (file planted, text, the fault line expected, or None where the file may read as it likes)
CASES = [
    ("foundation/Model.cpp", "int a;\n" + READER, "foundation/Model.cpp:2: " + READER.strip()),
    ("member/core/Old.h", "Json::Reader().parse(text, v);\n", "member/core/Old.h:1: Json::Reader().parse(text, v);"),
    ("main/Features.mm", "Json::Features f = Json::Features::strictMode();\n", "main/Features.mm:1: Json::Features f = Json::Features::strictMode();"),
    ("service/Stream.cc", "Json::parseFromStream(b, in, &v, &e);\n", "service/Stream.cc:1: Json::parseFromStream(b, in, &v, &e);"),
    ("sandbox/MemberService.cpp", READER, "sandbox/MemberService.cpp:1: " + READER.strip()),
    ("sandbox/json/JsonText.cpp", READER, "sandbox/json/JsonText.cpp:1: " + READER.strip()),
    ("platform/jsonx/Reader.cpp", READER, "platform/jsonx/Reader.cpp:1: " + READER.strip()),
    ("platform/json/JsonReaderCache.h", READER, None),
    ("tests/platform/JsonTest.cpp", READER, None),
    ("bench/JsonBench.cpp", READER, None),
    ("build-asan/gen/Generated.cpp", READER, None),   # a build folder (CMakeCache.txt beside)
    (".git/Hidden.cpp", READER, None),
    ("docs/json.md", READER, None),                   # not a source
    ("member/tests/Local.cpp", READER, "member/tests/Local.cpp:1: " + READER.strip()),
]


class JsonReaderCheck(SourceTreeCheckTest):
    SOURCE_DIR = SOURCE_DIR
    SCRIPT = "scripts/check-json-readers"

    def setUp(self):
        super().setUp()
        for path, text in TREE.items():
            self.write(path, text)
        self.write("build-asan/CMakeCache.txt", "")

    def test_the_project_tree_and_the_fixture_pass(self):
        self.assert_the_project_tree_and_the_fixture_pass()

    def test_each_reader_outside_the_two_places_is_found_with_its_line(self):
        for path, text, expected in CASES:
            with self.subTest(path):
                result = self.check_planted(path, text, TREE.get(path))
                if expected is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertEqual(result.stdout, "")
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(result.stdout.splitlines(), [expected])
                    self.assertIn("1 fault(s)", result.stderr)

    def test_a_tree_without_either_reader_is_an_error_not_a_pass(self):
        for missing, named in (("platform/json/JsonReader.cpp", "platform/json/"),
                               ("sandbox/JsonText.cpp", "sandbox/JsonText.cpp")):
            with self.subTest(missing):
                result = self.check_planted(missing, "// no reader here\n", TREE[missing])
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertIn("is not the project's tree: no JsonCpp reader in " + named, result.stderr)
        empty = tempfile.TemporaryDirectory()
        try:
            self.assertEqual(self.check(empty.name).returncode, 2)
        finally:
            empty.cleanup()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
