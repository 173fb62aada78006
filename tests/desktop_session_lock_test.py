#!/usr/bin/env python3
"""Every test that brings up a desktop session holds the desktop_session lock and
reserves processors for it, so that ctest -j runs the software-rendered desktops one at
a time and does not crowd other tests onto their processors.

    desktop_session_lock_test.py CTEST BUILD_FOLDER

A desktop session is whatever run-with-sway, run-with-gnome or run-with-kwin starts; the
test lists the build's tests with ctest --show-only=json-v1 and checks each one whose
command names one of the scripts. Exits 0 when all of them do.
"""
import json
import subprocess
import sys

SESSION_SCRIPTS = ("run-with-sway", "run-with-gnome", "run-with-kwin")

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True,
                         capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]
problems = []
sessions = 0
for test in tests:
    command = test.get("command", [])
    if not any(arg.endswith(script) for arg in command for script in SESSION_SCRIPTS):
        continue
    sessions += 1
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    if "desktop_session" not in properties.get("RESOURCE_LOCK", []):
        problems.append(f"{test['name']} does not hold RESOURCE_LOCK desktop_session")
    if int(properties.get("PROCESSORS", 1)) < 2:
        problems.append(f"{test['name']} reserves {properties.get('PROCESSORS', 1)} processor")
for problem in problems:
    print("FAIL:", problem)
assert sessions, "no test starts a desktop session: the listing was not read right"
print(f"{sessions} desktop session tests, {len(problems)} problems")
sys.exit(1 if problems else 0)
