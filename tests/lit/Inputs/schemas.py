"""The schema check that report.py and diff.py share: validates a document
against one of docs/'s JSON Schemas and prints each complaint."""
import json
import os

import jsonschema

DOCS = os.path.join(os.path.dirname(__file__), "..", "..", "..", "docs")


def follows(name, document):
    """Whether document follows docs/NAME; prints every place where it does not."""
    with open(os.path.join(DOCS, name)) as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    errors = sorted(validator_class(schema).iter_errors(document), key=lambda e: list(e.absolute_path))
    for error in errors:
        print("invalid at /%s: %s" % ("/".join(str(p) for p in error.absolute_path), error.message))
    return not errors
