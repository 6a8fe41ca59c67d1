// The kerning panel: a pair picked by typing it, from the list or by a click
// between two letters of the sample text, shown in context (HAVAH, nonVon,
// ТАТ) as the font will set it; its value changed with the arrow keys (±1,
// Shift ±10) or typed; the kerned pairs listed, filtered and removed; and
// suggested kerning for the built-in pairs and those of the sample text.
//
// Values are font units added between the two glyphs (negative: closer).
// Changes are drawn at once and saved shortly after the last one.

import { api } from "./api.js";
import * as geo from "./geometry.js";
import { $, el, fmt, isEditable, notice, showMessage, svg } from "./helpers.js";
import { addShortcut } from "./keyboard.js";
import { markLiveUpdating } from "./sample.js";
import { refreshConfig } from "./settings.js";
import { metrics, on, state, viewOf } from "./store.js";
import { t as tr } from "./i18n.js";

const SAVE_DELAY_MS = 60;

let pair = ""; // the pair in the panel, two characters
const pending = new Map(); // pair -> value not yet saved (null: removal)
const timers = new Map();
let chain = Promise.resolve();

function isPair(p) {
  return typeof p === "string" && Array.from(p).length === 2 && !/\s/.test(p);
}

// The stored pairs with the changes still on their way.
function kerning() {
  const stored = state.config && typeof state.config.kerning === "object" && state.config.kerning ? state.config.kerning : {};
  const all = new Map(Object.entries(stored).filter(([, v]) => typeof v === "number"));
  for (const [p, v] of pending) {
    if (v === null || v === 0) all.delete(p);
    else all.set(p, v);
  }
  return all;
}

function suggestedValue(p) {
  const s = state.config && state.config.kerning_suggested;
  return s && typeof s === "object" && typeof s[p] === "number" ? s[p] : null;
}

// The drawn glyph that stands for `c`: its own, or its case partner's.
function drawn(c) {
  if (state.entries.has(c)) return c;
  const partner = geo.foldedPartner(c.codePointAt(0));
  const pc = partner !== null ? String.fromCodePoint(partner) : null;
  return pc && state.entries.has(pc) ? pc : null;
}

function valueOf(a, b, map) {
  if (map.has(a + b)) return map.get(a + b);
  const da = drawn(a);
  const db = drawn(b);
  return da && db && map.has(da + db) ? map.get(da + db) : 0;
}

function isLower(c) {
  return c.toLowerCase() === c && c.toUpperCase() !== c;
}

// The pair between letters of its kind: HAVAH, nonVon, ТАТ-like runs.
export function contextFor(p) {
  const [a, b] = Array.from(p);
  const cyr = geo.scriptOf(a.codePointAt(0)) === "cyrillic" || geo.scriptOf(b.codePointAt(0)) === "cyrillic";
  const H = cyr ? "Н" : "H";
  const n = cyr ? "н" : "n";
  const o = cyr ? "о" : "o";
  if (isLower(a) && isLower(b)) return `${n}${a}${b}${a}${n}`;
  if (!isLower(a) && isLower(b)) return `${n}${o}${n}${a}${b}${n}`;
  if (isLower(a) && !isLower(b)) return `${n}${a}${b}${H}`;
  return `${H}${a}${b}${a}${H}`;
}

function renderContext() {
  const node = $("kern-context");
  if (!isPair(pair)) {
    node.replaceChildren();
    node.setAttribute("aria-label", tr("No pair picked"));
    return;
  }
  const text = Array.from(contextFor(pair));
  const map = kerning();
  const [pa, pb] = Array.from(pair);
  const m = metrics();
  const H = Math.max(m.ascender - m.descender, 1);
  const group = svg("g");
  let x = 0;
  let missing = [];
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    const d = drawn(c);
    const v = d ? viewOf(d) : null;
    if (!v) {
      missing.push(c);
      continue;
    }
    const inPair = (c === pa && text[i + 1] === pb) || (c === pb && text[i - 1] === pa);
    group.append(svg("path", { class: "outline" + (inPair ? " kern-pair" : ""), d: v.d, transform: `translate(${fmt(x, 2)} 0)` }));
    x += Math.max(v.advance, 0);
    if (i + 1 < text.length) x += valueOf(c, text[i + 1], map);
  }
  const pad = H * 0.1;
  node.setAttribute("viewBox", `${fmt(-pad, 2)} ${fmt(-pad, 2)} ${fmt(Math.max(x, 1) + 2 * pad, 2)} ${fmt(H + 2 * pad, 2)}`);
  node.setAttribute("preserveAspectRatio", "xMidYMid meet");
  node.replaceChildren(group);
  node.setAttribute("aria-label", tr("{text}, {pair} kerned by {value} units", { text: text.join(""), pair, value: valueOf(pa, pb, map) }));
  node.dataset.width = fmt(x, 2);
  $("kern-missing").hidden = missing.length === 0;
  $("kern-missing").textContent = missing.length ? `Not drawn: ${[...new Set(missing)].join(" ")}` : "";
}

// The pair in context in the live font, once it has come.
function renderLive() {
  const node = $("kern-live-text");
  const font = state.sampleFont;
  node.textContent = isPair(pair) && font ? contextFor(pair) : "";
  node.style.fontFamily = font ? `"${font.family}"` : "";
  node.dataset.family = font ? font.family : "";
}

function renderPanel() {
  const input = $("kern-pair");
  if (document.activeElement !== input) input.value = pair;
  const value = isPair(pair) ? kerning().get(pair) || 0 : 0;
  const vinput = $("kern-value");
  if (document.activeElement !== vinput) vinput.value = isPair(pair) ? String(value) : "";
  vinput.disabled = !isPair(pair);
  $("kern-delete").disabled = !isPair(pair) || !kerning().has(pair);
  renderContext();
  renderLive();
  renderList();
}

function renderList() {
  const filter = $("kern-filter").value.trim();
  const map = kerning();
  const pairs = [...map.keys()].filter((p) => !filter || p.includes(filter)).sort();
  const items = pairs.map((p) => {
    const v = map.get(p);
    const byHand = suggestedValue(p) !== v;
    const item = el("li", { class: "kern-item" + (p === pair ? " current" : ""), "data-pair": p },
      el("button", { type: "button", class: "kern-pick-button", title: byHand ? tr("Set by hand") : tr("Suggested") },
        el("span", { class: "kern-chars" }, p), el("span", { class: "kern-num" + (byHand ? " by-hand" : "") }, String(v))),
      el("button", { type: "button", class: "kern-remove", title: tr("Remove {pair}", { pair: p }), "aria-label": tr("Remove {pair}", { pair: p }) }, "×"));
    return item;
  });
  $("kern-list").replaceChildren(...items);
  $("kern-count").textContent = map.size ? `${map.size}` : "";
}

export function pickPair(p) {
  if (!isPair(p)) return;
  pair = p;
  renderPanel();
}

function setValue(p, v) {
  v = Math.max(-10000, Math.min(10000, Math.round(v)));
  markLiveUpdating();
  pending.set(p, v === 0 ? null : v);
  renderPanel();
  clearTimeout(timers.get(p));
  timers.set(p, setTimeout(() => save(p), SAVE_DELAY_MS));
}

function save(p) {
  timers.delete(p);
  if (!pending.has(p)) return chain;
  const v = pending.get(p);
  chain = chain.then(async () => {
    const status = $("kerning-status");
    try {
      const reply = await api.kerningPair(p, v);
      if (pending.get(p) === v) pending.delete(p);
      if (reply && reply.kerning) state.config.kerning = reply.kerning;
      showMessage(status, "", "");
    } catch (err) {
      pending.delete(p);
      showMessage(status, err.message, "error");
    }
    renderPanel();
  });
  return chain;
}

function flushKerning() {
  for (const [p, timer] of [...timers]) {
    clearTimeout(timer);
    save(p);
  }
  return chain;
}

async function suggest() {
  const button = $("suggest-kerning");
  const status = $("kerning-status");
  button.disabled = true;
  showMessage(status, tr("Measuring the pairs…"), "busy");
  try {
    await flushKerning();
    const sample = $("sample-input") ? $("sample-input").value : "";
    const reply = await api.suggestKerning({ text: sample, overwrite: $("kern-overwrite").checked });
    const n = Object.keys(reply.suggested || {}).length;
    const kept = Array.isArray(reply.kept) ? reply.kept.length : 0;
    await refreshConfig();
    showMessage(status, tr("{n} pairs suggested", { n }) + (kept ? tr("; {kept} set by hand kept", { kept }) : ""), "ok");
    if (!isPair(pair) && n) pair = Object.keys(reply.suggested)[0];
    renderPanel();
  } catch (err) {
    showMessage(status, err.message, "error");
  } finally {
    button.disabled = false;
  }
}

// A click between two letters of the sample text picks that pair.
function pickFromSample(event) {
  const range = document.caretRangeFromPoint ? document.caretRangeFromPoint(event.clientX, event.clientY) : null;
  if (!range || range.startContainer.nodeType !== Node.TEXT_NODE) return;
  const t = range.startContainer.textContent;
  const before = Array.from(t.slice(0, range.startOffset));
  const after = Array.from(t.slice(range.startOffset));
  if (!before.length || !after.length) return;
  const p = before[before.length - 1] + after[0];
  if (!isPair(p)) return;
  pickPair(p);
  notice(tr("Pair {pair} in the kerning panel", { pair: p }));
}

function onKey(event) {
  if (!isPair(pair) || event.ctrlKey || event.metaKey || event.altKey) return false;
  if (document.activeElement !== $("kern-context")) return false;
  if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return false;
  event.preventDefault();
  const step = (event.shiftKey ? 10 : 1) * (event.key === "ArrowLeft" ? -1 : 1);
  setValue(pair, (kerning().get(pair) || 0) + step);
  return true;
}

export function bindKerning() {
  on("live-font", renderLive);
  $("kern-pair").addEventListener("input", () => {
    const v = $("kern-pair").value.trim();
    if (isPair(v)) {
      pair = v;
      renderPanel();
    }
  });
  $("kern-value").addEventListener("change", () => {
    const v = Number($("kern-value").value);
    if (isPair(pair) && Number.isFinite(v)) setValue(pair, v);
  });
  $("kern-value").addEventListener("keydown", (event) => {
    if (event.key === "Enter") $("kern-value").blur();
  });
  $("kern-delete").addEventListener("click", () => isPair(pair) && setValue(pair, 0));
  $("kern-filter").addEventListener("input", renderList);
  $("kern-list").addEventListener("click", (event) => {
    const item = event.target.closest(".kern-item");
    if (!item) return;
    if (event.target.closest(".kern-remove")) setValue(item.dataset.pair, 0);
    else {
      pickPair(item.dataset.pair);
      $("kern-context").focus();
    }
  });
  $("kern-context").addEventListener("click", () => $("kern-context").focus());
  $("suggest-kerning").addEventListener("click", suggest);
  $("sample-sizes").addEventListener("click", pickFromSample);
  addShortcut(onKey);
  on("config", renderPanel);
  on("glyphs", renderContext);
  on("transform", renderContext);
  on("flush", (waits) => waits.push(flushKerning()));
  window.addEventListener("beforeunload", flushKerning);
  if (!isEditable(document.activeElement)) renderPanel();
}
