#!/usr/bin/python3
"""Every option a stamp can have beyond the classic ones (smooth edges, fields, outline, shadow,
logo, ...) is off by default, and off it must leave the stamped bytes exactly as they were: each
camera file of tests/data/camera and the benchmark's 24-megapixel photo, stamped by a few
classic setups, must give the files whose SHA-256 digests are recorded beside this test.

The digests were recorded as those options came in, and then checked against the program from
before them: the same bytes, the thumbnails aside (that program left them unstamped; with
--keep-thumbnail both gave identical files). Should a change mean
to alter the default output (a new libjpeg, a fixed fault), look at the new outputs, then record
them with `--record` and say why in the commit.

Run by CTest with MARQUELLE_CLI, MARQUELLE_BENCH (the photo writer) and MARQUELLE_CAMERA_FIXTURES
set."""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

CLI = os.environ["MARQUELLE_CLI"]
BENCH = os.environ["MARQUELLE_BENCH"]
CAMERA = os.environ["MARQUELLE_CAMERA_FIXTURES"]
DIGESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "default_stamp_digests.json")

# The classic controls only: text, size, font colour, place, box and border with their opacities.
SETUPS = {
    "text alone": ["-t", "© Marquelle 2026"],
    "box and border at a place": ["-t", "© Marquelle 2026", "-s", "40", "-c", "ffffff", "-o", "80", "-p", "tl",
                                  "--box", "203040@60", "--border", "ff8000@30"],
    "relative size, margin": ["-t", "Ann Example", "-s", "5%", "-p", "mc", "--margin", "3%", "--box", "000000@40"],
}


def digests_of(folder):
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, folder)] = hashlib.sha256(file.read()).hexdigest()
    return dict(sorted(found.items()))


def stamp_all(scratch):
    photos = os.path.join(scratch, "photos")
    os.makedirs(photos)
    for name in sorted(os.listdir(CAMERA)):
        if name.endswith(".jpg"):
            shutil.copyfile(os.path.join(CAMERA, name), os.path.join(photos, name))
    subprocess.run([BENCH, "--write-photo", os.path.join(photos, "bench-24mp.jpg"), "6000", "4000"], check=True)
    results = {}
    for setup, arguments in SETUPS.items():
        out = os.path.join(scratch, setup.replace(" ", "-").replace(",", ""))
        run = subprocess.run([CLI, "stamp", *arguments, "--json", "--out", out, photos], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        statuses = {os.path.basename(record["path"]): record["status"]
                    for record in map(json.loads, run.stdout.splitlines()) if "path" in record}
        results[setup] = {"exit": run.returncode, "statuses": dict(sorted(statuses.items())),
                          "digests": digests_of(out)}
    return results


def main():
    with tempfile.TemporaryDirectory(prefix="default-stamp-") as scratch:
        results = stamp_all(scratch)
    if sys.argv[1:] == ["--record"]:
        with open(DIGESTS, "w") as file:
            json.dump(results, file, indent=1, ensure_ascii=False)
            file.write("\n")
        print(f"recorded {DIGESTS}")
        return 0
    with open(DIGESTS) as file:
        expected = json.load(file)
    failures = []
    for setup in SETUPS:
        got, wanted = results[setup], expected.get(setup)
        if wanted is None:
            failures.append(f"{setup}: nothing recorded")
            continue
        for key in ("exit", "statuses"):
            if got[key] != wanted[key]:
                failures.append(f"{setup}: {key} {got[key]} where {wanted[key]} was recorded")
        for name in sorted(set(got["digests"]) | set(wanted["digests"])):
            if got["digests"].get(name) != wanted["digests"].get(name):
                failures.append(f"{setup}: {name} differs from the recorded output")
    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    photos = len(results[next(iter(SETUPS))]["digests"])
    print(f"{photos} photos x {len(SETUPS)} setups: every output as recorded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
