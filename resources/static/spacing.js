// Suggested spacing: the service computes every glyph's side bearings from
// its outline and stores them as the glyphs' left and right side changes,
// which the adjust panel shows and edits. One step of undo puts the values
// from before back.

import { api } from "./api.js";
import { refreshGlyphs } from "./glyphs.js";
import { refreshConfig } from "./settings.js";
import { $, notice, showMessage } from "./helpers.js";
import { count, t } from "./i18n.js";

let undoBearings = null; // char -> {lsb_delta, rsb_delta} before the last suggestion
let undoSpace = null; // the word space before the last suggestion, when it changed it

function readNumber(id, fallback) {
  const v = Number($(id).value);
  return $(id).value.trim() !== "" && Number.isFinite(v) ? v : fallback;
}

async function suggest() {
  const button = $("suggest-spacing");
  const status = $("spacing-status");
  button.disabled = true;
  showMessage(status, t("Measuring the glyphs…"), "busy");
  try {
    const reply = await api.suggestSpacing({
      spacing: readNumber("spacing-factor", 1),
      depth: readNumber("spacing-depth", 0.2),
    });
    const changed = Array.isArray(reply.changed) ? reply.changed : [];
    undoBearings = {};
    for (const c of changed) undoBearings[c.char] = c.previous;
    const space = reply.space && typeof reply.space.space_width === "number" ? reply.space : null;
    undoSpace = space && space.previous !== space.space_width ? space.previous : null;
    $("undo-spacing").disabled = changed.length === 0 && undoSpace === null;
    const spaceNote = space ? " " + t("Word space {width}.", { width: space.space_width }) : "";
    showMessage(status, (changed.length ? t("Side bearings suggested for {glyphs}", { glyphs: count(changed.length, "glyph") }) : t("Every glyph already has the suggested bearings")) + spaceNote, "ok");
    await Promise.all([refreshGlyphs(), refreshConfig()]);
  } catch (err) {
    showMessage(status, err.message, "error");
  } finally {
    button.disabled = false;
  }
}

async function undoSuggestion() {
  if (!undoBearings) return;
  const status = $("spacing-status");
  $("undo-spacing").disabled = true;
  try {
    await api.glyphBearings(undoBearings);
    if (undoSpace !== null) await api.saveConfig({ space_width: undoSpace });
    undoBearings = null;
    undoSpace = null;
    showMessage(status, t("The bearings from before are back"), "ok");
    notice(t("Spacing suggestion undone"));
    await Promise.all([refreshGlyphs(), refreshConfig()]);
  } catch (err) {
    $("undo-spacing").disabled = false;
    showMessage(status, err.message, "error");
  }
}

export function bindSpacing() {
  $("suggest-spacing").addEventListener("click", suggest);
  $("undo-spacing").addEventListener("click", undoSuggestion);
}
