// The glyph grid: one card per glyph in list order, then one per letter the
// font composes from drawn ones (drawn by the live font itself), the filter,
// and the selection.

import * as geo from "./geometry.js";
import { $, el, fmt, svg } from "./helpers.js";
import { emit, markOffsetOf, metrics, on, outsideOf, state, viewOf } from "./store.js";
import { codedText, t } from "./i18n.js";

const cards = new Map(); // char -> card element

function filterState() {
  const q = $("filter-text").value.trim();
  const script = $("filter-script").value;
  return { q, script, composed: showComposed };
}

// Every card in grid order: the drawn glyphs, then the composed letters.
function gridOrder(filters) {
  const composed = filters.composed ? [...state.composed.keys()] : [];
  return [...state.order, ...composed];
}

const entryOf = (ch) => state.entries.get(ch) || state.composed.get(ch);

function matches(entry, { q, script }) {
  if (script !== "all" && geo.scriptOf(entry.unicode_val) !== script) return false;
  if (!q) return true;
  // "U+041", "u+0416" or "0x41": code points by their hexadecimal prefix.
  const code = /^(?:u\+|0x)([0-9a-f]{1,6})$/i.exec(q);
  if (code) {
    const hex = code[1].toUpperCase();
    return entry.unicode.slice(2).startsWith(hex) || entry.unicode_val === parseInt(hex, 16);
  }
  // Otherwise the glyphs of the characters typed, e.g. "Hamburgefonstiv".
  return q.includes(entry.char);
}

export function renderGrid() {
  const grid = $("glyph-grid");
  const view = $("glyph-view");
  const top = view.scrollTop;
  const filters = filterState();
  const kindOf = (ch) => (state.entries.has(ch) ? "drawn" : state.composed.has(ch) && filters.composed ? "composed" : null);
  for (const [ch, card] of cards) {
    if (kindOf(ch) !== card.dataset.kind) {
      card.remove();
      cards.delete(ch);
    }
  }
  let prev = null;
  let shown = 0;
  let composedShown = 0;
  const place = (node) => {
    const want = prev ? prev.nextSibling : grid.firstChild;
    if (want !== node) grid.insertBefore(node, want);
    prev = node;
  };
  // The composed letters start on a line of their own, under a heading that
  // also shows or hides them.
  const head = composedHead();
  let headPlaced = false;
  for (const ch of gridOrder(filters)) {
    let card = cards.get(ch);
    if (!card) {
      card = createCard(ch, kindOf(ch));
      cards.set(ch, card);
    }
    if (card.dataset.kind === "composed") updateComposedCard(card, ch);
    else updateCard(card, ch);
    const visible = matches(entryOf(ch), filters);
    card.hidden = !visible;
    if (visible && card.dataset.kind === "composed") composedShown++;
    else if (visible) shown++;
    if (card.dataset.kind === "composed" && !headPlaced) {
      place(head);
      headPlaced = true;
    }
    place(card);
  }
  if (!headPlaced && state.composed.size) place(head);
  head.hidden = !state.composed.size;
  view.scrollTop = top;

  const total = state.order.length;
  const composedTotal = state.composed.size;
  const part = (n, all) => (n === all ? String(all) : `${n}/${all}`);
  // With the composed letters hidden, their count is still what the font holds.
  const composedNow = filters.composed ? part(composedShown, composedTotal) : String(composedTotal);
  $("glyph-count").textContent = !total
    ? ""
    : composedTotal
      ? t("{drawn} drawn, {composed} composed", { drawn: part(shown, total), composed: composedNow })
      : part(shown, total);
  head.querySelector(".count").textContent = composedNow;
  shown += composedShown;
  const empty = $("grid-empty");
  if (state.glyphError) {
    empty.hidden = false;
    $("grid-empty-title").textContent = t("Could not read the glyphs");
    $("grid-empty-text").textContent = state.glyphError;
  } else if (!total && state.list) {
    empty.hidden = false;
    $("grid-empty-title").textContent = t("No glyphs yet");
    $("grid-empty-text").textContent =
      t("No glyph was found in the sheets. Choose a folder that holds en.svg / eng.svg and/or ru.svg / rus.svg.");
  } else if (total && !shown) {
    empty.hidden = false;
    $("grid-empty-title").textContent = t("No glyph matches the filter");
    $("grid-empty-text").textContent = t("Clear the filter (Esc) to see every glyph.");
  } else {
    empty.hidden = true;
  }
}

let showComposed = true;
let headNode = null;
function composedHead() {
  if (!headNode) {
    const box = el("input", { type: "checkbox", id: "show-composed", checked: true });
    box.addEventListener("change", () => {
      showComposed = box.checked;
      renderGrid();
    });
    headNode = el("div", { class: "grid-head", role: "presentation" },
      el("span", {}, t("Composed letters")), el("span", { class: "count" }),
      el("small", {}, t("built by the font from a drawn letter and drawn marks")),
      el("label", { class: "check", title: t("Show the letters the font builds from a drawn letter and drawn marks") }, box, t("Show")));
  }
  return headNode;
}

function createCard(ch, kind) {
  const card = el("div", {
    class: kind === "composed" ? "card composed" : "card",
    role: "option",
    tabindex: "-1",
    "aria-selected": "false",
    "data-char": ch,
    "data-kind": kind,
  });
  card.addEventListener("click", () => select(ch, { focus: true }));
  return card;
}

// The guide lines of an in-font view: y runs down from the ascender (0) to
// the descender (ascender − descender); the baseline lies at the ascender.
function guideLines(m, x1, x2) {
  const A = m.ascender;
  const lines = [
    ["asc", 0],
    ["cap", A - m.cap_height],
    ["xheight", A - m.x_height],
    ["baseline", A],
    ["desc", A - m.descender],
  ];
  return lines.map(([cls, y]) => svg("line", { class: `guide ${cls}`, x1, x2, y1: y, y2: y }));
}

export function fontSvg(view, m, { width, height, pad, extraClass } = {}) {
  const H = Math.max(m.ascender - m.descender, 1);
  const padY = H * pad;
  const vbH = H + 2 * padY;
  const vbW = vbH * (width / height);
  const adv = view.advance > 0 ? view.advance : 0;
  const x0 = adv / 2 - vbW / 2;
  const root = svg("svg", {
    viewBox: `${fmt(x0, 3)} ${fmt(-padY, 3)} ${fmt(vbW, 3)} ${fmt(vbH, 3)}`,
    preserveAspectRatio: "xMidYMid meet",
    class: extraClass,
    "aria-hidden": "true",
  });
  root.append(
    svg("rect", { class: "advance", x: 0, y: 0, width: adv, height: H }),
    ...guideLines(m, x0 - vbW * 4, x0 + vbW * 5),
    svg("line", { class: "advance-edge", x1: 0, x2: 0, y1: -padY, y2: H + padY }),
    svg("line", { class: "advance-edge", x1: adv, x2: adv, y1: -padY, y2: H + padY }),
  );
  return { root, x0, vbW, vbH, padY, H };
}

function updateCard(card, ch) {
  const view = viewOf(ch);
  const m = metrics();
  const outside = outsideOf(view);
  const adjusted = !geo.isNeutral(view.t);
  const codes = Array.isArray(view.entry.warning_codes) ? view.entry.warning_codes : [];
  const warnings = (view.entry.warnings || []).map((w, i) => codedText(w, codes[i]?.code, codes[i]?.params));
  const sig = JSON.stringify([view.d, view.thumb, view.advance, view.font_width, view.font_height, m, view.entry.row, adjusted, outside, view.pending, warnings]);
  card.setAttribute("aria-selected", String(state.selected === ch));
  card.tabIndex = state.selected === ch ? 0 : -1;
  if (card._sig === sig) return;
  card._sig = sig;

  const { root } = fontSvg(view, m, { width: 112, height: 96, pad: 0.07 });
  root.append(svg("path", { class: "outline", d: view.d }));
  const fontView = el("div", { class: "font-view" }, root);

  const thumb = svg("svg", { class: "thumb", viewBox: "0 0 100 100", "aria-hidden": "true" },
    svg("path", { class: "thumb-outline", d: view.thumb }));

  const marks = el("div", { class: "marks" });
  if (adjusted) marks.append(el("span", { class: "mark adjusted", title: t("Adjusted") }, t("adj")));
  if (warnings.length) {
    // What the sheet draws for this glyph that the font does not show faithfully.
    marks.append(el("span", {
      class: "mark warning",
      title: t("Not drawn faithfully:") + "\n" + warnings.join("\n"),
      "aria-label": t("Sheet warnings: {n}", { n: warnings.length }),
    }, warnings.length === 1 ? "⚠" : `⚠${warnings.length}`));
  }
  if (outside.above || outside.below) {
    const what = outside.above && outside.below ? t("Reaches above the ascender and below the descender") : outside.above ? t("Reaches above the ascender") : t("Reaches below the descender");
    marks.append(el("span", { class: "mark outside", title: what }, (outside.above ? "↑" : "") + (outside.below ? "↓" : "")));
  }

  const info = el("div", { class: "info" },
    thumb,
    el("div", { class: "label" },
      el("span", { class: "char" }, ch),
      el("span", { class: "code" }, view.entry.unicode)),
    el("div", { class: "measures", title: t("Width × height and advance, in font units") },
      t("{w}×{h} · adv {advance}", { w: view.font_width, h: view.font_height, advance: fmt(view.advance) })));
  const rowLabel = el("span", { class: "row-no", "data-row": view.entry.row, title: t("Row on the sheet") }, t("row {row}", { row: view.entry.row }));

  card.classList.toggle("pending", view.pending);
  card.setAttribute("aria-label", `${ch} ${view.entry.unicode}`);
  card.replaceChildren(fontView, rowLabel, marks, info);
}

// A composed letter as the live font draws it, the font's units as the
// drawing's units: the same scale and guides as a drawn glyph's card, the
// letter centred at x = 0.
export function composedSvg(ch, m, size) {
  const upm = Number(state.list && state.list.metrics && state.list.metrics.upm) || 1000;
  const { root } = fontSvg({ advance: 0 }, m, size);
  const font = state.sampleFont;
  const letter = svg("text", { class: "live-letter", x: 0, y: m.ascender, "font-size": upm, "text-anchor": "middle" }, ch);
  if (font) letter.style.fontFamily = `"${font.family}"`;
  else letter.classList.add("waiting");
  root.append(letter);
  return root;
}

function updateComposedCard(card, ch) {
  const entry = state.composed.get(ch);
  const m = metrics();
  const offset = markOffsetOf(ch);
  const moved = offset.x !== 0 || offset.y !== 0;
  const family = state.sampleFont ? state.sampleFont.family : "";
  const sig = JSON.stringify([entry.recipe, m, family, offset, state.markLocal.has(ch), state.list && state.list.metrics && state.list.metrics.upm]);
  card.setAttribute("aria-selected", String(state.selected === ch));
  card.tabIndex = state.selected === ch ? 0 : -1;
  if (card._sig === sig) return;
  card._sig = sig;

  const fontView = el("div", { class: "font-view" }, composedSvg(ch, m, { width: 112, height: 96, pad: 0.07 }));
  const marks = el("div", { class: "marks" });
  if (moved) marks.append(el("span", { class: "mark adjusted", title: t("Marks moved by {x}, {y} units", offset) }, t("adj")));
  const info = el("div", { class: "info" },
    el("span", { class: "thumb composed-char", "aria-hidden": "true" }, ch),
    el("div", { class: "label" },
      el("span", { class: "char" }, ch),
      el("span", { class: "code" }, entry.unicode)),
    el("div", { class: "measures caption", title: t("Composed by the font: {recipe}", { recipe: entry.recipe }) },
      el("span", { class: "mark composed-tag" }, t("composed")),
      el("span", { class: "recipe" }, entry.recipe)));
  card.classList.toggle("pending", state.markLocal.has(ch));
  card.setAttribute("aria-label", `${ch} ${entry.unicode}, ${t("composed")}: ${entry.recipe}`);
  card.replaceChildren(fontView, marks, info);
}

function visibleOrder() {
  const filters = filterState();
  return gridOrder(filters).filter((ch) => matches(entryOf(ch), filters));
}

export function select(ch, { focus = false, scroll = false } = {}) {
  const before = state.selected;
  state.selected = ch;
  for (const c of [before, ch]) {
    const card = cards.get(c);
    if (card) {
      card.setAttribute("aria-selected", String(state.selected === c));
      card.tabIndex = state.selected === c ? 0 : -1;
    }
  }
  const card = cards.get(ch);
  if (card && scroll) card.scrollIntoView({ block: "nearest" });
  if (card && focus) card.focus({ preventScroll: !scroll });
  emit("select", { before, ch });
}

export function step(direction) {
  const order = visibleOrder();
  if (!order.length) return;
  let i = order.indexOf(state.selected);
  if (i < 0) i = direction > 0 ? -1 : order.length;
  const next = order[Math.min(order.length - 1, Math.max(0, i + direction))];
  select(next, { focus: true, scroll: true });
}

on("glyphs", renderGrid);
on("glyph-error", renderGrid);
on("transform", (ch) => {
  const card = cards.get(ch);
  if (card) updateCard(card, ch);
});
on("marks", (ch) => {
  const card = cards.get(ch);
  if (card && card.dataset.kind === "composed") updateComposedCard(card, ch);
});
on("live-font", () => {
  for (const [ch, card] of cards) if (card.dataset.kind === "composed") updateComposedCard(card, ch);
});

export function bindGrid() {
  $("filter-text").addEventListener("input", renderGrid);
  $("filter-script").addEventListener("change", renderGrid);
}
