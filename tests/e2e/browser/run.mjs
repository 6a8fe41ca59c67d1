// Entry point of the browser tests under ctest: skips (status 77) only when
// there is no Chromium to drive, then runs the page tests, one file after the other.
import fs from "node:fs";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { CHROMIUM, servePath } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

if (!fs.existsSync(CHROMIUM)) {
  console.log(`SKIP: ${CHROMIUM} is not installed, so the page cannot be driven (scripts/install-deps.sh installs chromium)`);
  process.exit(77);
}
if (!fs.existsSync(path.join(here, "node_modules", "playwright-core"))) {
  console.error(`playwright-core is missing: run "npm install" in ${here} (scripts/install-deps.sh does)`);
  process.exit(1);
}
if (!fs.existsSync(servePath())) {
  console.error(`kestrelle-serve not found at ${servePath()}: build first, or set KESTRELLE_SERVE`);
  process.exit(1);
}

const result = spawnSync(
  process.execPath,
  ["--test", "--test-concurrency=1", "--test-reporter=spec", path.join(here, "editor_page.test.mjs"),
    path.join(here, "sheet_view.test.mjs"), path.join(here, "kerning_panel.test.mjs"),
    path.join(here, "kit_page.test.mjs"), path.join(here, "live_font.test.mjs"),
    path.join(here, "page_view.test.mjs"), path.join(here, "i18n_page.test.mjs"),
    path.join(here, "composed_letters.test.mjs")],
  { stdio: "inherit", cwd: here },
);
process.exit(result.status === null ? 1 : result.status);
