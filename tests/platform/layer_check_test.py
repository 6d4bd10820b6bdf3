#!/usr/bin/env python3
"""The layer check (scripts/check-layers) on a small CMake project of five layers.

    layer_check_test.py SOURCE_DIR CMAKE GENERATOR MAKE_PROGRAM CXX_COMPILER

The project is configured once with the build's own graph writer (cmake/LayerGraph.cmake);
each case plants one include in a copy of its tree and runs the check on it.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR, CMAKE, GENERATOR, MAKE_PROGRAM, CXX = (sys.argv[1:6] + [""] * 5)[:5]

# base <- side, base <- mid <- top (top links mid privately); mid_portal shares mid/ (marked
# beside mid) and links side; base has two sub-folders of its own sources, io/ over text/.
PROJECT = {
    "CMakeLists.txt": """
cmake_minimum_required(VERSION 3.25)
project(LayerFixture LANGUAGES CXX)
add_subdirectory(base)
add_subdirectory(side)
add_subdirectory(mid)
add_subdirectory(top)
add_subdirectory(tests)
include(${LAYER_GRAPH_MODULE})
velnoria_write_layer_graph(${CMAKE_BINARY_DIR}/layer-graph.txt)
""",
    "base/CMakeLists.txt": "add_library(base STATIC Base.cpp text/Text.cpp io/Io.cpp)\n",
    "base/Base.h": "#pragma once\n#include <string>\n",
    "base/Base.cpp": '#include "Base.h"\n#include "base/Umbrella.h"\n',
    "base/Umbrella.h": '#pragma once\n#include "base/Base.h"\n',
    "base/text/Text.h": "#pragma once\n",
    "base/text/Text.cpp": '#include "base/text/Text.h"\n',
    "base/io/Io.h": '#pragma once\n#include "base/text/Text.h"\n',
    "base/io/Io.cpp": '#include "base/io/Io.h"\n',
    "side/CMakeLists.txt": """
add_library(side STATIC Side.cpp)
target_link_libraries(side PUBLIC base)
""",
    "side/Side.h": '#pragma once\n#include "base/Base.h"\n',
    "side/Side.cpp": '#include "side/Side.h"\n',
    "mid/CMakeLists.txt": """
add_library(mid STATIC Mid.cpp)
target_link_libraries(mid PUBLIC base)
add_library(mid_portal STATIC Portal.cpp)
target_link_libraries(mid_portal PUBLIC mid side)
set_target_properties(mid_portal PROPERTIES VELNORIA_BESIDE mid)
""",
    "mid/Mid.h": '#pragma once\n#include "base/Umbrella.h"\n#include "mid/Shared.h"\n',
    "mid/Mid.cpp": '#include "mid/Mid.h"\n',
    "mid/Shared.h": '#pragma once\n#include "base/Base.h"\n',
    "mid/PortalOnly.h": '#pragma once\n#include "side/Side.h"\n',
    "mid/Portal.h": '#pragma once\n#include "side/Side.h"\n#include "mid/PortalOnly.h"\n',
    "mid/Portal.cpp": '#include "mid/Portal.h"\n#include "mid/Mid.h"\n#include "base/Base.h"\n',
    "top/CMakeLists.txt": """
add_library(top STATIC Top.cpp)
target_link_libraries(top PRIVATE mid)
add_library(fixture::top ALIAS top)
""",
    "top/Top.h": "#pragma once\n",
    "top/Top.cpp": '#include "top/Top.h"\n#include "mid/Mid.h"\n',
    "tests/CMakeLists.txt": """
add_executable(mid_test MidTest.cpp)
target_link_libraries(mid_test PRIVATE mid)
add_executable(top_test TopTest.cpp)
target_link_libraries(top_test PRIVATE fixture::top)
""",
    "tests/Helper.h": '#pragma once\n#include "mid/Mid.h"\n',
    "tests/MidTest.cpp": '#include "tests/Helper.h"\n#include "base/Base.h"\n',
    "tests/TopTest.cpp": '#include "top/Top.h"\n#include "base/Base.h"\n#include "tests/Helper.h"\n',
}

# An include of a higher layer from base/ also closes a cycle of sibling folders, since mid/,
# side/ and top/ include below them.
BASE_MID = ('sibling folders base, mid, side include each other: base/{} includes "{}"; '
            'mid/Mid.h:2 includes "base/Umbrella.h"; mid/Portal.h:2 includes "side/Side.h"; '
            'side/Side.h:2 includes "base/Base.h"')
BASE_MID_TOP = ('sibling folders base, mid, side, top include each other: base/{} includes '
                '"{}"; mid/Mid.h:2 includes "base/Umbrella.h"; mid/Portal.h:2 includes '
                '"side/Side.h"; side/Side.h:2 includes "base/Base.h"; top/Top.cpp:2 includes '
                '"mid/Mid.h"')

# (what is planted, file, line appended, the faults expected, one a line; None: a clean tree)
CASES = [
    ("a library's source includes a higher layer", "base/Base.cpp", '#include "top/Top.h"',
     BASE_MID_TOP.format("Base.cpp:3", "top/Top.h") + '\n'
     'base/Base.cpp:3: includes "top/Top.h" of library top, which base does not link'),
    ("a header with a source file of its own", "base/Base.h", '#include "mid/Mid.h"',
     'base/Base.h:3: includes "mid/Mid.h" of library mid, which base does not link\n' +
     BASE_MID.format("Base.h:3", "mid/Mid.h")),
    ("a header without one, in a folder of one library", "base/Umbrella.h", '#include "top/Top.h"',
     BASE_MID_TOP.format("Umbrella.h:3", "top/Top.h") + '\n'
     'base/Umbrella.h:3: includes "top/Top.h" of library top, which base does not link'),
    ("a library in the same folder but a higher layer", "mid/Mid.cpp", '#include "mid/Portal.h"',
     'mid/Mid.cpp:2: includes "mid/Portal.h" of library mid_portal, which mid does not link'),
    ("a header that only the higher library of its folder can hold", "mid/Mid.cpp",
     '#include "mid/PortalOnly.h"',
     'mid/Mid.cpp:2: includes "mid/PortalOnly.h" of library mid_portal, which mid does not link'),
    ("a test file, judged by its binary", "tests/MidTest.cpp", '#include "top/Top.h"',
     'tests/MidTest.cpp:3: includes "top/Top.h" of library top, which mid_test does not link'),
    ("a test helper, judged by the binaries that include it", "tests/Helper.h",
     '#include "mid/Portal.h"',
     'tests/Helper.h:3: includes "mid/Portal.h" of library mid_portal, which mid_test does not '
     'link (included from tests/MidTest.cpp)\n'
     'tests/Helper.h:3: includes "mid/Portal.h" of library mid_portal, which top_test does not '
     'link (included from tests/TopTest.cpp)'),
    ("an include beside the file, by a relative path", "base/Base.cpp", '#include "../mid/Mid.h"',
     BASE_MID.format("Base.cpp:3", "../mid/Mid.h") + '\n'
     'base/Base.cpp:3: includes "../mid/Mid.h" of library mid, which base does not link'),
    ("a spaced directive in angle brackets", "base/Base.cpp", "#  include <top/Top.h>",
     BASE_MID_TOP.format("Base.cpp:3", "top/Top.h") + '\n'
     'base/Base.cpp:3: includes "top/Top.h" of library top, which base does not link'),
    ("an include commented out", "base/Base.cpp", '// #include "top/Top.h"', None),
    ("a header of no library of the tree", "base/Base.cpp", '#include "vendor/thing.h"', None),
    ("an include within the layers that closes a cycle of top-level folders", "top/Top.cpp",
     '#include "tests/Helper.h"',
     'sibling folders tests, top include each other: tests/TopTest.cpp:1 includes "top/Top.h"; '
     'top/Top.cpp:3 includes "tests/Helper.h"'),
    ("sub-folders of one library that include each other", "base/text/Text.cpp",
     '#include "base/io/Io.h"',
     'sibling folders base/io, base/text include each other: base/io/Io.h:2 includes '
     '"base/text/Text.h"; base/text/Text.cpp:2 includes "base/io/Io.h"'),
]

# Folder rule: (what is changed, {file: text added}, the faults expected). Each case configures
# the changed project anew.
FOLDER_CASES = [
    ("two libraries in one folder",
     {"side/CMakeLists.txt": "add_library(side_extra STATIC Extra.cpp)\n", "side/Extra.cpp": ""},
     "side: the folder of libraries side, side_extra; each library needs a folder of its own"),
    ("a library that compiles a source from another library's folder",
     {"top/CMakeLists.txt": "add_library(top_tools STATIC tools/Tools.cpp ../mid/Stray.cpp)\n",
      "top/tools/Tools.cpp": "", "mid/Stray.cpp": ""},
     "mid/Stray.cpp: a source of library top_tools in the folder of library mid\n"
     "top/tools/Tools.cpp: a source of library top_tools in the folder of library top"),
    ("a library beside another that is not marked so",
     {"mid/CMakeLists.txt": "set_target_properties(mid_portal PROPERTIES VELNORIA_BESIDE \"\")\n"},
     "mid: the folder of libraries mid, mid_portal; each library needs a folder of its own"),
]


class LayerCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="layer-check-")
        cls.tree = os.path.join(cls.work, "tree")
        cls.build = os.path.join(cls.work, "build")
        for path, text in PROJECT.items():
            cls.write(path, text)
        configured = cls.configure()
        if configured.returncode != 0:
            shutil.rmtree(cls.work)
            raise RuntimeError("the fixture project did not configure:\n" + configured.stdout +
                               configured.stderr)

    @classmethod
    def configure(cls):
        command = [CMAKE or "cmake", "-S", cls.tree, "-B", cls.build,
                   f"-DLAYER_GRAPH_MODULE={SOURCE_DIR}/cmake/LayerGraph.cmake"]
        if GENERATOR:
            command += ["-G", GENERATOR]
        if MAKE_PROGRAM:
            command += [f"-DCMAKE_MAKE_PROGRAM={MAKE_PROGRAM}"]
        if CXX:
            command += [f"-DCMAKE_CXX_COMPILER={CXX}"]
        return subprocess.run(command, capture_output=True, text=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    @classmethod
    def write(cls, path, text):
        full = os.path.join(cls.tree, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def check(self, build=None):
        return subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "scripts", "check-layers"),
                               build or self.build], capture_output=True, text=True)

    def test_the_clean_tree_passes(self):
        # mid_portal lies in mid/, marked beside mid, and links side; top_test reaches base
        # through an alias and a private link; Shared.h is mid's although mid_portal shares its
        # folder.
        result = self.check()
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_each_planted_include_is_found_and_named(self):
        for what, path, line, expected in CASES:
            with self.subTest(what):
                self.write(path, PROJECT[path] + line + "\n")
                try:
                    result = self.check()
                finally:
                    self.write(path, PROJECT[path])
                if expected is None:
                    self.assertEqual((result.returncode, result.stdout), (0, ""))
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(sorted(result.stdout.splitlines()),
                                     sorted(expected.splitlines()))

    def test_each_library_out_of_its_own_folder_is_found_and_named(self):
        for what, added, expected in FOLDER_CASES:
            with self.subTest(what):
                for path, text in added.items():
                    self.write(path, PROJECT.get(path, "") + text)
                try:
                    configured = self.configure()
                    self.assertEqual(configured.returncode, 0, configured.stderr)
                    result = self.check()
                finally:
                    for path in added:
                        if path in PROJECT:
                            self.write(path, PROJECT[path])
                        else:
                            os.remove(os.path.join(self.tree, path))
                    self.configure()
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout.splitlines(), expected.splitlines())

    def test_a_build_without_its_graph_is_an_error_not_a_pass(self):
        result = self.check(build=self.work)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot read the build's layer graph", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
