// Compiles the published schema with Ajv under its strict mode and validates
// JSON Lines files against it:
//   node validate_json_lines.mjs SCHEMA [--refused CASES.json] FILE...
//
// Strict mode refuses what a lenient validator passes over in silence (a
// required property that no "properties" defines, an unknown keyword, a type
// left open), so the schema is checked by two validators that differ. Every
// line must parse as JSON and be valid; lines that are the same are validated
// once. With --refused, every object of the cases (a JSON array of {"why",
// "line"}) must be refused. Exits 1 and names the first bad line of each
// file, and each case let through, on failure.
import Ajv2020 from "ajv/dist/2020.js";
import { readFileSync } from "node:fs";

let [schemaPath, ...paths] = process.argv.slice(2);
const refusedPaths = [];
while (paths.length >= 2 && paths[0] === "--refused") {
  refusedPaths.push(paths[1]);
  paths = paths.slice(2);
}
if (schemaPath === undefined || paths.length === 0) {
  console.error("usage: node validate_json_lines.mjs SCHEMA [--refused CASES.json] FILE...");
  process.exit(2);
}

const ajv = new Ajv2020({ strict: true, allErrors: true });
let validate;
try {
  validate = ajv.compile(JSON.parse(readFileSync(schemaPath, "ascii")));
} catch (error) {
  console.error(`${schemaPath}: does not compile under strict mode: ${error.message}`);
  process.exit(1);
}

let failed = false;
for (const path of refusedPaths)
  for (const { why, line } of JSON.parse(readFileSync(path, "ascii")))
    if (validate(line)) {
      console.error(`${path}: let through: ${why}`);
      failed = true;
    }

let lines = 0;
for (const path of paths) {
  const seen = new Set();
  const text = readFileSync(path, "latin1");
  const all = text.split("\n");
  if (all[all.length - 1] === "") all.pop();
  for (const [index, line] of all.entries()) {
    if (seen.has(line)) continue;
    seen.add(line);
    let problem = null;
    if (/[^\x20-\x7e\r]/.test(line)) {
      problem = "a byte outside printable ASCII";
    } else {
      try {
        if (!validate(JSON.parse(line))) problem = ajv.errorsText(validate.errors);
      } catch (error) {
        problem = error.message;
      }
    }
    if (problem !== null) {
      console.error(`${path}:${index + 1}: ${problem}\n  ${line.slice(0, 300)}`);
      failed = true;
      break;
    }
    ++lines;
  }
}
if (!failed) console.log(`${lines} distinct lines of ${paths.length} files valid under strict mode`);
process.exit(failed ? 1 : 0);
