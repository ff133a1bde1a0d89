# -*- Python -*-
import os
import sys
import lit.formats

config.name = "qrxlnk"
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = [".test", ".s"]
config.excludes = ["Inputs"]
config.test_source_root = os.path.dirname(__file__)

bin_dir = lit_config.params.get("qrx_bin_dir")
tools_dir = lit_config.params.get("llvm_tools_dir", "/usr/lib/llvm-14/bin")
if not bin_dir:
    lit_config.fatal("pass --param qrx_bin_dir=<build>/bin")
config.test_exec_root = os.path.join(os.path.dirname(bin_dir), "lit")

# Nothing from the developer's environment may change the output.
config.environment["LC_ALL"] = "C"
config.environment["TZ"] = "UTC"
config.environment.pop("SOURCE_DATE_EPOCH", None)
# lit passes the other sanitizers' options on itself; without this one a
# thread sanitizer build would run with its defaults (report and go on, exit
# 66 at the end, which a `not` line takes for the failure it expects).
if "TSAN_OPTIONS" in os.environ:
    config.environment["TSAN_OPTIONS"] = os.environ["TSAN_OPTIONS"]

# A tool name is replaced only where it stands as a command word, not inside
# a file name or an option.
def tool_pattern(name):
    return r"(?<![\w/.%%-])%s(?![\w/.-])" % name

for tool in ["qrxlnk", "qrxdiff", "yaml2coff", "coff2yaml"]:
    config.substitutions.append((tool_pattern(tool), os.path.join(bin_dir, tool)))
for tool in ["FileCheck", "split-file", "not", "count"]:
    config.substitutions.append((tool_pattern(tool), os.path.join(tools_dir, tool)))
config.substitutions.append(("%inputs", os.path.join(config.test_source_root, "Inputs")))
config.substitutions.append(("%examples", os.path.join(config.test_source_root, "..", "..", "examples")))
config.substitutions.append(("%python", sys.executable))
config.substitutions.append(("%bench", os.path.join(config.test_source_root, "..", "..", "bench")))
config.substitutions.append(
    ("%completion", os.path.join(config.test_source_root, "..", "..", "packaging", "completion.bash")))
# The folder of the programs, for the scripts that take it.
config.substitutions.append(("%bindir", bin_dir))

# The check that the folders under src/ keep their layer order.
config.substitutions.append(
    ("%check-layers", "%s %s" % (sys.executable, os.path.join(config.test_source_root, "..", "check_layers.py"))))

import subprocess as _subprocess

# A sanitizer's runtime makes system calls of its own (writes to a pipe to
# probe memory), so a test that counts the linker's calls does not hold there.
try:
    _libraries = _subprocess.run(
        ["ldd", os.path.join(bin_dir, "qrxlnk")], capture_output=True, text=True).stdout
    if any(name in _libraries for name in ("libasan", "libtsan", "libubsan")):
        config.available_features.add("sanitizer")
except OSError:
    pass

# A signal is delivered in the middle of a write with strace's fault
# injection, where the machine lets a process be traced.
try:
    if _subprocess.run(["strace", "-o", "/dev/null", "-e", "trace=none", "true"], capture_output=True).returncode == 0:
        config.available_features.add("strace")
    else:
        lit_config.note("strace cannot trace here: the tests of signals in the middle of a write are skipped")
except OSError:
    lit_config.note("no strace found (install the package strace): the tests of signals in the middle of a write are skipped")

# The HTML report's page is checked in a real browser. Machines without
# Chromium skip those tests (REQUIRES: chromium) and say so once here.
sys.path.insert(0, os.path.join(config.test_source_root, "..", "browser"))
import chromium as _chromium
browser = _chromium.find_browser(lit_config.params.get("chromium"))
if browser:
    config.available_features.add("chromium")
else:
    lit_config.note("no Chromium found (install the package chromium or pass --param chromium=PATH): "
                    "the browser tests of the HTML report are skipped")
browser_dir = os.path.join(config.test_source_root, "..", "browser")
# The checks of the page and of the JSON reports run on the system
# interpreter, which has the modules that scripts/setup.sh installs (PIL,
# jsonschema); another python3 on PATH may not.
for check in ["page", "session", "diff-page"]:
    config.substitutions.append(("%%check-%s" % check, "/usr/bin/python3 %s %s" % (
        os.path.join(browser_dir, "check_%s.py" % check.replace("-", "_")), "--browser " + browser if browser else "")))
config.substitutions.append(("%check-report", "/usr/bin/python3 " + os.path.join(config.test_source_root, "Inputs", "report.py")))
# After %check-diff-page, which it would otherwise cut short.
config.substitutions.append(("%check-diff", "/usr/bin/python3 " + os.path.join(config.test_source_root, "Inputs", "diff.py")))
