// Adjustment of the selected glyph: the panel with its preview and spacing
// test, the number fields, nudges from the keyboard, undo / redo, and the
// saves to the service (shortly after the last change, one at a time).

import { api } from "./api.js";
import * as geo from "./geometry.js";
import { refreshGlyphs } from "./glyphs.js";
import { fontSvg, select } from "./grid.js";
import { $, clean, debounce, fmt, notice, showMessage, svg, text } from "./helpers.js";
import { currentTransform, emit, metrics, on, outsideOf, pushHistory, state, viewOf } from "./store.js";
import { t as tr } from "./i18n.js";

const TRANSFORM_DELAY_MS = 300;

const adjustInputs = () => [...document.querySelectorAll("#adjust-form [data-t]")];

function renderAdjust() {
  const ch = state.selected;
  const view = ch !== null ? viewOf(ch) : null;
  // A composed letter has its own panel (composed.js).
  $("adjust-empty").hidden = !!view || (ch !== null && state.composed.has(ch));
  $("adjust-body").hidden = !view;
  $("undo-button").disabled = !state.history.length;
  if (!view) return;
  const m = metrics();
  $("adjust-char").textContent = ch;
  $("adjust-code").textContent = view.entry.unicode;
  $("adjust-row").textContent = text(view.entry.row);
  $("adjust-measures").textContent = tr("w {w} · h {h} · advance {advance}", { w: view.font_width, h: view.font_height, advance: fmt(view.advance) });
  const outside = outsideOf(view);
  const flag = $("adjust-flag");
  flag.hidden = !(outside.above || outside.below);
  flag.textContent = outside.above && outside.below ? tr("↑↓ outside") : outside.above ? tr("↑ above ascender") : tr("↓ below descender");

  // The large preview, with the saved drawing as a ghost while an edit is on its way.
  const previewNode = $("adjust-preview");
  const box = previewNode.getBoundingClientRect();
  const width = box.width || 280;
  const height = box.height || 200;
  const { root, x0, vbW, vbH, padY } = fontSvg(view, m, { width, height, pad: 0.1 });
  if (view.pending) root.append(svg("path", { class: "outline ghost", d: view.entry.font_preview_d }));
  root.append(svg("path", { class: "outline", d: view.d }));
  const unit = vbH / height; // font units per pixel
  const labelX = x0 + vbW - 6 * unit;
  const A = m.ascender;
  for (const [label, y] of [
    [tr("asc"), 0],
    [tr("cap"), A - m.cap_height],
    [tr("x"), A - m.x_height],
    [tr("base"), A],
    [tr("desc"), A - m.descender],
  ]) {
    root.append(svg("text", { class: "guide-label", x: fmt(labelX, 2), y: fmt(y - 3 * unit, 2), "text-anchor": "end", "font-size": fmt(10 * unit, 2) }, label));
  }
  root.setAttribute("aria-hidden", "false");
  previewNode.replaceChildren(...root.childNodes);
  for (const a of ["viewBox", "preserveAspectRatio"]) previewNode.setAttribute(a, root.getAttribute(a));
  void padY;

  renderSpacing(ch);
  fillAdjustFields(view.t);
}

function fillAdjustFields(t) {
  for (const input of adjustInputs()) {
    if (document.activeElement === input) continue;
    const key = input.dataset.t;
    input.value = fmt(t[key], 4);
    input.removeAttribute("aria-invalid");
  }
}

// A spacing test: the selected glyph between two control glyphs of its kind,
// each drawn as the font will draw it (folded case where only one is drawn).
function renderSpacing(ch) {
  const node = $("spacing-strip");
  const cp = ch.codePointAt(0);
  const lower = (cp >= 0x61 && cp <= 0x7a) || (cp >= 0x430 && cp <= 0x44f) || cp === 0x451;
  const cyr = geo.scriptOf(cp) === "cyrillic";
  const [a, b] = cyr ? (lower ? ["н", "о"] : ["Н", "О"]) : lower ? ["n", "o"] : ["H", "O"];
  const pick = (c) => {
    if (state.entries.has(c)) return c;
    const partner = geo.foldedPartner(c.codePointAt(0));
    const pc = partner !== null ? String.fromCodePoint(partner) : null;
    return pc && state.entries.has(pc) ? pc : null;
  };
  const A1 = pick(a);
  const B1 = pick(b);
  const seq = [A1, A1, ch, A1, B1, ch, B1, B1].filter((c) => c !== null);
  const m = metrics();
  const H = Math.max(m.ascender - m.descender, 1);
  const group = svg("g");
  let x = 0;
  for (const c of seq) {
    const v = viewOf(c);
    if (!v) continue;
    group.append(svg("path", { class: "outline", d: v.d, transform: `translate(${fmt(x, 2)} 0)` }));
    x += Math.max(v.advance, 0);
  }
  const pad = H * 0.12;
  node.setAttribute("viewBox", `${fmt(-pad, 2)} ${fmt(-pad, 2)} ${fmt(Math.max(x, 1) + 2 * pad, 2)} ${fmt(H + 2 * pad, 2)}`);
  node.setAttribute("preserveAspectRatio", "xMidYMid meet");
  node.replaceChildren(svg("line", { class: "guide baseline", x1: -pad * 10, x2: x + pad * 10, y1: m.ascender, y2: m.ascender }), group);
  node.setAttribute("aria-label", tr("Spacing test: {text}", { text: seq.join("") }));
}

// A change of the selected glyph's adjustment from here: drawn at once,
// saved shortly after the last change.
function setLocal(ch, t, { immediate = false, record = true } = {}) {
  const seq = (state.editSeq.get(ch) || 0) + 1;
  state.editSeq.set(ch, seq);
  if (record && !state.gestureStart.has(ch)) state.gestureStart.set(ch, currentTransform(ch));
  if (!record) state.gestureStart.delete(ch);
  state.local.set(ch, { t: { ...t }, seq, error: null });
  emit("transform", ch);
  if (ch === state.selected) renderAdjust();
  showMessage($("adjust-status"), tr("Saving…"), "busy");
  scheduleSave(ch, immediate ? 0 : TRANSFORM_DELAY_MS);
}

const saveTimers = new Map();
let transformChain = Promise.resolve();

function scheduleSave(ch, delay) {
  clearTimeout(saveTimers.get(ch));
  saveTimers.set(ch, setTimeout(() => {
    saveTimers.delete(ch);
    queueSave(ch);
  }, delay));
}

export function flushSaves() {
  for (const [ch, timer] of [...saveTimers]) {
    clearTimeout(timer);
    saveTimers.delete(ch);
    queueSave(ch);
  }
  return transformChain;
}

function queueSave(ch) {
  const loc = state.local.get(ch);
  if (!loc) return transformChain;
  const start = state.gestureStart.get(ch);
  state.gestureStart.delete(ch);
  if (start && !geo.sameTransform(start, loc.t, 1e-9)) {
    pushHistory({ ch, before: start, after: { ...loc.t } });
  }
  const seq = loc.seq;
  const t = { ...loc.t };
  transformChain = transformChain.then(async () => {
    try {
      await api.glyphTransform(ch, t);
      state.savedSeq.set(ch, seq);
      const now = state.local.get(ch);
      if (now && now.seq === seq) now.error = null;
      if (ch === state.selected && (!now || now.seq === seq)) showMessage($("adjust-status"), tr("Saved {what}.", { what: ch }), "ok");
      refreshGlyphs();
    } catch (err) {
      const now = state.local.get(ch);
      if (now && now.seq === seq) now.error = err.message;
      if (ch === state.selected) {
        showMessage($("adjust-status"), err.message, "error");
        if (err.data && err.data.code === "scale_not_positive") $("t-scale").setAttribute("aria-invalid", "true");
      } else {
        notice(`${ch}: ${err.message}`);
      }
    }
    $("undo-button").disabled = !state.history.length;
  });
  return transformChain;
}

function onAdjustInput(event) {
  const input = event.target.closest("[data-t]");
  if (!input || state.selected === null) return;
  const raw = input.value.trim();
  const value = raw === "" ? NaN : Number(raw);
  if (!Number.isFinite(value)) {
    input.setAttribute("aria-invalid", "true");
    showMessage($("adjust-status"), tr("Enter a number."), "error");
    return;
  }
  input.removeAttribute("aria-invalid");
  const t = { ...currentTransform(state.selected), [input.dataset.t]: value };
  setLocal(state.selected, t);
}

export function nudge(dx, dy) {
  const ch = state.selected;
  if (ch === null || !state.entries.has(ch)) return;
  const t = currentTransform(ch);
  setLocal(ch, { ...t, x_shift: clean(t.x_shift + dx), y_shift: clean(t.y_shift + dy) });
}

export function scaleBy(delta) {
  const ch = state.selected;
  if (ch === null || !state.entries.has(ch)) return;
  const t = currentTransform(ch);
  const next = clean(t.scale + delta);
  if (!(next > 0)) return;
  setLocal(ch, { ...t, scale: next });
}

function resetGlyph() {
  if (state.selected === null) return;
  setLocal(state.selected, { ...geo.NEUTRAL }, { immediate: true });
}

export function undo(redo = false) {
  flushSaves();
  const from = redo ? state.future : state.history;
  const to = redo ? state.history : state.future;
  const item = from.pop();
  if (!item) return;
  to.push(item);
  $("undo-button").disabled = !state.history.length;
  if (item.apply) {
    item.apply(redo);
    notice(redo ? tr("Redone: {what}", { what: item.label }) : tr("Undone: {what}", { what: item.label }));
    return;
  }
  if (state.entries.has(item.ch)) select(item.ch, { scroll: true });
  setLocal(item.ch, redo ? item.after : item.before, { immediate: true, record: false });
  notice(redo ? tr("Redone: {what}", { what: item.ch }) : tr("Undone: {what}", { what: item.ch }));
}

function confirmDialog() {
  const dialog = $("confirm-dialog");
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue === "ok"), { once: true });
    dialog.returnValue = "";
    dialog.showModal();
    $("confirm-cancel").focus();
  });
}

async function resetAll() {
  if (!(await confirmDialog())) return;
  await flushSaves();
  try {
    await api.resetGlyphTransforms();
    for (const timer of saveTimers.values()) clearTimeout(timer);
    saveTimers.clear();
    state.local.clear();
    state.gestureStart.clear();
    state.history = [];
    state.future = [];
    showMessage($("adjust-status"), tr("All adjustments removed."), "ok");
    notice(tr("All glyph adjustments removed"));
    await refreshGlyphs();
  } catch (err) {
    showMessage($("adjust-status"), tr("Could not reset: {error}", { error: err.message }), "error");
  }
}

on("glyphs", renderAdjust);
on("history", () => ($("undo-button").disabled = !state.history.length));
on("select", ({ before, ch }) => {
  if (before !== ch) showMessage($("adjust-status"), "");
  renderAdjust();
});

export function bindAdjust() {
  const adjust = $("adjust-form");
  adjust.addEventListener("input", onAdjustInput);
  adjust.addEventListener("submit", (e) => e.preventDefault());
  adjust.addEventListener("change", () => fillAdjustFields(currentTransform(state.selected)));
  $("reset-glyph").addEventListener("click", resetGlyph);
  $("reset-all").addEventListener("click", resetAll);
  $("undo-button").addEventListener("click", () => undo(false));
  window.addEventListener("resize", debounce(() => renderAdjust(), 100));
}
