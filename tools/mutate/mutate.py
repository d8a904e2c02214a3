#!/usr/bin/env python3
"""Breaks the program one rule at a time and reports the breaks no test catches.

Each line of the list (tools/mutate/breaks.txt) names one break:

    file @@ exact text @@ replacement @@ the rule it breaks

The text must occur exactly once in the file, or the file is written
`path#N` to break the N-th occurrence (1 for the first) of a text that a file
repeats. For each break the script puts
the replacement in a scratch copy of the tree, rebuilds the test programs,
runs them (stopping at the first failing test) and counts the break as killed
when a test fails or a program times out. A break whose text is missing or
ambiguous, or whose tree no longer builds, is an error of the list, never a
kill. The scratch copy (default build-mutate/ in the repository) and its build
folder are kept between runs, so later runs rebuild only what changed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SEP = " @@ "

# Test programs: (target, path in the build folder, extra environment).
CORE = ("core_tests", "tests/core/core_tests", {})
PLATFORM = ("lumi_platform_tests", "tests/platform/lumi_platform_tests",
            {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"})
PIXELS = ("pixels_tests", "tests/pixels/pixels_tests", {})
ALL_PROGRAMS = [CORE, PLATFORM, PIXELS]


def programs_for(path):
    """The test programs that can see a break in this file, likeliest first."""
    if path.startswith("platform/"):
        return [PLATFORM, CORE]
    if path.startswith("display/") or path.startswith("gfx/"):
        return [PIXELS, CORE, PLATFORM]
    return [CORE, PLATFORM]


class Break:
    def __init__(self, lineno, path, text, replacement, rule):
        self.lineno, self.text = lineno, text
        self.replacement, self.rule = replacement, rule
        self.path, _, nth = path.partition("#")
        self.nth = int(nth) if nth else 0  # 0: the text must be unique

    def apply(self, source):
        """The source with the break in it, or None when the text is not
        where the list says."""
        at, count = -1, source.count(self.text)
        if self.nth == 0:
            if count != 1:
                return None
            at = source.find(self.text)
        else:
            for _ in range(self.nth):
                at = source.find(self.text, at + 1)
                if at < 0:
                    return None
        return source[:at] + self.replacement + source[at + len(self.text):]


def read_list(list_path):
    breaks, errors = [], []
    with open(list_path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = line.split(SEP)
            if len(fields) != 4:
                errors.append(f"{list_path}:{lineno}: expected 4 fields separated by '{SEP.strip()}'")
                continue
            path, text, replacement, rule = (x.strip() if i in (0, 3) else x
                                             for i, x in enumerate(fields))
            breaks.append(Break(lineno, path, text, replacement, rule))
    return breaks, errors


def sync_tree(src, dst):
    """Makes dst hold src's files (no build folders, no .git), copying only
    files whose bytes differ so the scratch build stays incremental."""
    wanted = set()
    for dirpath, dirnames, filenames in os.walk(src):
        rel = os.path.relpath(dirpath, src)
        dirnames[:] = [d for d in dirnames
                       if not (rel == "." and (d.startswith("build") or d in (".git", "out")))]
        for name in filenames:
            relfile = os.path.normpath(os.path.join(rel, name))
            wanted.add(relfile)
            s, d = os.path.join(src, relfile), os.path.join(dst, relfile)
            if not same_bytes(s, d):
                os.makedirs(os.path.dirname(d), exist_ok=True)
                shutil.copyfile(s, d)
    for dirpath, _, filenames in os.walk(dst):
        for name in filenames:
            relfile = os.path.normpath(os.path.relpath(os.path.join(dirpath, name), dst))
            if relfile not in wanted:
                os.remove(os.path.join(dst, relfile))


def same_bytes(a, b):
    if not os.path.exists(b) or os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def run(cmd, cwd=None, env=None, timeout=None, log=None):
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, timeout=timeout, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, errors="replace")
    except subprocess.TimeoutExpired:
        return None, "timed out"
    if log:
        with open(log, "a", encoding="utf-8") as f:
            f.write(f"$ {' '.join(cmd)}\n{p.stdout}\n")
    return p.returncode, p.stdout


def build(build_dir, targets, jobs, log):
    cmd = ["nice", "-n", "10", "cmake", "--build", build_dir, "-j", str(jobs), "--target"] + targets
    rc, _ = run(cmd, log=log)
    return rc == 0


def first_failure(output):
    for line in output.splitlines():
        if line.startswith("[  FAILED  ]"):
            return line[len("[  FAILED  ]"):].strip().split(" ")[0]
        if "Death test" in line or "Segmentation fault" in line:
            return line.strip()
    return "exit status"


def run_programs(build_dir, programs, timeout, gtest_filter):
    """Runs the programs in turn; returns None when all pass, else what failed."""
    for target, rel, extra in programs:
        env = dict(os.environ)
        env.update(extra)
        cmd = [os.path.join(build_dir, rel), "--gtest_fail_fast", "--gtest_brief=1"]
        if gtest_filter:
            cmd.append("--gtest_filter=" + gtest_filter)
        rc, out = run(cmd, cwd=build_dir, env=env, timeout=timeout)
        if rc is None:
            return f"{target}: timed out after {timeout} s"
        if rc != 0:
            return f"{target}: {first_failure(out)}"
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--list", default=os.path.join(ROOT, "tools", "mutate", "breaks.txt"))
    ap.add_argument("--scratch", default=os.path.join(ROOT, "build-mutate"),
                    help="scratch folder: src/ holds the copy, build/ its build")
    ap.add_argument("--only", action="append", default=[],
                    help="run only breaks whose file or rule contains this text (repeatable)")
    ap.add_argument("--lines", help="run only breaks on these list lines, e.g. 12,40-45")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=int, default=180, help="seconds per test program")
    ap.add_argument("--gtest-filter", default="", help="passed to every test program")
    ap.add_argument("--check", action="store_true",
                    help="only check that every break's text occurs once; build nothing")
    args = ap.parse_args()

    breaks, errors = read_list(args.list)
    if args.only:
        breaks = [b for b in breaks if any(o in b.path or o in b.rule for o in args.only)]
    if args.lines:
        keep = set()
        for part in args.lines.split(","):
            lo, _, hi = part.partition("-")
            keep.update(range(int(lo), int(hi or lo) + 1))
        breaks = [b for b in breaks if b.lineno in keep]

    # Errors of the list: a text that is missing, ambiguous, or replaced by itself.
    runnable = []
    for b in breaks:
        where = f"{os.path.basename(args.list)}:{b.lineno} {b.path}"
        full = os.path.join(ROOT, b.path)
        if not os.path.isfile(full):
            errors.append(f"{where}: no such file")
            continue
        with open(full, encoding="utf-8") as f:
            source = f.read()
        count = source.count(b.text)
        if count == 0:
            errors.append(f"{where}: text not found: {b.text!r}")
        elif b.nth == 0 and count > 1:
            errors.append(f"{where}: text occurs {count} times (write {b.path}#N): {b.text!r}")
        elif b.nth > count:
            errors.append(f"{where}: text occurs only {count} times: {b.text!r}")
        elif b.text == b.replacement:
            errors.append(f"{where}: replacement equals the text")
        else:
            runnable.append(b)
    for e in errors:
        print("LIST ERROR  " + e, flush=True)
    if args.check:
        print(f"{len(runnable)} breaks ready, {len(errors)} list errors")
        return 1 if errors else 0

    src = os.path.join(args.scratch, "src")
    build_dir = os.path.join(args.scratch, "build")
    log = os.path.join(args.scratch, "mutate.log")
    os.makedirs(src, exist_ok=True)
    open(log, "w").close()
    sync_tree(ROOT, src)
    # Configured every run, with the tests on: a scratch build made before
    # they were options would otherwise lose them.
    rc, out = run(["cmake", "-S", src, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                   "-DBUILD_TESTING=ON", "-DLUMI_TOOLS=ON"], log=log)
    if rc != 0:
        print("cannot configure the scratch build; see " + log)
        return 2
    targets = [p[0] for p in ALL_PROGRAMS]

    # The unbroken tree must build and pass, or no kill means anything.
    t0 = time.time()
    if not build(build_dir, targets, args.jobs, log):
        print("the unbroken tree does not build; see " + log)
        return 2
    failed = run_programs(build_dir, ALL_PROGRAMS, args.timeout, args.gtest_filter)
    if failed:
        print("the unbroken tree fails its tests: " + failed)
        return 2
    print(f"unbroken tree builds and passes ({time.time() - t0:.0f} s)", flush=True)

    survivors, killed = [], 0
    for n, b in enumerate(runnable, 1):
        t0 = time.time()
        target_file = os.path.join(src, b.path)
        with open(os.path.join(ROOT, b.path), encoding="utf-8") as f:
            original = f.read()
        try:
            with open(target_file, "w", encoding="utf-8") as f:
                f.write(b.apply(original))
            programs = programs_for(b.path)
            if not build(build_dir, [p[0] for p in programs], args.jobs, log):
                errors.append(f"{os.path.basename(args.list)}:{b.lineno} {b.path}: "
                              f"the broken tree does not build")
                verdict = "LIST ERROR  does not build"
            else:
                failed = run_programs(build_dir, programs, args.timeout, args.gtest_filter)
                if failed:
                    killed += 1
                    verdict = "killed      " + failed
                else:
                    survivors.append(b)
                    verdict = "SURVIVED"
        finally:
            with open(target_file, "w", encoding="utf-8") as f:
                f.write(original)
        print(f"[{n}/{len(runnable)}] line {b.lineno} {b.path}: {b.rule}\n"
              f"    {verdict} ({time.time() - t0:.0f} s)", flush=True)

    print()
    print(f"{len(runnable)} breaks run: {killed} killed, {len(survivors)} survived; "
          f"{len(errors)} list errors")
    for b in survivors:
        print(f"SURVIVOR  line {b.lineno} {b.path}: {b.rule}\n"
              f"          {b.text.strip()!r} -> {b.replacement.strip()!r}")
    # Leave the scratch tree unbroken for the next run.
    return 1 if survivors or errors else 0


if __name__ == "__main__":
    sys.exit(main())
