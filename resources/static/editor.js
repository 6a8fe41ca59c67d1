// The editor page: sheet folder, settings, glyph grid, adjustment of one
// glyph, coverage, generation, the font report, sample text, the sheet view,
// spacing and kerning, and live refresh, each in its own module around the
// shared state in store.js. This module starts them.

import { bindAdjust, flushSaves } from "./adjust.js";
import { bindComposed, flushMarks } from "./composed.js";
import { renderCoverage } from "./coverage.js";
import { bindFolder } from "./folder.js";
import { bindGenerate } from "./generate.js";
import { refreshGlyphs } from "./glyphs.js";
import { bindReport } from "./report.js";
import { bindGrid } from "./grid.js";
import { bindKerning } from "./kerning.js";
import { bindKeyboard } from "./keyboard.js";
import { connectEvents } from "./live.js";
import { bindSample } from "./sample.js";
import { bindSheetWarnings } from "./sheet_warnings.js";
import { bindSettings, flushSettings, loadSchema, refreshConfig } from "./settings.js";
import { bindSheetView, flushBaselines } from "./sheetview.js";
import { bindSpacing } from "./spacing.js";
import { language, storeLanguage, translatePage } from "./i18n.js";
import { $ } from "./helpers.js";

// The page's language: chosen in the top bar, remembered, shown after a
// reload (the changes still waiting are sent first).
function bindLanguage() {
  const select = $("language-select");
  select.value = language;
  select.addEventListener("change", async () => {
    storeLanguage(select.value);
    await Promise.allSettled([flushSettings(), flushSaves(), flushBaselines(), flushMarks()]);
    location.reload();
  });
}

function bind() {
  translatePage();
  bindLanguage();
  bindFolder();
  bindSettings();
  bindGrid();
  bindSheetWarnings();
  bindSample();
  bindAdjust();
  bindComposed();
  bindGenerate();
  bindReport();
  bindKeyboard();
  bindSheetView();
  bindSpacing();
  bindKerning();
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") refreshGlyphs();
  });
  window.addEventListener("beforeunload", () => {
    flushSettings();
    flushSaves();
    flushBaselines();
  });
}

async function start() {
  bind();
  // Without the schema the fields keep their plain form; the page still works.
  await loadSchema().catch(() => {});
  await Promise.all([refreshConfig(), refreshGlyphs()]);
  renderCoverage();
  connectEvents();
  document.body.dataset.ready = "true";
}

start();
