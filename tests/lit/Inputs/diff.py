"""Validates qrxdiff's JSON output against docs/diff.schema.json and prints
it again with sorted keys, two spaces of indent, so that a test can compare
it as a whole file:

    qrxdiff --format json old.json new.json | diff.py > out.json

An output that does not follow the schema fails with the schema's complaint."""
import json
import sys

import schemas


def main():
    document = json.load(sys.stdin)
    if not schemas.follows("diff.schema.json", document):
        return 1
    print(json.dumps(document, sort_keys=True, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
