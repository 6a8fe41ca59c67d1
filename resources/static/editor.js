// The editor page: sheet folder, settings, glyph grid, adjustment of one
// glyph, coverage, generation, sample text, the sheet view and live refresh,
// each in its own module around the shared state in store.js. This module
// starts them.

import { bindAdjust, flushSaves } from "./adjust.js";
import { renderCoverage } from "./coverage.js";
import { bindFolder } from "./folder.js";
import { bindGenerate } from "./generate.js";
import { refreshGlyphs } from "./glyphs.js";
import { bindGrid } from "./grid.js";
import { bindKeyboard } from "./keyboard.js";
import { connectEvents } from "./live.js";
import { bindSample } from "./sample.js";
import { bindSettings, flushSettings, refreshConfig } from "./settings.js";
import { bindSheetView, flushBaselines } from "./sheetview.js";

function bind() {
  bindFolder();
  bindSettings();
  bindGrid();
  bindSample();
  bindAdjust();
  bindGenerate();
  bindKeyboard();
  bindSheetView();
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
  await Promise.all([refreshConfig(), refreshGlyphs()]);
  renderCoverage();
  connectEvents();
  document.body.dataset.ready = "true";
}

start();
