// The sheet summary: how many glyphs the sheets draw in ways the font cannot
// show faithfully (clip paths, text, images, gradients, transforms that
// cannot be inverted...), each warning with its glyph, which selects it.

import { select } from "./grid.js";
import { $, el } from "./helpers.js";
import { on, state } from "./store.js";
import { count, t } from "./i18n.js";

export function renderSheetWarnings() {
  const box = $("sheet-warnings");
  const list = $("sheet-warnings-list");
  const items = [];
  let glyphs = 0;
  for (const ch of state.order) {
    const warnings = state.entries.get(ch)?.warnings || [];
    if (!warnings.length) continue;
    glyphs++;
    for (const text of warnings) {
      const pick = el("button", { type: "button", class: "link", title: t("Select this glyph") }, ch);
      pick.addEventListener("click", () => select(ch, { focus: true, scroll: true }));
      items.push(el("li", {}, pick, ` ${text}`));
    }
  }
  box.hidden = glyphs === 0;
  $("sheet-warnings-summary").textContent = glyphs
    ? t("{glyphs} not drawn faithfully ({warnings})", { glyphs: count(glyphs, "glyph"), warnings: count(items.length, "warning") })
    : "";
  list.replaceChildren(...items);
}

export function bindSheetWarnings() {
  on("glyphs", renderSheetWarnings);
}
