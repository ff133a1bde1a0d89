"""Validates a JSON link report against docs/report.schema.json and prints
the parts named on the command line, one per line, as compact JSON:

    report.py motor.json result sections.0.pieces memory.1.blocks.0

A part is a dotted path of keys and list indices; "KEYS" prints the keys
of the document. An invalid report fails with the schema's complaint."""
import json
import os
import sys

import jsonschema

SCHEMA = os.path.join(os.path.dirname(__file__), "..", "..", "..", "docs", "report.schema.json")


def main():
    with open(SCHEMA) as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    with open(sys.argv[1]) as f:
        report = json.load(f)
    errors = sorted(validator_class(schema).iter_errors(report), key=lambda e: list(e.absolute_path))
    for error in errors:
        print("invalid at /%s: %s" % ("/".join(str(p) for p in error.absolute_path), error.message))
    if errors:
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
