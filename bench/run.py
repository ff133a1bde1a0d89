#!/usr/bin/env python3
"""Times the linker on the generated workloads and checks the speed goals.

For each workload: the median wall time of several links without and with -i,
the peak resident memory of the linker process alone (from wait4's rusage,
taken by bench-measure), and the I/O floor of the same run: reading every
input with cat and writing a file of the output's size with head, timed the
same way. At 100S also the link limited to one and to two cores. Then the
growth ratios, link/floor and peak/input, and one line per goal.

The output is checked as well: the -i link's executable and map must match
the checksums taken from the linker before its core was rebuilt, and the
links on one and two cores must write the same bytes as on all cores.

The exit status is 0 when every goal is met, 1 when one is missed, 2 when a
link fails or its output is not the expected one.
"""
import argparse
import hashlib
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen  # noqa: E402

MiB = 1024 * 1024
ORDER = ["S", "10S", "100S", "wide", gen.LIBRARY_WORKLOAD]
# Fewer runs where one link takes long; enough for a stable median.
DEFAULT_RUNS = {"S": 21, "10S": 15, "100S": 9, "wide": 5, gen.LIBRARY_WORKLOAD: 15}

# The goals.
FLOOR_FACTOR_100S = 2.0      # link(100S) at most twice the I/O floor
GROWTH_PER_TENFOLD = 11.0    # ten times the input at most 11 times the time
PEAK_FACTOR = 4              # peak at most 4 x input + 16 MiB, up to 100S
PEAK_BASE = 16 * MiB
WIDE_SECONDS = 0.3
# wide has ten times the globals of 100S: at most 11 times its time and its
# peak memory. Its memory has no limit of its own: a million globals in
# 68,000 words is no program the target runs.
MAP_OVERHEAD_100S = 0.10     # -i adds at most 10 % at 100S
# Two cores no slower than one, at this workload; medians on a shared machine
# differ by a few per cent between identical runs, hence the margin.
CORES_WORKLOAD = "100S"
CORES_MARGIN = 1.05
# The library workload: its link at most 1.5 times the same link with the
# linked members named as object files, and at most that link's peak memory
# plus the library's size.
LIBRARY_TIME_FACTOR = 1.5

# The executable and the map of each workload linked with -i, taken from the
# linker before its core was rebuilt for speed (the 10S pair is also checked
# by tests/lit/bench/golden-10s.test). The first digest is that of the inputs
# (the objects in link order, then link.cmd): when the generator changes, the
# pairs must be taken again from a linker known to be right.
PINNED = {
    "S": ("1ad953d65d29e876a097c30b5415142a7da44ccba00bf996083f79c98a5b2a72",
          "91798669563d1cd72533ea499bc9223853ec1b8959a6b5957a3198af96eeff26",
          "831b3eb63d168099a7d836aa43de04833cb641068dd0eabcf50bb49ee2e81fc9"),
    "10S": ("ae16671a63de151d118b5b4b639c6ab8582d94102576c065fadc643c244ed58c",
            "15bf4be008998a8ade5ef362752f1578498661db76ba63e6f9e889cfd4827342",
            "435101b80374b212f80f253edf60478eb547cad14a38e9902cac5d9a41d0f63b"),
    "100S": ("a636a3161aad89fede206b031b977d76e0d4314bebe6737ee305b397a730f0c1",
             "e4a090c8b81188c5afeb95356eb5683629b7a2bfade562de844082e3d4092625",
             "78bfe6ced0ee97f9ee97930144cb6d5e8aeae5097b43b9f0107a212c14579bd3"),
    "wide": ("93a9e7e695b8f04225a60e0512a3fa2316cbf2236286a5fb59640da98ab2d9bb",
             "92db11ec210ba20c7f189118101dde8246fc4812067820f220551ed83cee9369",
             "184d7f263fb17d0dd2740922d4de430e3d3cbc0f512ef7e719dec37a53a0222d"),
}


def spawn(argv, stdout_path):
    """Runs argv to completion through bench-measure; returns (seconds, status, peak bytes).

    The peak memory must come from a small parent: a child of this interpreter
    would count the interpreter's pages in its own peak."""
    result = subprocess.run([MEASURE, stdout_path] + argv, stdout=subprocess.PIPE, check=True, text=True)
    seconds, status, peak_kib = result.stdout.split()
    return float(seconds), int(status), int(peak_kib) * 1024


def which(tool):
    for d in os.environ.get("PATH", "/usr/bin:/bin").split(os.pathsep):
        p = os.path.join(d, tool)
        if os.access(p, os.X_OK):
            return p
    sys.exit("run.py: %s not found" % tool)


def prepare(work, name):
    """Generates the workload once; later runs reuse it while gen.py is unchanged."""
    with open(gen.__file__, "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()
    d = os.path.join(work, name)
    stamp_path = os.path.join(d, "gen.stamp")
    if not os.path.exists(stamp_path) or open(stamp_path).read() != stamp:
        files, total = gen.WORKLOADS[name]
        gen.generate(d, files, total)
        with open(stamp_path, "w") as f:
            f.write(stamp)
    with open(os.path.join(d, "objects.txt")) as f:
        objects = f.read().split()
    return d, objects


class Result:
    pass


def prepare_library(work):
    """Generates the library workload once, as prepare does the others."""
    with open(gen.__file__, "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()
    d = os.path.join(work, gen.LIBRARY_WORKLOAD)
    stamp_path = os.path.join(d, "gen.stamp")
    if not os.path.exists(stamp_path) or open(stamp_path).read() != stamp:
        gen.generate_library(d)
        with open(stamp_path, "w") as f:
            f.write(stamp)
    with open(os.path.join(d, "objects.txt")) as f:
        objects = f.read().split()
    with open(os.path.join(d, "members.txt")) as f:
        members = f.read().split()
    return d, objects, members


def measure_library(linker, runs):
    """The link of the objects against lib.a, and the same link with the
    members it needs named as object files after the others: the two must
    write the same executable; their times and peaks are compared."""
    r = Result()
    r.name = gen.LIBRARY_WORKLOAD
    d, objects, members = prepare_library(WORK)
    os.chdir(d)
    r.objects, r.members, r.linked = len(objects), gen.LIBRARY_MEMBERS, len(members)
    r.library_size = os.path.getsize("lib.a")
    r.input = sum(os.path.getsize(p) for p in objects) + r.library_size
    against = [linker, "-o", "lib.out"] + objects + ["lib.a", "link.cmd"]
    named = [linker, "-o", "objects.out"] + objects + members + ["link.cmd"]

    def link(argv):
        seconds, code, peak = spawn(argv, "link.log")
        log = open("link.log").read()
        if code != 0 or not log.rstrip().endswith("No Errors, No Warnings"):
            sys.stdout.write(log)
            print("run.py: a link of the library workload failed (exit status %d)" % code)
            sys.exit(2)
        return seconds, peak

    link(against)
    link(named)
    if digest("lib.out") != digest("objects.out"):
        print("run.py: the link against lib.a differs from the link of its members named as object files")
        sys.exit(2)
    against_runs, named_runs = [], []
    for _ in range(runs):
        against_runs.append(link(against))
        named_runs.append(link(named))
    r.times = [t for t, _ in against_runs]
    r.link = statistics.median(r.times)
    r.peak = max(p for _, p in against_runs)
    r.times_named = [t for t, _ in named_runs]
    r.link_named = statistics.median(r.times_named)
    r.peak_named = max(p for _, p in named_runs)
    return r


def report_library(r, goal):
    print("%s: %d object files and lib.a (%d members, %s), %d members linked" % (
        r.name, r.objects, r.members, size(r.library_size), r.linked))
    print("  %-34s %9s %15s %9s" % ("", "link ms", "(min-max)", "peak MiB"))
    for text, median, times, peak in (("against lib.a", r.link, r.times, r.peak),
                                      ("the %d files named as objects" % (r.objects + r.linked), r.link_named,
                                       r.times_named, r.peak_named)):
        print("  %-34s %9s %15s %9s" % (text, ms(median), "(%s-%s)" % (ms(min(times)), ms(max(times))), mib(peak)))
    x = r.link / r.link_named
    print("  ratio %.2f, peak %+.1f MiB (library %s MiB), same executable" % (
        x, (r.peak - r.peak_named) / MiB, mib(r.library_size)))
    print()
    goal("%s link at most %.1f x the objects' link" % (r.name, LIBRARY_TIME_FACTOR), x, LIBRARY_TIME_FACTOR,
         "%.2f" % x)
    limit = r.peak_named + r.library_size
    goal("%s peak at most the objects' + library = %s MiB" % (r.name, mib(limit)), r.peak, limit,
         "%s MiB" % mib(r.peak))


def measure(linker, name, runs):
    r = Result()
    r.name = name
    r.files, r.globals = gen.WORKLOADS[name]
    r.relocations = r.files * gen.RELOCATIONS
    d, objects = prepare(WORK, name)
    os.chdir(d)
    inputs = objects + ["link.cmd"]
    r.input = sum(os.path.getsize(p) for p in inputs)
    plain = [linker, "-o", "prog.out"] + objects + ["link.cmd"]
    mapped = [linker, "-i", "-o", "prog.out"] + objects + ["link.cmd"]

    def link(argv):
        seconds, code, peak = spawn(argv, "link.log")
        log = open("link.log").read()
        if code != 0 or not log.rstrip().endswith("No Errors, No Warnings"):
            sys.stdout.write(log)
            print("run.py: the link of %s failed (exit status %d)" % (name, code))
            sys.exit(2)
        return seconds, peak

    # The output must not depend on the cores the linker may use, and two
    # cores must not be slower than one.
    allowed = sorted(os.sched_getaffinity(0))
    core_counts = (1, 2) if name == CORES_WORKLOAD and len(allowed) >= 2 else ()

    def link_on(n):
        os.sched_setaffinity(0, allowed[:n])
        try:
            seconds, _ = link(plain)
        finally:
            os.sched_setaffinity(0, allowed)
        if digest("prog.out") != reference:
            print("run.py: the output of %s on %d core%s differs from the output on all cores"
                  % (name, n, "" if n == 1 else "s"))
            sys.exit(2)
        return seconds

    # One warm-up of each kind, then rounds that take one of each, so that
    # a change of the machine's load meets all of them alike.
    link(plain)
    r.output = os.path.getsize("prog.out")
    reference = digest("prog.out")
    link(mapped)
    check_pinned(name, inputs)
    cat = [which("cat")] + inputs
    head = [which("head"), "-c", str(r.output), "/dev/zero"]
    spawn(cat, "/dev/null")
    plain_runs, mapped_runs, floor = [], [], []
    by_cores = {n: [] for n in core_counts}
    for _ in range(runs):
        plain_runs.append(link(plain))
        mapped_runs.append(link(mapped))
        read, _, _ = spawn(cat, "/dev/null")
        write, _, _ = spawn(head, "floor.out")
        floor.append(read + write)
        for n in core_counts:
            by_cores[n].append(link_on(n))
    os.remove("floor.out")

    r.times = [t for t, _ in plain_runs]
    r.peak = max(p for _, p in plain_runs)
    r.times_map = [t for t, _ in mapped_runs]
    r.peak_map = max(p for _, p in mapped_runs)
    r.link = statistics.median(r.times)
    r.link_map = statistics.median(r.times_map)
    r.floor = statistics.median(floor)
    r.by_cores = {n: statistics.median(t) for n, t in by_cores.items()}
    return r


def digest(*paths):
    h = hashlib.sha256()
    for path in paths:
        with open(path, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def check_pinned(name, inputs):
    """Stops the run (status 2) unless the -i link just made wrote the pinned bytes."""
    want_inputs, want_out, want_map = PINNED[name]
    if digest(*inputs) != want_inputs:
        print("run.py: the inputs of %s are not those the checksums were taken from;" % name)
        print("        take them again from a linker known to be right (see PINNED)")
        sys.exit(2)
    for path, want in (("prog.out", want_out), ("prog.map", want_map)):
        if digest(path) != want:
            print("run.py: %s of %s differs from the output of the linker before the rework" % (path, name))
            sys.exit(2)


def ms(seconds):
    return "%.1f" % (seconds * 1000)


def mib(n):
    return "%.1f" % (n / MiB)


def size(n):
    return "%.1f MiB" % (n / MiB) if n >= MiB else "%.0f KiB" % (n / 1024)


def report(results):
    library = [r for r in results if r.name == gen.LIBRARY_WORKLOAD]
    results = [r for r in results if r.name != gen.LIBRARY_WORKLOAD]
    print("%-5s %6s %9s %7s %9s | %9s %15s %9s %9s | %8s %8s %7s" % (
        "", "files", "globals", "relocs", "input", "link ms", "(min-max)", "-i ms", "floor ms",
        "peak MiB", "-i MiB", "peak/in"))
    for r in results:
        print("%-5s %6d %9d %7d %9s | %9s %15s %9s %9s | %8s %8s %7.1f" % (
            r.name, r.files, r.globals, r.relocations, size(r.input), ms(r.link),
            "(%s-%s)" % (ms(min(r.times)), ms(max(r.times))), ms(r.link_map), ms(r.floor),
            mib(r.peak), mib(r.peak_map), r.peak / r.input))
    print()

    by = {r.name: r for r in results}
    goals = []

    def goal(text, value, limit, shown):
        goals.append((text, value <= limit, shown))

    if "S" in by and "10S" in by:
        x = by["10S"].link / by["S"].link
        goal("time(10S)/time(S) at most %.0f" % GROWTH_PER_TENFOLD, x, GROWTH_PER_TENFOLD, "%.2f" % x)
    if "10S" in by and "100S" in by:
        x = by["100S"].link / by["10S"].link
        goal("time(100S)/time(10S) at most %.0f" % GROWTH_PER_TENFOLD, x, GROWTH_PER_TENFOLD, "%.2f" % x)
    if "100S" in by:
        r = by["100S"]
        x = r.link / r.floor
        goal("link/floor at 100S at most %.0f" % FLOOR_FACTOR_100S, x, FLOOR_FACTOR_100S, "%.2f" % x)
        x = r.link_map / r.link - 1
        goal("-i adds at most %.0f %% at 100S" % (MAP_OVERHEAD_100S * 100), x, MAP_OVERHEAD_100S,
             "%+.1f %%" % (x * 100))
    for r in results:
        if r.name == "wide":
            continue
        limit = PEAK_FACTOR * r.input + PEAK_BASE
        goal("peak at %s at most 4 x input + 16 MiB = %s MiB" % (r.name, mib(limit)), r.peak, limit,
             "%s MiB" % mib(r.peak))
    if "wide" in by:
        r = by["wide"]
        goal("wide in at most %.1f s" % WIDE_SECONDS, r.link, WIDE_SECONDS, "%.3f s" % r.link)
        if "100S" in by:
            x = r.link / by["100S"].link
            goal("time(wide)/time(100S) at most %.0f" % GROWTH_PER_TENFOLD, x, GROWTH_PER_TENFOLD, "%.2f" % x)
            x = r.peak / by["100S"].peak
            goal("peak(wide)/peak(100S) at most %.0f" % GROWTH_PER_TENFOLD, x, GROWTH_PER_TENFOLD, "%.2f" % x)

    r = by.get(CORES_WORKLOAD)
    if r and r.by_cores:
        one, two = r.by_cores[1], r.by_cores[2]
        print("%s limited to 1 core: %s ms, to 2 cores: %s ms (output identical to all %d cores)" % (
            r.name, ms(one), ms(two), len(os.sched_getaffinity(0))))
        print()
        goal("%s on 2 cores no slower than on 1 (5 %% margin)" % r.name, two / one, CORES_MARGIN,
             "%.2f" % (two / one))

    for r in library:
        report_library(r, goal)

    width = max(len(g[0]) for g in goals)
    for text, met, shown in goals:
        print("%-*s  %12s  %s" % (width, text, shown, "met" if met else "MISSED"))
    missed = sum(1 for g in goals if not g[1])
    print()
    print("%d of %d goals met" % (len(goals) - missed, len(goals)))
    return 1 if missed else 0


def main(argv):
    global WORK, MEASURE
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("bin", help="directory that holds qrxlnk")
    p.add_argument("--work", help="where the workloads are generated (default BIN/../bench)")
    p.add_argument("--workloads", default=",".join(ORDER), help="comma-separated, of " + ", ".join(ORDER))
    p.add_argument("--runs", type=int, help="links per measurement (default: by workload)")
    a = p.parse_args(argv)
    linker = os.path.abspath(os.path.join(a.bin, "qrxlnk"))
    MEASURE = os.path.abspath(os.path.join(a.bin, "bench-measure"))
    for tool in (linker, MEASURE):
        if not os.access(tool, os.X_OK):
            p.error("no %s: build first" % tool)
    WORK = os.path.abspath(a.work or os.path.join(a.bin, "..", "bench"))
    names = [n for n in a.workloads.split(",") if n]
    for n in names:
        if n not in gen.WORKLOADS and n != gen.LIBRARY_WORKLOAD:
            p.error("unknown workload %s" % n)
    names.sort(key=ORDER.index)
    # A fixed time stamp and time zone, so that outputs can be compared.
    os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
    os.environ["TZ"] = "UTC"
    os.environ["LC_ALL"] = "C"

    print("qrxlnk %s, %d cores (nproc), median of the runs (wall time)" % (linker, len(os.sched_getaffinity(0))))
    results = [measure_library(linker, a.runs or DEFAULT_RUNS[n]) if n == gen.LIBRARY_WORKLOAD
               else measure(linker, n, a.runs or DEFAULT_RUNS[n]) for n in names]
    return report(results)


WORK = None
MEASURE = None

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
