// The panel of a composed letter (one the font builds from a drawn letter
// and drawn marks): its recipe, the letter as the live font draws it, and the
// move of its marks (the setting mark_offsets, font units), typed or nudged
// with the arrow keys (5 units, Shift 20). Changes are drawn from the live
// font once the service has rebuilt it, saved shortly after the last one, and
// join the page's undo history.

import { api } from "./api.js";
import { undo } from "./adjust.js";
import { composedSvg, select } from "./grid.js";
import { $, isEditable, notice, showMessage, text } from "./helpers.js";
import { addShortcut } from "./keyboard.js";
import { emit, markOffsetOf, metrics, on, pushHistory, state } from "./store.js";
import { t } from "./i18n.js";

const SAVE_DELAY_MS = 150;
const NUDGE = 5;
const NUDGE_SHIFT = 20;

const timers = new Map(); // char -> save timer
const gestureStart = new Map(); // char -> offset before the changes not yet saved
let chain = Promise.resolve();

const isComposed = (ch) => ch !== null && state.composed.has(ch) && !state.entries.has(ch);

// The range the service takes, from its settings schema.
function range() {
  const row = state.schema.get("mark_offsets");
  const num = (v, d) => (typeof v === "number" && Number.isFinite(v) ? v : d);
  return { min: num(row && row.min, -2000), max: num(row && row.max, 2000) };
}

function render() {
  const ch = state.selected;
  const body = $("composed-body");
  body.hidden = !isComposed(ch);
  $("undo-marks").disabled = !state.history.length;
  if (body.hidden) return;
  const entry = state.composed.get(ch);
  $("composed-char").textContent = ch;
  $("composed-code").textContent = entry.unicode;
  $("composed-recipe").textContent = entry.recipe;
  const preview = $("composed-preview");
  const box = preview.getBoundingClientRect();
  preview.replaceChildren(composedSvg(ch, metrics(), { width: box.width || 280, height: 200, pad: 0.1, extraClass: "adjust-preview" }));
  const offset = markOffsetOf(ch);
  for (const input of [$("mark-x"), $("mark-y")]) {
    if (document.activeElement === input) continue; // being typed in
    input.value = String(offset[input.dataset.axis]);
  }
  $("reset-marks").disabled = offset.x === 0 && offset.y === 0;
}

function setOffset(ch, offset, { immediate = false, record = true } = {}) {
  if (record && !gestureStart.has(ch)) gestureStart.set(ch, { ...markOffsetOf(ch) });
  if (!record) gestureStart.delete(ch);
  state.markLocal.set(ch, { x: offset.x, y: offset.y });
  for (const input of [$("mark-x"), $("mark-y")]) input.removeAttribute("aria-invalid");
  emit("marks", ch);
  if (ch === state.selected) render();
  showMessage($("composed-status"), t("Saving…"), "busy");
  clearTimeout(timers.get(ch));
  timers.set(ch, setTimeout(() => save(ch), immediate ? 0 : SAVE_DELAY_MS));
}

// The stored map with this page's changes: only the changed letters differ.
function offsetsToSend() {
  const stored = state.config && typeof state.config.mark_offsets === "object" && state.config.mark_offsets ? state.config.mark_offsets : {};
  const all = { ...stored };
  for (const [ch, o] of state.markLocal) {
    if (o.x === 0 && o.y === 0) delete all[ch];
    else all[ch] = { x: o.x, y: o.y };
  }
  return all;
}

function save(ch) {
  timers.delete(ch);
  const sent = state.markLocal.get(ch);
  if (!sent) return chain;
  const start = gestureStart.get(ch);
  gestureStart.delete(ch);
  chain = chain.then(async () => {
    const status = $("composed-status");
    try {
      const reply = await api.saveConfig({ mark_offsets: offsetsToSend() });
      const stored = (reply && reply.config && reply.config.mark_offsets) || {};
      state.config.mark_offsets = stored;
      for (const [c, entry] of state.composed) {
        const o = stored[c] || {};
        entry.mark_offset = { x: Math.round(Number(o.x) || 0), y: Math.round(Number(o.y) || 0) };
      }
      if (start && (start.x !== sent.x || start.y !== sent.y)) {
        const before = start;
        const after = { ...sent };
        pushHistory({
          label: t("marks of {char}", { char: ch }),
          apply(redo) {
            if (state.composed.has(ch)) select(ch, { scroll: true });
            setOffset(ch, redo ? after : before, { immediate: true, record: false });
          },
        });
      }
      const now = state.markLocal.get(ch);
      if (now && now.x === sent.x && now.y === sent.y) state.markLocal.delete(ch);
      if (ch === state.selected) showMessage(status, t("Saved {what}.", { what: ch }), "ok");
    } catch (err) {
      // The letter keeps its stored offset; the field keeps what was typed.
      const now = state.markLocal.get(ch);
      if (now && now.x === sent.x && now.y === sent.y) state.markLocal.delete(ch);
      const r = range();
      const out = (v) => !(v >= r.min && v <= r.max);
      const refused = err.data && err.data.errors && err.data.errors.mark_offsets;
      const message = out(sent.x) || out(sent.y) ? t("Out of range: the marks move from {min} to {max} units.", r) : refused ? text(refused) : err.message;
      if (ch === state.selected) {
        showMessage(status, message, "error");
        for (const input of [$("mark-x"), $("mark-y")]) if (out(sent[input.dataset.axis])) input.setAttribute("aria-invalid", "true");
      } else {
        notice(`${ch}: ${message}`);
      }
    }
    emit("marks", ch);
    if (ch === state.selected) {
      const invalid = [$("mark-x"), $("mark-y")].filter((i) => i.getAttribute("aria-invalid") === "true");
      render();
      for (const i of invalid) i.setAttribute("aria-invalid", "true");
    }
  });
  return chain;
}

export function flushMarks() {
  for (const [ch, timer] of [...timers]) {
    clearTimeout(timer);
    save(ch);
  }
  return chain;
}

function nudgeMarks(dx, dy) {
  const ch = state.selected;
  if (!isComposed(ch)) return;
  const o = markOffsetOf(ch);
  setOffset(ch, { x: o.x + dx, y: o.y + dy });
}

function onInput(event) {
  const input = event.target.closest("[data-axis]");
  const ch = state.selected;
  if (!input || !isComposed(ch)) return;
  const raw = input.value.trim();
  const value = raw === "" ? NaN : Number(raw);
  if (!Number.isFinite(value)) {
    input.setAttribute("aria-invalid", "true");
    showMessage($("composed-status"), t("Enter a number."), "error");
    return;
  }
  setOffset(ch, { ...markOffsetOf(ch), [input.dataset.axis]: Math.round(value) });
}

function onKey(event) {
  if (!isComposed(state.selected) || $("glyph-view").hidden) return false;
  if (event.ctrlKey || event.metaKey || event.altKey || !event.key.startsWith("Arrow")) return false;
  const target = event.target;
  if (isEditable(target) || (target.closest && target.closest(".sample-view"))) return false;
  const step = event.shiftKey ? NUDGE_SHIFT : NUDGE;
  const dx = event.key === "ArrowLeft" ? -step : event.key === "ArrowRight" ? step : 0;
  const dy = event.key === "ArrowUp" ? step : event.key === "ArrowDown" ? -step : 0;
  if (!dx && !dy) return false;
  event.preventDefault();
  nudgeMarks(dx, dy);
  return true;
}

export function bindComposed() {
  const form = $("composed-form");
  form.addEventListener("input", onInput);
  form.addEventListener("submit", (e) => e.preventDefault());
  $("reset-marks").addEventListener("click", () => {
    if (isComposed(state.selected)) setOffset(state.selected, { x: 0, y: 0 }, { immediate: true });
  });
  $("undo-marks").addEventListener("click", () => undo(false));
  addShortcut(onKey);
  on("select", ({ before, ch }) => {
    if (before !== ch) showMessage($("composed-status"), "");
    render();
  });
  on("glyphs", render);
  on("live-font", render);
  on("history", () => ($("undo-marks").disabled = !state.history.length));
  on("flush", (waits) => waits.push(flushMarks()));
  window.addEventListener("beforeunload", flushMarks);
}
