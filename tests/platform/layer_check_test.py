#!/usr/bin/env python3
"""The layer check (scripts/check-layers) on a small CMake project of five layers.

    layer_check_test.py SOURCE_DIR CMAKE GENERATOR MAKE_PROGRAM CXX_COMPILER

The project is configured once with the build's own graph writer (cmake/LayerGraph.cmake);
each case plants one include in its tree and runs the check on it. The cases call the check's
main() in this process, as its command line does, so that each costs the check alone and not
a new interpreter; the clean tree and the missing graph run it as the program `./test` runs.
"""

import contextlib
import functools
import importlib.machinery
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR, CMAKE, GENERATOR, MAKE_PROGRAM, CXX = (sys.argv[1:6] + [""] * 5)[:5]

# base <- side, base <- mid <- top (top links mid privately); mid_portal shares mid/ (marked
# beside mid), links side and lists a header of its own, and so does mid_settings, headers alone
# whose users link base through it; base has two sub-folders of its own
# sources, io/ over text/. The program app links top; the benchmark bench_mid links mid and
# includes a helper of the tests; the tests' helpers in tests/support/ have no target of their
# own. The library peer stands for the client's peer: it links masking, a library the layer check
# holds neutral, and includes a header of no library (shared/Limits.h) that a test includes too;
# shared/Wrap.h, of no library either, includes it and no file includes Wrap.h.
PROJECT = {
    "CMakeLists.txt": """
cmake_minimum_required(VERSION 3.25)
project(LayerFixture LANGUAGES CXX)
add_subdirectory(base)
add_subdirectory(side)
add_subdirectory(mid)
add_subdirectory(top)
add_subdirectory(app)
add_subdirectory(tests)
add_subdirectory(bench)
add_subdirectory(masking)
add_subdirectory(peer)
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
    "base/io/Io.cpp": '#include "base/io/Io.h"\n#include "base/text/Text.h"\n',
    "side/CMakeLists.txt": """
add_library(side STATIC Side.cpp)
target_link_libraries(side PUBLIC base)
""",
    "side/Side.h": '#pragma once\n#include "base/Base.h"\n',
    "side/Side.cpp": '#include "side/Side.h"\n',
    "mid/CMakeLists.txt": """
add_library(mid STATIC Mid.cpp)
target_link_libraries(mid PUBLIC base)
add_library(mid_portal STATIC Portal.cpp PortalOnly.h)
target_link_libraries(mid_portal PUBLIC mid side)
set_target_properties(mid_portal PROPERTIES VELNORIA_BESIDE mid)
add_library(mid_settings INTERFACE Settings.h)
target_link_libraries(mid_settings INTERFACE base)
set_target_properties(mid_settings PROPERTIES VELNORIA_BESIDE mid)
""",
    "mid/Mid.h": '#pragma once\n#include "base/Umbrella.h"\n#include "mid/Shared.h"\n',
    "mid/Mid.cpp": '#include "mid/Mid.h"\n',
    "mid/Shared.h": '#pragma once\n#include "base/Base.h"\n',
    "mid/PortalOnly.h": '#pragma once\n#include "side/Side.h"\n',
    "mid/Settings.h": '#pragma once\n#include "base/Base.h"\n',
    "mid/Portal.h": '#pragma once\n#include "side/Side.h"\n#include "mid/PortalOnly.h"\n',
    "mid/Portal.cpp": '#include "mid/Portal.h"\n#include "mid/Mid.h"\n#include "base/Base.h"\n',
    "top/CMakeLists.txt": """
add_library(top STATIC Top.cpp)
target_link_libraries(top PRIVATE mid)
add_library(fixture::top ALIAS top)
""",
    "top/Top.h": "#pragma once\n",
    "top/Top.cpp": '#include "top/Top.h"\n#include "mid/Mid.h"\n',
    "app/CMakeLists.txt": """
add_executable(app App.cpp)
target_link_libraries(app PRIVATE top)
""",
    "app/AppInfo.h": "#pragma once\n",
    "app/App.cpp": '#include "top/Top.h"\n#include "app/AppInfo.h"\n',
    "tests/CMakeLists.txt": """
add_executable(mid_test MidTest.cpp)
target_link_libraries(mid_test PRIVATE mid)
add_executable(top_test top/TopTest.cpp)
target_link_libraries(top_test PRIVATE fixture::top)
""",
    "tests/Helper.h": '#pragma once\n#include "mid/Mid.h"\n',
    "tests/MidTest.cpp": '#include "tests/Helper.h"\n#include "base/Base.h"\n',
    "tests/top/TopTest.cpp": ('#include "top/Top.h"\n#include "base/Base.h"\n#include "tests/Helper.h"\n'
                              '#include "tests/support/Check.h"\n#include "shared/Limits.h"\n'),
    "tests/top/TopFixture.h": "#pragma once\n",
    "tests/support/Check.h": "#pragma once\n",
    "tests/support/Clock.h": "#pragma once\n",
    "bench/CMakeLists.txt": """
add_executable(bench_mid MidBench.cpp)
target_link_libraries(bench_mid PRIVATE mid)
""",
    "bench/MidBench.cpp": '#include "mid/Mid.h"\n#include "tests/support/Clock.h"\n',
    "bench/Ratio.h": "#pragma once\n",
    "masking/CMakeLists.txt": """
add_library(masking STATIC Secrets.cpp)
set_target_properties(masking PROPERTIES VELNORIA_NEUTRAL ON)
""",
    "masking/Secrets.h": "#pragma once\n",
    "masking/Secrets.cpp": '#include "masking/Secrets.h"\n',
    "peer/CMakeLists.txt": """
add_library(peer STATIC Peer.cpp)
target_link_libraries(peer PRIVATE masking)
set_target_properties(peer PROPERTIES VELNORIA_PEER ON)
""",
    "peer/Peer.cpp": '#include "masking/Secrets.h"\n#include "shared/Limits.h"\n',
    "shared/Limits.h": "#pragma once\n",
    "shared/Wrap.h": '#pragma once\n#include "shared/Limits.h"\n',
}

# (what is planted, file, line appended, the faults expected, one a line; None: a clean tree).
# An include that breaks several rules is named once, by the first of them: a test file, a
# library not linked, a cycle of folders.
CASES = [
    ("a library's source includes a higher layer", "base/Base.cpp", '#include "top/Top.h"',
     "base/Base.cpp:3: includes top/Top.h: base does not link library top"),
    ("a header with a source file of its own", "base/Base.h", '#include "mid/Mid.h"',
     "base/Base.h:3: includes mid/Mid.h: base does not link library mid"),
    ("a header without one, in a folder of one library", "base/Umbrella.h", '#include "top/Top.h"',
     "base/Umbrella.h:3: includes top/Top.h: base does not link library top"),
    ("a library in the same folder but a higher layer", "mid/Mid.cpp", '#include "mid/Portal.h"',
     "mid/Mid.cpp:2: includes mid/Portal.h: mid does not link library mid_portal"),
    ("a header that a library beside lists among its sources", "mid/Mid.cpp",
     '#include "mid/PortalOnly.h"',
     "mid/Mid.cpp:2: includes mid/PortalOnly.h: mid does not link library mid_portal"),
    ("a header of a library of headers, judged by what it hands its users", "mid/Settings.h",
     '#include "side/Side.h"', "mid/Settings.h:3: includes side/Side.h: mid_settings does not link library side"),
    ("a header of its folder's library that only the library beside could hold", "mid/Shared.h",
     '#include "side/Side.h"',
     "mid/Shared.h:3: includes side/Side.h: mid does not link library side"),
    ("a test file, judged by its binary", "tests/MidTest.cpp", '#include "top/Top.h"',
     "tests/MidTest.cpp:3: includes top/Top.h: mid_test does not link library top"),
    ("a test helper, judged by the binaries that include it", "tests/Helper.h",
     '#include "mid/Portal.h"',
     "tests/Helper.h:3: includes mid/Portal.h: mid_test, top_test do not link library "
     "mid_portal (included from tests/MidTest.cpp, tests/top/TopTest.cpp)"),
    ("an include beside the file, by a relative path", "base/Base.cpp", '#include "../mid/Mid.h"',
     "base/Base.cpp:3: includes mid/Mid.h: base does not link library mid"),
    ("a spaced directive in angle brackets", "base/Base.cpp", "#  include <top/Top.h>",
     "base/Base.cpp:3: includes top/Top.h: base does not link library top"),
    ("an include commented out", "base/Base.cpp", '// #include "top/Top.h"', None),
    ("a header of no library of the tree", "base/Base.cpp", '#include "vendor/thing.h"', None),
    ("a library's source includes a test helper, whose own includes are then not judged",
     "base/Base.cpp", '#include "tests/Helper.h"',
     "base/Base.cpp:3: includes tests/Helper.h: a library includes a test file"),
    ("a library's header includes a test helper", "mid/Mid.h", '#include "tests/Helper.h"',
     "mid/Mid.h:4: includes tests/Helper.h: a library includes a test file"),
    ("a program includes a test helper", "app/App.cpp", '#include "tests/Helper.h"',
     "app/App.cpp:3: includes tests/Helper.h: a program includes a test file"),
    ("a benchmark may include a helper of tests/support", "bench/MidBench.cpp",
     '#include "tests/support/Check.h"', None),
    ("a benchmark includes another test file", "bench/MidBench.cpp", '#include "tests/Helper.h"',
     "bench/MidBench.cpp:3: includes tests/Helper.h: a benchmark includes a test file outside "
     "tests/support"),
    ("a library includes a header of no library from a folder above it", "top/Top.cpp",
     '#include "app/AppInfo.h"',
     "top/Top.cpp:3: includes app/AppInfo.h: folder top includes app, a folder above it, which "
     "includes top back: app/App.cpp:1 includes top/Top.h"),
    ("a cycle through several folders", "side/Side.h", '#include "app/AppInfo.h"',
     "side/Side.h:3: includes app/AppInfo.h: folder side includes app, a folder above it, which "
     "includes side back: app/App.cpp:1 includes top/Top.h; top/Top.cpp:2 includes mid/Mid.h; "
     "mid/Portal.h:2 includes side/Side.h"),
    ("a cycle of three folders, which only the include up from the library closes: the benchmarks"
     " may include the tests' helpers", "base/Base.cpp", '#include "bench/Ratio.h"',
     "base/Base.cpp:3: includes bench/Ratio.h: folder base includes bench, a folder above it, "
     "which includes base back: bench/MidBench.cpp:1 includes mid/Mid.h; mid/Mid.h:2 includes "
     "base/Umbrella.h"),
    ("a folder of helpers includes the tests that use it", "tests/support/Check.h",
     '#include "tests/top/TopFixture.h"',
     "tests/support/Check.h:2: includes tests/top/TopFixture.h: folder tests/support includes "
     "tests/top, a folder above it, which includes tests/support back: tests/top/TopTest.cpp:4 "
     "includes tests/support/Check.h"),
    ("the client includes a header of no library that a peer includes, through another of no library",
     "top/Top.cpp", '#include "shared/Wrap.h"',
     "shared/Limits.h: a header of no library, included by a peer and by the client (peer/Peer.cpp:2 for "
     "peer; shared/Wrap.h:2 for top): a peer takes nothing of the client's; give each side its own copy, or "
     "put it in a library both link that the layer check holds neutral"),
    ("sub-folders of one library that include each other", "base/text/Text.cpp",
     '#include "base/io/Io.h"',
     "base/text/Text.cpp:2: includes base/io/Io.h: folder base/text includes base/io, its "
     "sibling, which includes base/text back: base/io/Io.cpp:2 includes base/text/Text.h"),
]

# Folder and peer rules: (what is changed, {file: text added}, the faults expected). Each case
# configures the changed project anew.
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
    ("a library named after another folder than the one that makes it",
     {"top/CMakeLists.txt": "add_library(mid_tools STATIC tools/Tools.cpp)\n",
      "top/tools/Tools.cpp": ""},
     "top/CMakeLists.txt: library mid_tools is named after no folder; name it top, or top_WORD "
     "beside another"),
    ("a library whose name only begins with its folder's",
     {"top/CMakeLists.txt": "add_library(topmost STATIC most/Most.cpp)\n",
      "top/most/Most.cpp": ""},
     "top/CMakeLists.txt: library topmost is named after no folder; name it top, or top_WORD "
     "beside another"),
    ("a peer that links libraries of the rest of the tree, one of them through another",
     {"base/CMakeLists.txt": "set_target_properties(base PROPERTIES VELNORIA_PEER ON)\n",
      "top/CMakeLists.txt": "set_target_properties(top PROPERTIES VELNORIA_PEER ON)\n",
      "side/CMakeLists.txt": "set_target_properties(side PROPERTIES VELNORIA_PEER ON)\n"},
     "side: library side is a peer, yet links library base from outside its folder\n"
     "top: library top is a peer, yet links libraries base, mid from outside its folder"),
    # A peer may link a neutral library (peer links masking); a neutral one links none of the tree,
    # and a peer that links it then takes what it links.
    ("a neutral library that links another",
     {"masking/CMakeLists.txt": "target_link_libraries(masking PUBLIC base)\n"},
     "masking: library masking is neutral, yet links library base\n"
     "peer: library peer is a peer, yet links library base from outside its folder"),
    # Only the libraries of the check's own list are neutral: a mark alone makes nothing neutral.
    ("a library marked neutral that the check's list does not name, and a peer that links it",
     {"base/CMakeLists.txt": "set_target_properties(base PROPERTIES VELNORIA_NEUTRAL ON)\n",
      "peer/CMakeLists.txt": "target_link_libraries(peer PRIVATE base)\n"},
     "base: library base is marked neutral, yet the layer check holds only masking, process_settings "
     "neutral, so a peer may not link it: drop its VELNORIA_NEUTRAL, or, where the client and the sandbox "
     "follow its rule alike, name it in NEUTRAL_LIBRARIES in scripts/check-layers and in "
     "docs/architecture.md's table\n"
     "peer: library peer is a peer, yet links library base from outside its folder"),
    ("a peer that compiles a source of another folder itself, and so may include its headers",
     {"side/CMakeLists.txt": "add_executable(side_tool Tool.cpp)\n"
                             "target_sources(side_tool PRIVATE ${CMAKE_SOURCE_DIR}/base/text/Text.cpp)\n"
                             "set_target_properties(side_tool PROPERTIES VELNORIA_PEER ON)\n",
      "side/Tool.cpp": '#include "base/text/Text.h"\n'},
     "side: program side_tool is a peer, yet compiles base/text/Text.cpp from outside its folder"),
]


CHECK_LAYERS = os.path.join(SOURCE_DIR, "scripts", "check-layers")


@functools.cache
def check_layers():
    """scripts/check-layers loaded as a module (its name has no .py for import to find it by)."""
    loader = importlib.machinery.SourceFileLoader("check_layers", CHECK_LAYERS)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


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

    def run_program(self, build):
        return subprocess.run([sys.executable, CHECK_LAYERS, build], capture_output=True, text=True)

    def check(self):
        """The check on the fixture's build, through its main() in this process."""
        stdout, stderr = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(stdout), contextlib.redirect_stderr(stderr):
            returncode = check_layers().main([CHECK_LAYERS, self.build])
        return subprocess.CompletedProcess(CHECK_LAYERS, returncode, stdout.getvalue(),
                                           stderr.getvalue())

    def test_the_clean_tree_passes(self):
        # mid_portal lies in mid/, marked beside mid, and links side; top_test reaches base
        # through an alias and a private link; Shared.h is mid's although mid_portal shares its
        # folder; the peer links the neutral masking, and shares a header of no library with a
        # test only.
        result = self.run_program(self.build)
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
        # Each case configures its changed tree anew; what a configure writes follows from the
        # tree alone, so the fixture's own project is configured back once, after the last.
        try:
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
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(result.stdout.splitlines(), expected.splitlines())
        finally:
            configured = self.configure()
            self.assertEqual(configured.returncode, 0, configured.stderr)

    def test_a_build_without_its_graph_is_an_error_not_a_pass(self):
        result = self.run_program(self.work)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot read the build's layer graph", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
