"""Validates a JSON link report against docs/report.schema.json and prints
the parts named on the command line, one per line, as compact JSON:

    report.py motor.json result sections.0.pieces memory.1.blocks.0

A part is a dotted path of keys and list indices; "KEYS" prints the keys
of the document. An invalid report fails with the schema's complaint."""
import json
import sys

import schemas


def main():
    with open(sys.argv[1]) as f:
        report = json.load(f)
    if not schemas.follows("report.schema.json", report):
        return 1
    for path in sys.argv[2:]:
        value = report
        if path != "KEYS":
            for part in path.split("."):
                value = value[int(part)] if isinstance(value, list) else value[part]
        else:
            value = list(report.keys())
        print("%s: %s" % (path, json.dumps(value, sort_keys=True, separators=(",", ":"))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
