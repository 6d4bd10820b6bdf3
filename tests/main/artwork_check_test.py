#!/usr/bin/env python3
"""The artwork check (scripts/check-artwork): the package as committed, and small trees that
each hold one fault.

    artwork_check_test.py SOURCE_DIR ARTWORK_PROGRAM
"""

import importlib.machinery
import importlib.util
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SOURCE_DIR, PROGRAM = (sys.argv[1:3] + [""] * 2)[:2]
del sys.argv[1:]

_loader = importlib.machinery.SourceFileLoader("check_artwork", os.path.join(SOURCE_DIR, "scripts", "check-artwork"))
_spec = importlib.util.spec_from_loader("check_artwork", _loader)
check_artwork = importlib.util.module_from_spec(_spec)
_loader.exec_module(check_artwork)


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x00\x00\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


SOURCE = """
#include "platform/ui/UIImage.h"
namespace {
constexpr const char* kMark = "mark";
}
// UIImage::imageNamed("commented_out") loads nothing.
void build(bool on, Dictionary* item) {
  icon->setImage(UIImage::imageNamed("icon"));
  check->setImage(UIImage::imageNamed(on ? kMark : "blank"));
  button->setImage(UIImage::imageNamed(stringValue(item->objectForKey("image"))));
  addLeftNavigationItemWithImageTargetSelector("back", self(), "pop");
}
const char* kPages[] = {"page"};
"""

MANIFEST = {"icon": (10, 5, [2]), "mark": (8, 8, [2]), "blank": (8, 8, [2]), "back": (12, 20, [2]),
            "page": (20, 30, [2, 3])}


class Fixture:
    def __init__(self, source=SOURCE, manifest=MANIFEST):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.manifest = {k: (w, h, list(s)) for k, (w, h, s) in manifest.items()}
        self.write("main/Screen.cpp", source)
        self.write("tests/main/ScreenTest.cpp", 'UIImage::imageNamed("only_in_a_test");')
        os.makedirs(os.path.join(self.root, "resources", "ZJResources.bundle"))
        for name, (w, h, scales) in self.manifest.items():
            for s in scales:
                self.picture("%s@%dx.png" % (name, s), w * s, h * s)

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def picture(self, rel, w, h):
        with open(os.path.join(self.root, "resources", rel), "wb") as f:
            f.write(png(int(w), int(h)))

    def faults(self):
        return check_artwork.check(self.root, self.manifest)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.dir.cleanup()


class CommittedPackage(unittest.TestCase):
    def test_the_package_matches_the_code_and_the_list(self):
        run = subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "scripts", "check-artwork"), PROGRAM, SOURCE_DIR],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_the_dial_and_the_back_button_are_listed_at_their_sizes(self):
        manifest = check_artwork.read_manifest(PROGRAM)
        for piece in ("dial_base", "dial_standby", "dial_unacc", "dial_accelerator", "dial_watchHand", "dial_disable"):
            self.assertEqual(manifest[piece][:2], (320, 320), piece)
        w, h, _ = manifest["navigaion_back_normal"]
        self.assertGreaterEqual(h, 22)  # a bar button as high as its picture: it must be tappable


class Faults(unittest.TestCase):
    def test_a_complete_tree_passes(self):
        with Fixture() as f:
            self.assertEqual(f.faults(), [])

    def test_loaded_names_come_from_literals_and_constants_but_not_keys_or_comments(self):
        with Fixture() as f:
            loaded, _ = check_artwork.loaded_names(f.root)
            self.assertEqual(set(loaded), {"icon", "mark", "blank", "back"})

    def test_each_kind_of_fault_is_reported(self):
        cases = [
            # (what changes, the fault it must report)
            ("a literal the list lacks", lambda f: f.manifest.pop("icon"), 'loads "icon"'),
            ("a constant the list lacks", lambda f: f.manifest.pop("mark"), 'loads "mark"'),
            ("a missing file", lambda f: os.remove(os.path.join(f.root, "resources", "page@3x.png")),
             "page@3x.png: missing"),
            ("a file of the wrong size", lambda f: f.picture("back@2x.png", 24, 24), "24x24 pixels, the list says 24x40"),
            ("a file no entry names", lambda f: f.picture("ZJResources.bundle/stale@2x.png", 2, 2), "stale@2x.png"),
            ("an entry no source loads", lambda f: f.manifest.update({"orphan": (1, 1, [])}), '"orphan": no source'),
        ]
        for what, change, fault in cases:
            with self.subTest(what), Fixture() as f:
                change(f)
                faults = f.faults()
                self.assertTrue(any(fault in line for line in faults), "%s: %s" % (what, faults))

    def test_a_name_only_a_test_loads_is_not_the_packages(self):
        with Fixture() as f:
            self.assertNotIn("only_in_a_test", check_artwork.loaded_names(f.root)[0])


if __name__ == "__main__":
    unittest.main()
