#!/usr/bin/python3
"""Validates JSON Lines files against the published schema with a real
validator: validate_json_lines.py SCHEMA [--refused CASES.json] FILE...

Every line must parse as JSON and be valid against the schema (JSON Schema
2020-12). Lines that are the same are validated once. With --refused, every
object of the cases (a JSON array of {"why", "line"}) must be refused. Exits 1
and names the first bad line of each file, and each case let through, on failure.
"""
import json
import sys

import jsonschema


def main(schema_path, paths):
    with open(schema_path, encoding="ascii") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failed = False
    while len(paths) >= 2 and paths[0] == "--refused":
        with open(paths[1], encoding="ascii") as cases:
            for case in json.load(cases):
                if validator.is_valid(case["line"]):
                    print(f"{paths[1]}: let through: {case['why']}", file=sys.stderr)
                    failed = True
        paths = paths[2:]
    for path in paths:
        seen = set()
        with open(path, "rb") as lines:
            for number, raw in enumerate(lines, 1):
                if raw in seen:
                    continue
                seen.add(raw)
                try:
                    line = raw.decode("ascii")
                    validator.validate(json.loads(line))
                except (UnicodeDecodeError, json.JSONDecodeError, jsonschema.ValidationError) as error:
                    message = error.message if isinstance(error, jsonschema.ValidationError) else str(error)
                    print(f"{path}:{number}: {message}\n  {raw[:300]!r}", file=sys.stderr)
                    failed = True
                    break
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
