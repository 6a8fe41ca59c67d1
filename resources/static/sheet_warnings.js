// The sheet summary: how many glyphs the sheets draw in ways the font cannot
// show faithfully (clip paths, text, images, gradients, transforms that
// cannot be inverted...), each warning with its glyph, which selects it.

import { select } from "./grid.js";
import { $, el } from "./helpers.js";
import { on, state } from "./store.js";
import { codedText, count, t } from "./i18n.js";

export function renderSheetWarnings() {
  const box = $("sheet-warnings");
  const list = $("sheet-warnings-list");
  const items = [];
  let glyphs = 0;
  for (const ch of state.order) {
    const entry = state.entries.get(ch);
    const warnings = entry?.warnings || [];
    if (!warnings.length) continue;
    const codes = Array.isArray(entry.warning_codes) ? entry.warning_codes : [];
    glyphs++;
    warnings.forEach((text, i) => {
      const pick = el("button", { type: "button", class: "link", title: t("Select this glyph") }, ch);
      pick.addEventListener("click", () => select(ch, { focus: true, scroll: true }));
      items.push(el("li", {}, pick, ` ${codedText(text, codes[i]?.code, codes[i]?.params)}`));
    });
  }
  // Warnings of glyphs left out of the list (over a limit, say) and of the
  // sheets as a whole: nothing to select.
  const unattached = state.list && Array.isArray(state.list.sheet_warnings) ? state.list.sheet_warnings : [];
  const leftOut = new Set();
  for (const w of unattached) {
    if (w.char) leftOut.add(`${w.sheet}:${w.char}`);
    items.push(el("li", {}, `${w.sheet}${w.char ? ` ${w.char}` : ""}: ${codedText(w.text, w.code, w.params)}`));
  }
  // Glyphs whose stored adjustment cannot be read, shown unadjusted.
  const listWarnings = state.list && Array.isArray(state.list.warnings) ? state.list.warnings : [];
  const listDetails = state.list && Array.isArray(state.list.warning_details) ? state.list.warning_details : [];
  listWarnings.forEach((english, i) => {
    const detail = listDetails[i];
    if (!detail || detail.code !== "glyph_shown_unadjusted" || typeof detail.params?.glyph !== "string") return;
    const ch = detail.params.glyph;
    const pick = el("button", { type: "button", class: "link", title: t("Select this glyph") }, ch);
    pick.addEventListener("click", () => select(ch, { focus: true, scroll: true }));
    items.push(el("li", {}, pick, ` ${codedText(String(english), detail.code, detail.params)}`));
  });
  box.hidden = items.length === 0;
  const parts = [];
  if (glyphs) parts.push(t("{glyphs} not drawn faithfully", { glyphs: count(glyphs, "glyph") }));
  if (leftOut.size) parts.push(t("{count} left out", { count: leftOut.size }));
  $("sheet-warnings-summary").textContent = items.length
    ? `${parts.length ? parts.join(", ") : t("Sheet warnings")} (${count(items.length, "warning")})`
    : "";
  list.replaceChildren(...items);
}

export function bindSheetWarnings() {
  on("glyphs", renderSheetWarnings);
}
