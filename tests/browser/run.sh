#!/usr/bin/env bash
# The report page's script checked and linted, then the page driven in
# headless Chromium (report_page.mjs, with the page of a million images),
# from the top of the source tree:
#   tests/browser/run.sh DISKLENS VQDGEN [SCREENSHOT.png]
# Needs node, npm and Debian's chromium; `npm ci` installs the pinned
# playwright-core and ESLint into tests/browser.
set -euo pipefail
here=$(dirname "$0")
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
node --check src/writers/html/page/report.js
"$here/node_modules/.bin/eslint" --config "$here/eslint.config.js" src/writers/html/page/report.js "$here/report_page.mjs"
# Here, and not under ctest's sanitizer builds, the page of a million images too.
DISKLENS_BROWSER_MILLION=1 node "$here/report_page.mjs" "$@"
