#!/usr/bin/env python3
"""Holds that nothing in the sandbox's folder but the server and what uses it includes the
scripted server's header.

    server-includes-test.py SANDBOX_DIR

- The parts the scripted server is built from lie below it: no file of SANDBOX_DIR that
  ScriptedServer.h or ScriptedServer.cpp includes, directly or through one another (a header
  with the source of its name beside it), includes ScriptedServer.h.
- A file of SANDBOX_DIR that includes ScriptedServer.h uses the class ScriptedServer (outside
  its comments), not only the types of a request and its answer, which RecordedRequest.h holds.

Exits 1 with a line for each include that breaks either, 0 when none does.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"sandbox/([^"]+)"')
SERVER = "ScriptedServer"
USES_SERVER = re.compile(r"\bScriptedServer\b")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    folder = sys.argv[1]
    files = sorted(f for f in os.listdir(folder) if f.endswith((".h", ".cpp")))
    text = {}
    for name in files:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            text[name] = f.read().splitlines()

    def includes(name):
        """(line number, included file) of each include of a file of the folder."""
        found = []
        for number, line in enumerate(text.get(name, []), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) in text:
                found.append((number, m.group(1)))
        return found

    def unit(stem):
        return [n for n in (stem + ".h", stem + ".cpp") if n in text]

    faults = []
    # The server's parts: every unit its own files reach through includes.
    parts, pending = set(), [SERVER]
    while pending:
        stem = pending.pop()
        for name in unit(stem):
            for _, included in includes(name):
                reached = os.path.splitext(included)[0]
                if reached != SERVER and reached not in parts:
                    parts.add(reached)
                    pending.append(reached)
    for stem in sorted(parts):
        for name in unit(stem):
            for number, included in includes(name):
                if included == SERVER + ".h":
                    faults.append(f"sandbox/{name}:{number}: includes sandbox/{included}, "
                                  "which is built on it: a part of the server includes the server")
    for name in files:
        if os.path.splitext(name)[0] in parts or name == SERVER + ".cpp":
            continue
        code = "\n".join(line.split("//", 1)[0] for line in text[name] if not INCLUDE.match(line))
        for number, included in includes(name):
            if included == SERVER + ".h" and not USES_SERVER.search(code):
                faults.append(f"sandbox/{name}:{number}: includes sandbox/{included} "
                              "but uses no ScriptedServer (the request types are sandbox/RecordedRequest.h)")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
