#!/usr/bin/env python3
"""The steps of ./test and ./run around the build: ./test checks the sources (the layer check
first) right after configuring, before it builds, configures again first when a CMake list is
newer than what configuring wrote, and checks the layers again after the build only when the
build made a source of the layer graph; each script says so before a build that has work to do.

    build_steps_test.py SOURCE_DIR

./test and ./run are copied into a folder of their own, with stand-ins for what they call: the
scripts they run (which only note that they ran), and cmake, ninja and ctest first on the PATH.
The stand-ins note each step in a log, and the configure and build steps also print a word on
standard error, so that what a script printed can be placed before or after them.

./run is also run from a folder of its own beside the tree, with stand-ins for the program and the
sandbox: the paths given to it are read from that folder, where the program then runs.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = (sys.argv[1:2] + [""])[0]

STEP = """#!/usr/bin/env bash
echo "{name}" >> "$STEPS"
exit "${{{status}:-0}}"
"""

# cmake: configures (writes what configuring writes: the layer graph with a source of the tree and
# one that the build generates, the test targets, the labels, a Ninja build) or builds (generating
# that source when GENERATE is set).
CMAKE = r"""#!/usr/bin/env bash
if [ "$1" = --build ]; then
  targets=""
  for a in "$@"; do case "$prev" in --target) targets+=" $a" ;; esac; prev="$a"; done
  echo "build$targets" >> "$STEPS"
  echo BUILDING >&2
  if [ -n "${GENERATE:-}" ]; then mkdir -p "$(dirname "$GENERATE")"; echo "int generated;" > "$GENERATE"; fi
  exit 0
fi
build="$1"
for ((i = 1; i <= $#; i++)); do if [ "${!i}" = -B ]; then i=$((i + 1)); build="${!i}"; fi; done
echo "configure" >> "$STEPS"
echo CONFIGURING >&2
mkdir -p "$build"
: > "$build/CMakeCache.txt"
: > "$build/build.ninja"
printf 'root\t%s\nsource\tlib\t%s/lib/a.cpp\nsource\tgen\t%s/%s/gen/generated.cpp\n' "$PWD" "$PWD" "$PWD" "$build" > "$build/layer-graph.txt"
printf 'platform_tests platform\nmain_tests main\n' > "$build/test-targets.txt"
printf 'platform\nmain\n' > "$build/labels.txt"
"""

# ninja: a dry run lists NINJA_WORK steps to do (none when it is not set); a build stops ./run with
# status 3, or with NINJA_BUILD_STATUS.
NINJA = r"""#!/usr/bin/env bash
if [ "$1" = -C ] && [ "$3" = -n ]; then
  shift 3
  echo "ninja -n${*:+ $*}" >> "$STEPS"
  if [ -z "${NINJA_WORK:-}" ]; then echo "ninja: no work to do."; exit 0; fi
  for ((i = 1; i <= NINJA_WORK; i++)); do echo "[$i/$NINJA_WORK] Building CXX object step$i.o"; done
  exit 0
fi
echo "ninja build" >> "$STEPS"
echo BUILDING >&2
exit "${NINJA_BUILD_STATUS:-3}"
"""

# The sandbox: prints its settings as velnoria-sandbox does, then serves until ./run ends it.
SANDBOX = r"""#!/usr/bin/env bash
echo "export VELNORIA_PORTAL_URL=http://127.0.0.1:9"
echo "# web pages: http://127.0.0.1:9/pages/"
exec tail -f /dev/null
"""

# The program: notes the folder it runs in, its arguments, and whether the script it was given
# reads from there.
PROGRAM = r"""#!/usr/bin/env bash
readable=no
if [ "$1" = --script ] && [ -r "$2" ]; then readable=yes; fi
echo "velnoria in $PWD: $* (script readable: $readable)" >> "$STEPS"
"""


class BuildSteps(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.tree = os.path.join(self.work.name, "tree")
        self.bin = os.path.join(self.work.name, "bin")
        self.steps = os.path.join(self.work.name, "steps")
        for script in ("test", "run"):
            self.write(os.path.join(self.tree, script), open(os.path.join(SOURCE_DIR, script)).read())
        for name, status in (("install-deps", "INSTALL_STATUS"), ("check-layers", "LAYER_STATUS"),
                             ("check-json-readers", "JSON_STATUS"), ("check-forks", "FORK_STATUS"),
                             ("check-setenv", "SETENV_STATUS")):
            self.write(os.path.join(self.tree, "scripts", name), STEP.format(name=name, status=status))
        self.write(os.path.join(self.tree, "CMakeLists.txt"), "project(Fixture)\n")
        self.write(os.path.join(self.tree, "lib", "CMakeLists.txt"), "add_library(lib a.cpp)\n")
        self.write(os.path.join(self.tree, "lib", "a.cpp"), "int a;\n")
        self.write(os.path.join(self.bin, "cmake"), CMAKE)
        self.write(os.path.join(self.bin, "ninja"), NINJA)
        self.write(os.path.join(self.bin, "ctest"), STEP.format(name="ctest", status="CTEST_STATUS"))
        # The tree was written long before anything was configured.
        self.age(os.path.join(self.tree, "CMakeLists.txt"), os.path.join(self.tree, "lib", "CMakeLists.txt"))

    def tearDown(self):
        self.work.cleanup()

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o755)

    @staticmethod
    def age(*paths, seconds=1000):
        then = time.time() - seconds
        for path in paths:
            os.utime(path, (then, then))

    def build(self, *parts):
        return os.path.join(self.tree, "build", *parts)

    def environment(self, **settings):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("VELNORIA_", "NINJA"))}
        env.update(PATH=self.bin + os.pathsep + env["PATH"], STEPS=self.steps, **settings)
        return env

    def run_script(self, script, arguments=(), cwd=None, **settings):
        """Runs the copy of the script, from the folder `cwd` by a path relative to it when given."""
        if os.path.exists(self.steps):
            os.remove(self.steps)
        path = os.path.join(self.tree, script)
        if cwd is not None:
            path = os.path.relpath(path, cwd)
        done = subprocess.run(["bash", path, *arguments], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60, cwd=cwd, env=self.environment(**settings))
        steps = []
        if os.path.exists(self.steps):
            with open(self.steps) as f:
                steps = f.read().splitlines()
        return done.returncode, steps, done.stderr

    def configured(self):
        """A build folder as configuring left it, long enough ago that what the build writes
        now is newer."""
        subprocess.run([os.path.join(self.bin, "cmake"), "-S", ".", "-B", "build"], cwd=self.tree, check=True,
                       capture_output=True, env=self.environment())
        self.age(*[self.build(f) for f in os.listdir(self.build())], seconds=500)

    def test_the_layer_check_comes_before_the_build_and_again_after_it_where_the_build_generated_a_source(self):
        generated = self.build("gen", "generated.cpp")
        status, steps, err = self.run_script("test", GENERATE=generated)
        self.assertEqual(status, 0, err)
        self.assertEqual(steps, ["install-deps", "configure", "check-layers", "check-json-readers", "check-forks",
                                 "check-setenv", "build", "check-layers", "ctest"])
        # The next build leaves the generated source as it was: one check, before the build.
        self.age(*[self.build(f) for f in os.listdir(self.build())], generated, seconds=500)
        status, steps, err = self.run_script("test")
        self.assertEqual(status, 0, err)
        self.assertEqual(steps, ["install-deps", "check-layers", "check-json-readers", "check-forks", "check-setenv",
                                 "ninja -n", "build", "ctest"])
        # One that makes it again (or any source of the graph) has it read again.
        status, steps, err = self.run_script("test", GENERATE=generated)
        self.assertEqual(status, 0, err)
        self.assertEqual(steps, ["install-deps", "check-layers", "check-json-readers", "check-forks", "check-setenv",
                                 "ninja -n", "build", "check-layers", "ctest"])

    def test_a_fault_of_a_check_stops_before_anything_is_built(self):
        for fault, fresh in (("LAYER_STATUS", True), ("LAYER_STATUS", False), ("JSON_STATUS", False),
                             ("FORK_STATUS", True), ("SETENV_STATUS", False)):
            with self.subTest(fault=fault, fresh=fresh):
                if fresh:
                    shutil.rmtree(self.build(), ignore_errors=True)
                else:
                    self.configured()
                status, steps, err = self.run_script("test", **{fault: "1"})
                self.assertEqual(status, 1, err)
                self.assertNotIn("build", steps)
                self.assertNotIn("ctest", steps)
                self.assertNotIn("BUILDING", err)

    def test_a_choice_that_matches_no_label_is_refused_before_the_checks(self):
        # (the arguments, whether the build folder is configured already)
        for arguments, configured in ((["-L", "nosuchlabel"], False), (["-L", "nosuchlabel"], True),
                                      (["-Lnosuchlabel", "-R", "Console"], True), (["-LE", "platform|main"], True),
                                      (["-L", "platform", "-LE", "^platform$"], True)):
            with self.subTest(arguments=arguments, configured=configured):
                shutil.rmtree(self.build(), ignore_errors=True)
                if configured:
                    self.configured()
                status, steps, err = self.run_script("test", arguments)
                self.assertEqual(status, 2, err)
                # The labels are known once configured: nothing is checked, built or run.
                self.assertEqual(steps, ["install-deps"] + ([] if configured else ["configure"]), err)
                self.assertIn("test: no label matches (the labels: platform main", err)

    def test_a_cmake_list_newer_than_the_layer_graph_is_configured_again_before_the_check(self):
        self.configured()
        for changed in ("CMakeLists.txt", "lib/CMakeLists.txt", "cmake/Layers.cmake"):
            with self.subTest(changed):
                self.write(os.path.join(self.tree, changed), "# changed\n")
                status, steps, err = self.run_script("test")
                self.assertEqual(status, 0, err)
                self.assertEqual(steps[:3], ["install-deps", "configure", "check-layers"])
                self.age(*[self.build(f) for f in os.listdir(self.build())], seconds=500)
                self.age(os.path.join(self.tree, changed), seconds=1000)
        # A source changed, or a list in a build folder or a hidden one, is no reason to configure.
        for changed in ("lib/a.cpp", "build/CMakeLists.txt", "build-asan/CMakeLists.txt", ".hidden/CMakeLists.txt"):
            with self.subTest(changed):
                self.write(os.path.join(self.tree, changed), "# changed\n")
                status, steps, err = self.run_script("test")
                self.assertEqual(status, 0, err)
                self.assertNotIn("configure", steps)

    def test_test_says_so_before_a_build_with_work_to_do(self):
        self.configured()
        cases = [
            # (arguments, ninja's steps to do, what ./test says, the targets the dry run names)
            ([], "57", "test: building what changed in build/ first: 57 steps\n", ""),
            (["-L", "platform"], "1", "test: building what changed in build/ first: 1 step\n", " platform_tests"),
            ([], None, None, ""),
        ]
        for arguments, work, says, names in cases:
            with self.subTest(arguments=arguments, work=work):
                settings = {"NINJA_WORK": work} if work else {}
                status, steps, err = self.run_script("test", arguments, **settings)
                self.assertEqual(status, 0, err)
                self.assertIn("ninja -n" + names, steps)
                if says:
                    self.assertIn(says, err)
                    self.assertLess(err.index(says), err.index("BUILDING"), err)
                else:
                    self.assertNotIn("test: ", err)
        # A first build says so once, before configuring.
        shutil.rmtree(self.build())
        status, steps, err = self.run_script("test", NINJA_WORK="900")
        self.assertEqual(status, 0, err)
        self.assertTrue(err.startswith("test: a first build in build/: about 15 minutes"), err)
        self.assertEqual(err.count("test: "), 1, err)

    def test_run_says_so_before_a_build_with_work_to_do(self):
        # (what there is, ninja's steps to do, what ./run says before the first step that prints)
        cases = [
            ("nothing", None, "run: a first build of the program and the sandbox: about 5 minutes"),
            ("a build folder", None, "run: a first build of the program and the sandbox: about 5 minutes"),
            ("the programs", "12", "run: building what changed in the program and the sandbox first: 12 steps"),
            ("the programs", None, None),
        ]
        for there, work, says in cases:
            with self.subTest(there=there, work=work):
                shutil.rmtree(self.build(), ignore_errors=True)
                if there != "nothing":
                    self.configured()
                if there == "the programs":
                    for program in ("main/velnoria", "sandbox/velnoria-sandbox"):
                        self.write(self.build(program), "#!/bin/sh\n")
                settings = {"NINJA_WORK": work} if work else {}
                status, steps, err = self.run_script("run", **settings)
                self.assertEqual(status, 3, err)    # the stand-in's build stops it
                self.assertEqual(steps[-1], "ninja build")
                first = min(i for i in (err.find("CONFIGURING"), err.find("BUILDING")) if i >= 0)
                if says:
                    self.assertIn(says, err)
                    self.assertLess(err.index(says), first, err)
                    self.assertEqual(err.count("run: "), 1, err)
                else:
                    self.assertNotIn("run: ", err)

    def test_run_reads_the_paths_given_from_the_folder_it_was_started_in(self):
        # The tree is built; ./run is started from a folder beside it, by a path relative to it
        # (`../tree/run --script scripts/mine.txt`).
        self.configured()
        self.write(self.build("main", "velnoria"), PROGRAM)
        self.write(self.build("sandbox", "velnoria-sandbox"), SANDBOX)
        elsewhere = os.path.realpath(os.path.join(self.work.name, "elsewhere"))
        self.write(os.path.join(elsewhere, "scripts", "mine.txt"), "quit\n")
        cases = [
            # (the script given, ./run's status, what it says or the program's step)
            ("scripts/mine.txt", 0, f"velnoria in {elsewhere}: --script scripts/mine.txt (script readable: yes)"),
            (f"{elsewhere}/scripts/mine.txt", 0,
             f"velnoria in {elsewhere}: --script {elsewhere}/scripts/mine.txt (script readable: yes)"),
            # The tree's own file of that name is no script of the folder ./run was started in.
            ("CMakeLists.txt", 2, "run: cannot read the script CMakeLists.txt"),
        ]
        for script, status, says in cases:
            with self.subTest(script):
                returned, steps, err = self.run_script("run", ["--script", script], cwd=elsewhere,
                                                       NINJA_BUILD_STATUS="0")
                self.assertEqual(returned, status, err)
                if status == 0:
                    self.assertEqual(steps[-1], says, err)
                    self.assertIn("run: velnoria-sandbox on http://127.0.0.1:9", err)
                else:
                    self.assertIn(says, err)
                    self.assertEqual(steps, [], "refused before anything is installed or built")
                # The build is the tree's: nothing is made in the folder ./run was started in.
                self.assertEqual(sorted(os.listdir(elsewhere)), ["scripts"])

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
