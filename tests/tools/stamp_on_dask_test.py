#!/usr/bin/python3
"""tools/stamp-on-dask on a local Dask cluster: each photo stamped exactly once, also when a
worker and its command are killed mid-run and Dask runs their task again.

Run by CTest with MARQUELLE_CLI, MARQUELLE_BENCH (the photo writer) and STAMP_ON_DASK set."""

import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import distributed  # noqa: F401  the script needs it; say so here rather than in its output
except ImportError:
    sys.exit("python3-distributed is not installed for /usr/bin/python3 (tools/install-deps.sh installs it)")

CLI = os.environ["MARQUELLE_CLI"]
BENCH = os.environ["MARQUELLE_BENCH"]
SCRIPT = os.environ["STAMP_ON_DASK"]
STAMP = ["-t", "© Dask 2026", "-s", "12%", "-c", "ffffff", "--box", "000000@40"]
PHOTO_COUNT = 200
TEMPORARY_MARK = ".marquelle-"  # in the hidden name of a file being written
OUTPUTS_BEFORE_KILL = 3  # of the shard whose command is killed
RESULT_LINE = re.compile(r"stamp-on-dask: task \d+ of \d+ done: ")  # a task's result came back


def make_photos(folder, scratch):
    """200 small photos under a few folders, each different (a comment of its own), so that an
    output holding another photo's stamp does not pass for its own."""
    sizes = [(320, 240), (240, 320), (300, 200), (256, 256)]
    bases = []
    for width, height in sizes:
        path = os.path.join(scratch, f"base-{width}x{height}.jpg")
        subprocess.run([BENCH, "--write-photo", path, str(width), str(height)], check=True)
        with open(path, "rb") as file:
            bases.append(file.read())
    # A space in a path must pass through to the command as part of one argument.
    folders = ["", "2025", "2026/spring", "2026/summer", "2026/summer/day 2", "archive"]
    for index in range(PHOTO_COUNT):
        base = bases[index % len(bases)]
        comment = f"photo {index}".encode()
        photo = base[:2] + b"\xff\xfe" + (len(comment) + 2).to_bytes(2, "big") + comment + base[2:]
        subfolder = os.path.join(folder, folders[index % len(folders)])
        os.makedirs(subfolder, exist_ok=True)
        # Names repeat across folders: an output goes by its whole relative path.
        with open(os.path.join(subfolder, f"IMG_{index % 40:04d}_{index}.jpg"), "wb") as file:
            file.write(photo)


def tree(folder):
    """Every file below folder, hidden ones too, by relative path: its content's digest."""
    files = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            try:
                with open(path, "rb") as file:
                    files[os.path.relpath(path, folder)] = hashlib.sha256(file.read()).hexdigest()
            except FileNotFoundError:
                pass  # a running command's temporary file, renamed or removed since the listing
    return files


def temporaries(folder):
    return [os.path.join(parent, name) for parent, _, names in os.walk(folder) for name in names
            if TEMPORARY_MARK in name]


def parent_of(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[1])


def commands_under(ancestor):
    """The marquelle-cli processes whose parent (a Dask worker) is a child of `ancestor`, each
    with that worker's pid."""
    found = []
    cli = os.path.realpath(CLI)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != cli:
                continue
            worker = parent_of(entry)
            if parent_of(worker) == ancestor:
                found.append((int(entry), worker))
        except OSError:
            continue  # ended meanwhile, or not ours to look into
    return found


class StampOnDaskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="stamp-on-dask-")
        cls.photos = os.path.join(cls.scratch.name, "photos")
        make_photos(cls.photos, cls.scratch.name)
        cls.originals = tree(cls.photos)
        # The reference: each photo stamped by the command alone.
        cls.reference = os.path.join(cls.scratch.name, "reference")
        subprocess.run([CLI, "stamp", *STAMP, "--out", cls.reference, cls.photos], check=True,
                       stderr=subprocess.DEVNULL)
        cls.expected = tree(cls.reference)
        assert len(cls.expected) == PHOTO_COUNT, f"the reference run wrote {len(cls.expected)} photos"

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def output_folder(self, name):
        return os.path.join(self.scratch.name, name)

    def assert_stamped_once(self, out, lines, first_statuses):
        """Every output the command alone would write, byte for byte, and nothing else (no
        temporary file); the photos untouched; each photo reported once."""
        self.assertEqual(tree(out), self.expected)
        self.assertEqual(temporaries(self.photos), [])
        self.assertEqual(tree(self.photos), self.originals)
        records = [json.loads(line) for line in lines.splitlines()]
        photos, summary = records[:-1], records[-1]["summary"]
        self.assertEqual(len({photo["path"] for photo in photos}), PHOTO_COUNT)
        self.assertEqual(len(photos), PHOTO_COUNT)
        self.assertTrue({photo["status"] for photo in photos} <= first_statuses, photos)
        self.assertEqual(summary["photos"], PHOTO_COUNT)
        self.assertEqual(summary["failed"], 0)
        self.assertEqual(summary["stamped"] + summary["exists"], PHOTO_COUNT)
        return summary

    def run_script(self, *arguments, input=None):
        return subprocess.run([SCRIPT, "--cli", CLI, *arguments], input=input, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=240)

    def test_refuses_to_stamp_in_place(self):
        # A stamp text that reads "--out" is no output folder.
        for arguments in ([*STAMP, self.photos], [*STAMP, "--copy", "s_", self.photos],
                          ["-s", "12%", "-t", "--out", self.photos], ["-s", "12%", "--text=--out", self.photos]):
            with self.subTest(arguments=arguments):
                result = self.run_script("--workers", "1", *arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("--out DIR is required", result.stderr)
                self.assertEqual(tree(self.photos), self.originals)

    def test_two_workers_stamp_each_photo_once_and_a_rerun_from_a_list_does_nothing(self):
        out = self.output_folder("two-workers")
        first = self.run_script("--workers", "2", "--json", *STAMP, "--out", out, self.photos)
        self.assertEqual(first.returncode, 0, first.stderr)
        summary = self.assert_stamped_once(out, first.stdout, {"stamped"})
        self.assertEqual(summary["stamped"], PHOTO_COUNT)

        # Again, the photos given as a list on standard input, which every task needs whole.
        listing = "".join(f"{path}\n" for path in sorted(self.originals))
        again = self.run_script("--workers", "1", "--json", *STAMP, "--out", out, "--files-from", "-", "--base",
                                self.photos, input=listing)
        self.assertEqual(again.returncode, 0, again.stderr)
        summary = self.assert_stamped_once(out, again.stdout, {"exists"})
        self.assertEqual(summary["exists"], PHOTO_COUNT)

    def test_names_that_are_not_utf8_come_back_as_the_command_wrote_them(self):
        # A Latin-1 name and the UTF-8 name of the same letters: each line names its own file,
        # the stray byte as the escape \udce9 that os.fsencode maps back.
        photos = self.output_folder("names")
        os.makedirs(photos)
        with open(os.path.join(self.photos, "IMG_0000_0.jpg"), "rb") as file:
            photo = file.read()
        names = [b"caf\xe9.jpg", "café.jpg".encode()]
        for name in names:
            with open(os.path.join(os.fsencode(photos), name), "wb") as file:
                file.write(photo)
        out = self.output_folder("names-out")
        result = subprocess.run([SCRIPT, "--cli", CLI, "--workers", "1", "--json", *STAMP, "--out", out, photos],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"caf\\udce9.jpg", result.stdout)
        records = [json.loads(line) for line in result.stdout.decode().splitlines()][:-1]
        self.assertEqual(sorted(os.fsencode(record["path"]) for record in records),
                         sorted(os.path.join(os.fsencode(photos), name) for name in names))
        for record in records:
            self.assertEqual(os.path.basename(os.fsencode(record["output"])), os.path.basename(os.fsencode(record["path"])))

    def test_a_killed_worker_is_retried_without_stamping_twice(self):
        out = self.output_folder("killed")
        stdout_path = os.path.join(self.scratch.name, "killed.jsonl")
        kill_after_results = 2
        with open(stdout_path, "w") as stdout:
            script = subprocess.Popen([SCRIPT, "--cli", CLI, "--workers", "1", "--tasks", "8", "--json", *STAMP,
                                       "--out", out, self.photos], stdout=stdout, stderr=subprocess.PIPE, text=True)
            try:
                log = []
                while sum(RESULT_LINE.match(line) is not None for line in log) < kill_after_results:
                    line = script.stderr.readline()
                    self.assertTrue(line, "the run ended before the kill:\n" + "".join(log))
                    log.append(line)
                killed = self.kill_worker_while_writing(script)
                _, rest = script.communicate(timeout=240)
            finally:
                if script.poll() is None:
                    script.kill()
                    script.wait()
                script.stderr.close()
        log = "".join(log) + rest
        self.assertTrue(killed, "no photo was caught being written:\n" + log)
        self.assertEqual(script.returncode, 0, log)
        # The file caught being written is gone too: the task run again removed it.
        with open(stdout_path) as stdout:
            summary = self.assert_stamped_once(out, stdout.read(), {"stamped", "exists"})
        self.assertIn("left by an interrupted run", log)
        # What the killed command finished, the task run again found in place.
        self.assertGreaterEqual(summary["exists"], OUTPUTS_BEFORE_KILL)

    def kill_worker_while_writing(self, script):
        """Freezes the worker's running command until it is caught with a temporary file on disk
        and a few outputs of its shard written, then kills it and its worker with SIGKILL, as a
        machine lost mid-write would. The next command may not have started yet: wait for it, as
        long as the run lasts."""
        out = self.output_folder("killed")
        # The outputs there were when each command was first seen: the worker runs one command at
        # a time, so what appears after that is the command's own (not the end of the shard before).
        written_when_seen = {}
        while True:
            commands = commands_under(script.pid)
            if not commands and script.poll() is not None:
                return False
            for command, worker in commands:
                try:
                    os.kill(command, signal.SIGSTOP)
                except ProcessLookupError:
                    continue
                written = len(tree(out)) - len(temporaries(out))
                written_before = written_when_seen.setdefault(command, written)
                if temporaries(out) and written >= written_before + OUTPUTS_BEFORE_KILL:
                    os.kill(worker, signal.SIGKILL)
                    os.kill(command, signal.SIGKILL)
                    return True
                os.kill(command, signal.SIGCONT)
            time.sleep(0.001)  # waiting on the condition above, not for a time


if __name__ == "__main__":
    unittest.main()
