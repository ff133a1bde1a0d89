#!/usr/bin/env python3
"""Times the command-file scanner on one long token, and checks it is linear.

Each case is a command file whose first line is one token of N MiB (a run
of blanks, one object-file name, or a comment for comparison), followed by
a small MEMORY and SECTIONS directive; the link runs with -M off, so the
whole file is scanned. The median wall time of a few links is printed per
size, then the ratio time(largest)/time(smallest) per kind of token against
the goal: at most twice the ratio of the sizes (a scanner that rescans the
token after every read block grows with the square of its length). The exit
status is 0 when the goal is met, 1 when it is missed, 2 when a link fails
in an unexpected way.

    python3 bench/long_token.py build/bin [--sizes 1,4,8] [--runs 3]

The `make bench` runner may call it; it writes its files under BIN/../bench.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

MiB = 1024 * 1024
TAIL = (
    "\nMEMORY\n{\n PAGE 0 : PROG : origin = 0x100, length = 0x100\n}\n"
    "SECTIONS\n{\n .text : > PROG\n}\n"
)
KINDS = {
    # A run of blanks is one match that is skipped.
    "blanks": lambda n: " " * n,
    # An object-file name: one match, appended to the list (the link then
    # fails to open it, which is expected).
    "name": lambda n: "n" + "x" * (n - 1),
    # A comment is matched a character at a time: the baseline.
    "comment": lambda n: "/*" + "c" * (n - 4) + "*/",
}


def run_once(linker, path, out):
    start = time.perf_counter()
    proc = subprocess.run([linker, "-o", out, path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return time.perf_counter() - start, proc


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("bin", help="directory that holds qrxlnk")
    p.add_argument("--sizes", default="1,4,8", help="token sizes in MiB, comma-separated")
    p.add_argument("--runs", type=int, default=3, help="links per measurement")
    p.add_argument("--work", help="where the command files go (default BIN/../bench/long-token)")
    a = p.parse_args(argv)
    linker = os.path.abspath(os.path.join(a.bin, "qrxlnk"))
    if not os.access(linker, os.X_OK):
        p.error("no %s: build first" % linker)
    work = os.path.abspath(a.work or os.path.join(a.bin, "..", "bench", "long-token"))
    os.makedirs(work, exist_ok=True)
    sizes = sorted(int(s) for s in a.sizes.split(",") if s)

    missed = 0
    print("%-8s %8s %10s" % ("token", "MiB", "median ms"))
    for kind, make in KINDS.items():
        times = {}
        for mib in sizes:
            path = os.path.join(work, "%s-%d.cmd" % (kind, mib))
            if not os.path.exists(path) or os.path.getsize(path) < mib * MiB:
                with open(path, "w") as f:
                    f.write(make(mib * MiB) + TAIL)
            runs = []
            for _ in range(a.runs):
                seconds, proc = run_once(linker, path, os.path.join(work, "out.x"))
                text = proc.stdout.decode("latin-1")
                # The name is taken as an object file that does not exist;
                # anything else is a failure of the scan itself.
                expected = "Cannot open file" in text if kind == "name" else proc.returncode == 0
                if not expected:
                    print("long_token.py: %s link failed:\n%s" % (path, text[-2000:]), file=sys.stderr)
                    return 2
                runs.append(seconds)
            times[mib] = statistics.median(runs)
            print("%-8s %8d %10.1f" % (kind, mib, times[mib] * 1000))
        if len(sizes) >= 2:
            small, large = sizes[0], sizes[-1]
            ratio = times[large] / times[small] if times[small] > 0 else float("inf")
            limit = 2.0 * large / small
            ok = ratio <= limit
            missed += not ok
            print("%-8s time(%d MiB)/time(%d MiB) = %.1f, at most %.1f: %s"
                  % (kind, large, small, ratio, limit, "met" if ok else "MISSED"))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
