"""Validates qrxdiff's JSON output against docs/diff.schema.json and prints
it again with sorted keys, two spaces of indent, so that a test can compare
it as a whole file:

    qrxdiff --format json old.json new.json | diff.py > out.json

An output that does not follow the schema fails with the schema's complaint."""
import json
import os
import sys

import jsonschema

SCHEMA = os.path.join(os.path.dirname(__file__), "..", "..", "..", "docs", "diff.schema.json")


def main():
    with open(SCHEMA) as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    document = json.load(sys.stdin)
    errors = sorted(validator_class(schema).iter_errors(document), key=lambda e: list(e.absolute_path))
    for error in errors:
        print("invalid at /%s: %s" % ("/".join(str(p) for p in error.absolute_path), error.message))
    if errors:
        return 1
    print(json.dumps(document, sort_keys=True, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
