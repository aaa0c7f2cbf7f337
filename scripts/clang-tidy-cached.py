#!/usr/bin/env python3
"""clang-tidy over the sources of a compile database that match a pattern, a few at a time, with
the files that were clean last time skipped while nothing they are checked with has changed.

A clean result is kept under a key made of everything clang-tidy's answer depends on: its
version, the configuration it takes for the file (--dump-config), the file's compile commands,
and the path and bytes of every file the compiler reads for it (clang-scan-deps, which resolves
the includes as clang-tidy's own front end does). Any change in any of them is a new key, so a
kept pass can never hide a finding. Only clean results are kept: a file with findings is checked
again every time. Paths inside the repository enter the key relative to it, so that clones at
other paths share the results; whether each path is one whose warnings are shown (the
configuration's header filter, which sees the whole path) enters it too.

Prints the findings and a summary; exits 1 on any finding or failure."""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

TIDY = "clang-tidy-19"
SCAN_DEPS = "clang-scan-deps-19"
KEY_VERSION = "1"
KEEP_DAYS = 30  # kept results that no run has used for this long are removed


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, errors="replace")


class Hasher:
    """Hashes of files' bytes, each file read once per run."""

    def __init__(self):
        self.known = {}

    def __call__(self, path):
        if path not in self.known:
            digest = hashlib.sha256()
            with open(path, "rb") as stream:
                for block in iter(lambda: stream.read(1 << 20), b""):
                    digest.update(block)
            self.known[path] = digest.hexdigest()
        return self.known[path]


def read_dependencies(make_rule):
    """The prerequisites of clang-scan-deps' make rules (one rule per compile command)."""
    text = make_rule.replace("\\\n", " ")
    paths = []
    for line in text.splitlines():
        _, sep, rest = line.partition(": ")
        if not sep:
            continue
        # Spaces inside a path are written "\ ".
        paths += [p.replace("\0", " ") for p in rest.replace("\\ ", "\0").split()]
    return paths


class Checker:
    def __init__(self, root, build_dir, cache_dir, tidy_version):
        self.root = root
        self.build_dir = build_dir
        self.cache_dir = cache_dir
        self.tidy_version = tidy_version
        self.hash_file = Hasher()
        self.configs = {}
        self.lock = threading.Lock()

    def relative(self, path):
        """A path of the repository relative to its root, others as they are."""
        try:
            return "<root>/" + str(Path(path).relative_to(self.root))
        except ValueError:
            return str(path)

    def config(self, source):
        """The configuration clang-tidy takes for `source`, which depends only on its folder."""
        folder = str(Path(source).parent)
        with self.lock:
            if folder not in self.configs:
                self.configs[folder] = run([TIDY, "--dump-config", source])
            return self.configs[folder]

    def key(self, source, commands):
        """The key of the file's clean result, or None when it cannot be worked out."""
        config = self.config(source)
        if config.returncode != 0:
            return None
        match = re.search(r"^HeaderFilterRegex:\s*'?(.*?)'?\s*$", config.stdout, re.M)
        try:
            header_filter = re.compile(match.group(1)) if match else None
        except re.error:
            return None
        key = hashlib.sha256()
        key.update(f"{KEY_VERSION}\n{self.tidy_version}\n{config.stdout}\n".encode())
        for entry in commands:
            command = entry.get("arguments") or shlex.split(entry["command"])
            directory = entry["directory"]
            key.update(f"{self.relative(directory)}\n".encode())
            key.update(("\0".join(arg.replace(str(self.root), "<root>") for arg in command)
                        + "\n").encode())
            scan = run([SCAN_DEPS, "-format=make", "--", *command], cwd=directory)
            if scan.returncode != 0:
                return None
            for dependency in read_dependencies(scan.stdout):
                path = (Path(directory) / dependency).resolve()
                shown = bool(header_filter and header_filter.search(str(path)))
                try:
                    digest = self.hash_file(path)
                except OSError:
                    return None
                key.update(f"{self.relative(path)}\t{shown}\t{digest}\n".encode())
        return key.hexdigest()

    def kept(self, key):
        return self.cache_dir / key[:2] / key

    def check(self, source, commands):
        """Checks one file; returns (findings text, ran clang-tidy, clean)."""
        key = self.key(source, commands)
        if key is not None and self.kept(key).exists():
            os.utime(self.kept(key))
            return "", False, True
        result = run([TIDY, f"-p={self.build_dir}", "-quiet", "-use-color=0", source])
        clean = result.returncode == 0 and not re.search(r"(warning|error):", result.stdout)
        if clean and key is not None:
            path = self.kept(key)
            path.parent.mkdir(parents=True, exist_ok=True)
            with tempfile.NamedTemporaryFile("w", dir=path.parent, delete=False) as stream:
                stream.write(f"{self.relative(source)}\n")
            os.replace(stream.name, path)
        findings = "" if clean else f"{result.stdout}{result.stderr}"
        return findings, True, clean


def forget_unused(cache_dir):
    horizon = time.time() - KEEP_DAYS * 86400
    for path in cache_dir.glob("*/*"):
        try:
            if path.stat().st_mtime < horizon:
                path.unlink()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True, type=Path)
    parser.add_argument("--cache-dir", required=True, type=Path)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("pattern", help="regular expression of the source files' paths relative "
                        "to the repository's root, matched whole")
    args = parser.parse_args()

    root = Path(__file__).resolve().parents[1]
    build_dir = args.build_dir.resolve()
    database = json.loads((build_dir / "compile_commands.json").read_text())
    by_file = {}
    for entry in database:
        source = (Path(entry["directory"]) / entry["file"]).resolve()
        if source.is_relative_to(root) and re.fullmatch(args.pattern,
                                                          str(source.relative_to(root))):
            by_file.setdefault(str(source), []).append(entry)

    version = run([TIDY, "--version"]).stdout
    args.cache_dir.mkdir(parents=True, exist_ok=True)
    forget_unused(args.cache_dir)
    checker = Checker(root, build_dir, args.cache_dir, version)

    failed = checked = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(checker.check, source, commands): source
                   for source, commands in sorted(by_file.items())}
        for future in concurrent.futures.as_completed(futures):
            findings, ran, clean = future.result()
            checked += ran
            if not clean:
                failed += 1
                source = Path(futures[future]).relative_to(root)
                print(f"clang-tidy: findings in {source}", flush=True)
                print(findings, flush=True)
    print(f"clang-tidy: {len(by_file)} files, {checked} checked, "
          f"{len(by_file) - checked} clean since their last check, {failed} with findings")
    return 1 if failed or not by_file else 0


if __name__ == "__main__":
    sys.exit(main())
