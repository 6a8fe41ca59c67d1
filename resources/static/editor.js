// The editor page: sheet folder, settings, glyph grid, adjustment of one
// glyph, coverage, generation, sample text and live refresh.
//
// Every value that comes from the service or the user reaches the page as
// text (textContent, setAttribute); no markup is ever built from data.

import { api, downloadUrl } from "./api.js";
import * as geo from "./geometry.js";

const SVG_NS = "http://www.w3.org/2000/svg";
const FORMATS = ["otf", "ttf", "woff2"];
const SETTINGS_DELAY_MS = 450;
const TRANSFORM_DELAY_MS = 300;
const SAMPLE_SIZES = [56, 36, 24, 16, 12];
const SAMPLE_PRESETS = {
  pangrams:
    "The quick brown fox jumps over the lazy dog.\n" +
    "Съешь же ещё этих мягких французских булок, да выпей чаю.",
  alphabet:
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz\n" +
    "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ абвгдеёжзийклмнопрстуфхцчшщъыьэюя\n" +
    "0123456789",
  spacing: "HHOHOOHOO nnonoonoo\nННОНООНОО ннонооноо\nHamburgefonstiv Гамбургефонстив",
};

// ---------------------------------------------------------------- helpers

const $ = (id) => document.getElementById(id);

function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  setAttrs(node, attrs);
  for (const c of children) if (c !== null && c !== undefined) node.append(c);
  return node;
}

function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(SVG_NS, tag);
  setAttrs(node, attrs);
  for (const c of children) if (c !== null && c !== undefined) node.append(c);
  return node;
}

function setAttrs(node, attrs) {
  for (const [k, v] of Object.entries(attrs)) {
    if (v === null || v === undefined || v === false) continue;
    node.setAttribute(k, v === true ? "" : String(v));
  }
}

function text(v) {
  return v === null || v === undefined ? "" : String(v);
}

// A number as a person reads it: at most `digits` decimals, no trailing zeros.
function fmt(v, digits = 2) {
  if (typeof v !== "number" || !Number.isFinite(v)) return text(v);
  const f = 10 ** digits;
  const r = Math.round(v * f) / f;
  return String(Object.is(r, -0) ? 0 : r);
}

function clean(v) {
  return Math.round(v * 1e4) / 1e4;
}

// A path shown in a box that cuts it at the start (direction: rtl): the marks
// keep its slashes where they belong.
function ltr(s) {
  return s ? `\u200E${s}\u200E` : s;
}

function codeOf(ch) {
  return "U+" + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
}

function baseName(path) {
  const s = text(path).replace(/[\\/]+$/, "");
  const i = Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\"));
  return i >= 0 ? s.slice(i + 1) : s;
}

function dirName(path) {
  const s = text(path);
  const i = Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\"));
  return i > 0 ? s.slice(0, i) : "";
}

function showMessage(node, message, kind = "") {
  node.textContent = message;
  node.className = "message" + (kind ? " " + kind : "");
}

function debounce(fn, ms) {
  let timer = null;
  const wrapped = (...args) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      fn(...args);
    }, ms);
  };
  wrapped.flush = (...args) => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    fn(...args);
  };
  return wrapped;
}

let noticeTimer = null;
function notice(message) {
  const node = $("notice");
  node.textContent = message;
  node.classList.add("show");
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => node.classList.remove("show"), 4000);
}

function isEditable(node) {
  if (!node || node === document.body) return false;
  const tag = node.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || node.isContentEditable;
}

// ---------------------------------------------------------------- state

const state = {
  config: {},
  list: null, // the last glyph list reply
  entries: new Map(), // char -> glyph entry
  order: [], // chars in list order
  selected: null,
  // Adjustments made here that the last glyph list does not show yet:
  // char -> {t, seq, error}. The card and the panel draw these at once.
  local: new Map(),
  editSeq: new Map(), // char -> number of the latest local change
  savedSeq: new Map(), // char -> number of the latest change the service took
  gestureStart: new Map(), // char -> adjustment before the edits not yet saved
  history: [],
  future: [],
  generation: null, // {files, errors, scale, stem}
  generatedCodePoints: null,
  sampleFont: null, // {family, face}
  sampleCount: 0,
  sampleSeen: false,
  glyphError: null,
};

const cards = new Map(); // char -> card element

function metrics() {
  const m = (state.list && state.list.metrics) || {};
  const c = state.config;
  const num = (v, d) => (typeof v === "number" && Number.isFinite(v) ? v : d);
  return {
    ascender: num(m.ascender, num(c.ascender, 780)),
    descender: num(m.descender, num(c.descender, -220)),
    left_bearing: num(m.left_bearing, 40),
    right_bearing: num(m.right_bearing, 40),
    tracking: num(m.tracking, 0),
    cap_height: num(c.cap_height, 700),
    x_height: num(c.x_height, 500),
  };
}

function currentTransform(ch) {
  const loc = state.local.get(ch);
  if (loc) return loc.t;
  const entry = state.entries.get(ch);
  return entry ? geo.transformOf(entry) : { ...geo.NEUTRAL };
}

// What a card or the panel shows for a glyph: the service's entry, or the
// entry redrawn for an adjustment still on its way.
function viewOf(ch) {
  const entry = state.entries.get(ch);
  if (!entry) return null;
  const loc = state.local.get(ch);
  if (!loc || !state.list || !(loc.t.scale > 0)) {
    return {
      entry,
      t: loc ? loc.t : geo.transformOf(entry),
      d: entry.font_preview_d,
      thumb: entry.preview_d,
      font_width: entry.font_width,
      font_height: entry.font_height,
      advance: entry.advance,
      pending: !!loc,
    };
  }
  const m = geo.measuresFor(entry, loc.t, state.list);
  return {
    entry,
    t: loc.t,
    d: geo.fontPreviewFor(entry, loc.t, state.list),
    thumb: geo.thumbnailFor(entry, loc.t),
    font_width: m.font_width,
    font_height: m.font_height,
    advance: m.advance,
    pending: true,
  };
}

function outsideOf(view) {
  if (!state.list) return { above: false, below: false };
  const m = metrics();
  return geo.outsideMetrics(view.entry, view.t, state.list.scale, m.ascender, m.descender);
}

// ---------------------------------------------------------------- settings

const settingsInputs = () => [...document.querySelectorAll("#settings-form [data-key]")];
const dirtySettings = new Set();

function fileStem(cfg) {
  const family = "family_name" in cfg ? text(cfg.family_name) : "Vantor";
  const style = "style_name" in cfg ? text(cfg.style_name) : "Regular";
  return `${family}-${style}`.replaceAll(" ", "");
}

function applyConfig(cfg, { force = false } = {}) {
  state.config = cfg || {};
  for (const input of settingsInputs()) {
    const key = input.dataset.key;
    if (!(key in state.config)) continue;
    if (!force && (dirtySettings.has(key) || document.activeElement === input)) continue;
    input.value = text(state.config[key]);
    input.removeAttribute("aria-invalid");
  }
  if (cfg.app_title) {
    $("app-title").textContent = cfg.app_title;
    document.title = cfg.app_title;
  }
  if (cfg.app_version) $("app-version").textContent = cfg.app_version;
  $("file-stem").textContent = fileStem(state.config);
  showSheetPaths();
  updateDownloads();
}

function showSheetPaths() {
  const cfg = state.config;
  const folder = $("header-folder");
  let dir = typeof cfg.svg_dir === "string" ? cfg.svg_dir : "";
  if (!dir && typeof cfg.svg_en === "string" && cfg.svg_en.startsWith("/")) dir = dirName(cfg.svg_en);
  if (dir) {
    folder.textContent = ltr(dir);
    folder.title = dir;
    folder.classList.remove("placeholder");
  } else {
    folder.textContent = folder.dataset.empty;
    folder.title = "";
    folder.classList.add("placeholder");
  }
  const input = $("folder-input");
  if (document.activeElement !== input && typeof cfg.svg_dir === "string" && cfg.svg_dir)
    input.value = cfg.svg_dir;
  for (const [id, key] of [["sheet-en", "svg_en"], ["sheet-ru", "svg_ru"]]) {
    const node = $(id);
    node.textContent = ltr(text(cfg[key])) || "–";
    node.title = text(cfg[key]);
  }
}

function readSetting(input) {
  const raw = input.value;
  if (!input.hasAttribute("data-int")) return { ok: true, value: raw };
  if (!/^\s*[+-]?\d+\s*$/.test(raw)) return { ok: false };
  return { ok: true, value: parseInt(raw, 10) };
}

const saveSettingsSoon = debounce(saveSettings, SETTINGS_DELAY_MS);

function onSettingInput(event) {
  const input = event.target.closest("[data-key]");
  if (!input) return;
  const key = input.dataset.key;
  dirtySettings.add(key);
  if (key === "family_name" || key === "style_name") {
    $("file-stem").textContent = fileStem({ ...state.config, [key]: input.value });
  }
  const read = readSetting(input);
  if (!read.ok) {
    input.setAttribute("aria-invalid", "true");
    const label = input.closest(".field").querySelector("span").textContent;
    showMessage($("settings-status"), `${label}: a whole number is needed.`, "error");
    return;
  }
  input.removeAttribute("aria-invalid");
  showMessage($("settings-status"), "Saving…", "busy");
  saveSettingsSoon();
}

let settingsChain = Promise.resolve();

function saveSettings() {
  const body = {};
  const sent = [];
  for (const input of settingsInputs()) {
    const key = input.dataset.key;
    if (!dirtySettings.has(key)) continue;
    const read = readSetting(input);
    if (!read.ok) continue;
    body[key] = read.value;
    sent.push([key, input.value]);
  }
  if (!sent.length) return settingsChain;
  for (const [key] of sent) dirtySettings.delete(key);
  settingsChain = settingsChain.then(async () => {
    try {
      const reply = await api.saveConfig(body);
      applyConfig({ ...state.config, ...reply.config });
      const anyInvalid = settingsInputs().some((i) => i.getAttribute("aria-invalid") === "true");
      if (!anyInvalid && !dirtySettings.size) showMessage($("settings-status"), "Saved.", "ok");
      if (sent.some(([key]) => !["family_name", "style_name", "version", "copyright", "designer", "manufacturer"].includes(key)))
        refreshGlyphs();
    } catch (err) {
      for (const [key] of sent) dirtySettings.add(key);
      showMessage($("settings-status"), `Settings not saved: ${err.message}`, "error");
    }
  });
  return settingsChain;
}

async function applyRecommended() {
  const button = $("recommended");
  button.disabled = true;
  saveSettingsSoon.flush();
  await settingsChain;
  try {
    const reply = await api.applyRecommendedMetrics();
    for (const input of settingsInputs()) if (input.hasAttribute("data-int")) dirtySettings.delete(input.dataset.key);
    applyConfig(reply.config, { force: true });
    showMessage($("settings-status"), "Recommended metrics applied.", "ok");
    refreshGlyphs();
  } catch (err) {
    showMessage($("settings-status"), `Could not apply the recommended metrics: ${err.message}`, "error");
  } finally {
    button.disabled = false;
  }
}

async function refreshConfig() {
  try {
    applyConfig(await api.config());
  } catch (err) {
    showMessage($("settings-status"), `Could not read the settings: ${err.message}`, "error");
  }
}

// ---------------------------------------------------------------- folder

async function useFolder(kind) {
  const message = $("folder-message");
  const buttons = [$("folder-use"), $("folder-choose")];
  const folder = $("folder-input").value;
  buttons.forEach((b) => (b.disabled = true));
  showMessage(message, kind === "dialog" ? "Waiting for the folder dialog…" : "Reading the folder…", "busy");
  try {
    const reply = kind === "dialog" ? await api.chooseFolder() : await api.useFolder(folder);
    const cfg = { ...state.config };
    for (const key of ["svg_en", "svg_ru", "svg_dir"]) if (key in reply) cfg[key] = reply[key];
    if (typeof reply.svg_dir === "string") $("folder-input").value = reply.svg_dir;
    applyConfig(cfg);
    const found = [reply.svg_en, reply.svg_ru]
      .filter((p) => typeof p === "string" && dirName(p) === reply.svg_dir)
      .map(baseName);
    showMessage(message, found.length ? `Using ${found.join(" and ")}.` : "Folder saved.", "ok");
    await refreshGlyphs();
  } catch (err) {
    // The service's own text, as it comes.
    showMessage(message, err.message, err.status === 400 && kind === "dialog" ? "" : "error");
  } finally {
    buttons.forEach((b) => (b.disabled = false));
  }
}

// ---------------------------------------------------------------- glyph list

let glyphRequest = null;
let glyphAgain = false;

function refreshGlyphs({ reload = false } = {}) {
  if (glyphRequest) {
    glyphAgain = true;
    return glyphRequest;
  }
  const savedAtStart = new Map(state.savedSeq);
  glyphRequest = (async () => {
    try {
      const list = await api.glyphs(reload);
      state.glyphError = null;
      applyGlyphList(list, savedAtStart);
    } catch (err) {
      state.glyphError = err.message;
      renderGrid();
    }
  })().finally(() => {
    glyphRequest = null;
    if (glyphAgain) {
      glyphAgain = false;
      refreshGlyphs();
    }
  });
  return glyphRequest;
}

function applyGlyphList(list, savedAtStart) {
  state.list = list;
  state.entries = new Map();
  state.order = [];
  for (const entry of list.glyphs || []) {
    state.entries.set(entry.char, entry);
    state.order.push(entry.char);
  }
  // An adjustment whose latest change the service had taken before this list
  // was asked for is in the list now: the local drawing gives way to it.
  for (const [ch, loc] of [...state.local]) {
    if (!state.entries.has(ch)) {
      state.local.delete(ch);
      continue;
    }
    const saved = savedAtStart.get(ch);
    if (!loc.error && saved !== undefined && saved === loc.seq) state.local.delete(ch);
  }
  if (state.selected !== null && !state.entries.has(state.selected)) state.selected = null;
  $("uniform-scale").textContent = typeof list.scale === "number" ? list.scale.toFixed(5) : "–";
  renderGrid();
  renderAdjust();
  renderCoverage();
}

// ---------------------------------------------------------------- grid

function filterState() {
  const q = $("filter-text").value.trim();
  const script = $("filter-script").value;
  return { q, script };
}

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

function renderGrid() {
  const grid = $("glyph-grid");
  const view = $("glyph-view");
  const top = view.scrollTop;
  const filters = filterState();
  for (const [ch, card] of cards) {
    if (!state.entries.has(ch)) {
      card.remove();
      cards.delete(ch);
    }
  }
  let prev = null;
  let shown = 0;
  for (const ch of state.order) {
    let card = cards.get(ch);
    if (!card) {
      card = createCard(ch);
      cards.set(ch, card);
    }
    updateCard(card, ch);
    const visible = matches(state.entries.get(ch), filters);
    card.hidden = !visible;
    if (visible) shown++;
    const want = prev ? prev.nextSibling : grid.firstChild;
    if (want !== card) grid.insertBefore(card, want);
    prev = card;
  }
  view.scrollTop = top;

  const total = state.order.length;
  $("glyph-count").textContent = total ? (shown === total ? String(total) : `${shown}/${total}`) : "";
  const empty = $("grid-empty");
  if (state.glyphError) {
    empty.hidden = false;
    $("grid-empty-title").textContent = "Could not read the glyphs";
    $("grid-empty-text").textContent = state.glyphError;
  } else if (!total && state.list) {
    empty.hidden = false;
    $("grid-empty-title").textContent = "No glyphs yet";
    $("grid-empty-text").textContent =
      "No glyph was found in the sheets. Choose a folder that holds en.svg / eng.svg and/or ru.svg / rus.svg.";
  } else if (total && !shown) {
    empty.hidden = false;
    $("grid-empty-title").textContent = "No glyph matches the filter";
    $("grid-empty-text").textContent = "Clear the filter (Esc) to see every glyph.";
  } else {
    empty.hidden = true;
  }
}

function createCard(ch) {
  const card = el("div", {
    class: "card",
    role: "option",
    tabindex: "-1",
    "aria-selected": "false",
    "data-char": ch,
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

function fontSvg(view, m, { width, height, pad, extraClass } = {}) {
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
  const sig = JSON.stringify([view.d, view.thumb, view.advance, view.font_width, view.font_height, m, view.entry.row, adjusted, outside, view.pending]);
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
  if (adjusted) marks.append(el("span", { class: "mark adjusted", title: "Adjusted" }, "adj"));
  if (outside.above || outside.below) {
    const what = [outside.above && "above the ascender", outside.below && "below the descender"].filter(Boolean).join(" and ");
    marks.append(el("span", { class: "mark outside", title: `Reaches ${what}` }, (outside.above ? "↑" : "") + (outside.below ? "↓" : "")));
  }

  const info = el("div", { class: "info" },
    thumb,
    el("div", { class: "label" },
      el("span", { class: "char" }, ch),
      el("span", { class: "code" }, view.entry.unicode)),
    el("div", { class: "measures", title: "Width × height and advance, in font units" },
      `${view.font_width}×${view.font_height} · adv ${fmt(view.advance)}`));
  const rowLabel = el("span", { class: "row-no", title: "Row on the sheet" }, `row ${view.entry.row}`);

  card.classList.toggle("pending", view.pending);
  card.setAttribute("aria-label", `${ch} ${view.entry.unicode}`);
  card.replaceChildren(fontView, rowLabel, marks, info);
}

function visibleOrder() {
  const filters = filterState();
  return state.order.filter((ch) => matches(state.entries.get(ch), filters));
}

function select(ch, { focus = false, scroll = false } = {}) {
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
  if (before !== ch) showMessage($("adjust-status"), "");
  renderAdjust();
}

function step(direction) {
  const order = visibleOrder();
  if (!order.length) return;
  let i = order.indexOf(state.selected);
  if (i < 0) i = direction > 0 ? -1 : order.length;
  const next = order[Math.min(order.length - 1, Math.max(0, i + direction))];
  select(next, { focus: true, scroll: true });
}

// ---------------------------------------------------------------- adjustment

const adjustInputs = () => [...document.querySelectorAll("#adjust-form [data-t]")];

function renderAdjust() {
  const ch = state.selected;
  const view = ch !== null ? viewOf(ch) : null;
  $("adjust-empty").hidden = !!view;
  $("adjust-body").hidden = !view;
  $("undo-button").disabled = !state.history.length;
  if (!view) return;
  const m = metrics();
  $("adjust-char").textContent = ch;
  $("adjust-code").textContent = view.entry.unicode;
  $("adjust-row").textContent = text(view.entry.row);
  $("adjust-measures").textContent = `w ${view.font_width} · h ${view.font_height} · advance ${fmt(view.advance)}`;
  const outside = outsideOf(view);
  const flag = $("adjust-flag");
  flag.hidden = !(outside.above || outside.below);
  flag.textContent = outside.above && outside.below ? "↑↓ outside" : outside.above ? "↑ above ascender" : "↓ below descender";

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
    ["asc", 0],
    ["cap", A - m.cap_height],
    ["x", A - m.x_height],
    ["base", A],
    ["desc", A - m.descender],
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
  node.setAttribute("aria-label", `Spacing test: ${seq.join("")}`);
}

// A change of the selected glyph's adjustment from here: drawn at once,
// saved shortly after the last change.
function setLocal(ch, t, { immediate = false, record = true } = {}) {
  const seq = (state.editSeq.get(ch) || 0) + 1;
  state.editSeq.set(ch, seq);
  if (record && !state.gestureStart.has(ch)) state.gestureStart.set(ch, currentTransform(ch));
  if (!record) state.gestureStart.delete(ch);
  state.local.set(ch, { t: { ...t }, seq, error: null });
  const card = cards.get(ch);
  if (card) updateCard(card, ch);
  if (ch === state.selected) renderAdjust();
  renderCoverage();
  showMessage($("adjust-status"), "Saving…", "busy");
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

function flushSaves() {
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
    state.history.push({ ch, before: start, after: { ...loc.t } });
    if (state.history.length > 200) state.history.shift();
    state.future = [];
  }
  const seq = loc.seq;
  const t = { ...loc.t };
  transformChain = transformChain.then(async () => {
    try {
      await api.glyphTransform(ch, t);
      state.savedSeq.set(ch, seq);
      const now = state.local.get(ch);
      if (now && now.seq === seq) now.error = null;
      if (ch === state.selected && (!now || now.seq === seq)) showMessage($("adjust-status"), `Saved ${ch}.`, "ok");
      refreshGlyphs();
    } catch (err) {
      const now = state.local.get(ch);
      if (now && now.seq === seq) now.error = err.message;
      if (ch === state.selected) {
        showMessage($("adjust-status"), err.message, "error");
        if (/scale/i.test(err.message)) $("t-scale").setAttribute("aria-invalid", "true");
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
    showMessage($("adjust-status"), "Enter a number.", "error");
    return;
  }
  input.removeAttribute("aria-invalid");
  const t = { ...currentTransform(state.selected), [input.dataset.t]: value };
  setLocal(state.selected, t);
}

function nudge(dx, dy) {
  const ch = state.selected;
  if (ch === null) return;
  const t = currentTransform(ch);
  setLocal(ch, { ...t, x_shift: clean(t.x_shift + dx), y_shift: clean(t.y_shift + dy) });
}

function scaleBy(delta) {
  const ch = state.selected;
  if (ch === null) return;
  const t = currentTransform(ch);
  const next = clean(t.scale + delta);
  if (!(next > 0)) return;
  setLocal(ch, { ...t, scale: next });
}

function resetGlyph() {
  if (state.selected === null) return;
  setLocal(state.selected, { ...geo.NEUTRAL }, { immediate: true });
}

function undo(redo = false) {
  flushSaves();
  const from = redo ? state.future : state.history;
  const to = redo ? state.history : state.future;
  const item = from.pop();
  if (!item) return;
  to.push(item);
  if (state.entries.has(item.ch)) select(item.ch, { scroll: true });
  setLocal(item.ch, redo ? item.after : item.before, { immediate: true, record: false });
  notice(`${redo ? "Redone" : "Undone"}: ${item.ch}`);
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
    showMessage($("adjust-status"), "All adjustments removed.", "ok");
    notice("All glyph adjustments removed");
    await refreshGlyphs();
  } catch (err) {
    showMessage($("adjust-status"), `Could not reset: ${err.message}`, "error");
  }
}

// ---------------------------------------------------------------- coverage

// "a, b, c and 7 more"
function listed(items, max) {
  if (items.length <= max) return items.join(", ");
  return `${items.slice(0, max).join(", ")} and ${items.length - max} more`;
}

function renderCoverage() {
  const root = $("coverage");
  if (!state.list) return;
  const codePoints = new Set(state.order.map((ch) => ch.codePointAt(0)));
  const parts = [];
  for (const g of geo.coverage(codePoints)) {
    const complete = !g.missing.length;
    const meter = el("div", { class: "meter" + (complete ? "" : " partial") }, el("span"));
    meter.firstChild.style.width = `${(100 * g.present) / g.total}%`;
    const group = el("div", { class: "coverage-group", "data-group": g.id },
      el("div", { class: "coverage-head" },
        el("span", { class: "name" }, g.label),
        el("span", { class: "tally" + (complete ? " complete" : "") }, complete ? `${g.present}/${g.total} ✓` : `${g.present}/${g.total}`)),
      meter);
    if (!complete) {
      const chips = el("div", { class: "chips", "aria-label": `Missing from ${g.label}` });
      for (const c of g.missing) chips.append(el("span", { class: "chip missing", title: `${c} is missing in both cases` }, c));
      group.append(chips);
    }
    parts.push(group);
  }

  const m = metrics();
  const outside = [];
  for (const ch of state.order) {
    const view = viewOf(ch);
    const o = outsideOf(view);
    if (o.above || o.below) outside.push([ch, o]);
  }
  const outGroup = el("div", { class: "coverage-group", "data-group": "outside" },
    el("div", { class: "coverage-head" },
      el("span", { class: "name" }, "Outside ascender / descender"),
      el("span", { class: "tally" + (outside.length ? "" : " complete") }, outside.length ? String(outside.length) : "none ✓")));
  if (outside.length) {
    const chips = el("div", { class: "chips" });
    for (const [ch, o] of outside) {
      const chip = el("button", { type: "button", class: "chip", title: `${ch} reaches ${o.above ? "above the ascender (" + m.ascender + ")" : ""}${o.above && o.below ? " and " : ""}${o.below ? "below the descender (" + m.descender + ")" : ""}` },
        ch, el("small", {}, (o.above ? "↑" : "") + (o.below ? "↓" : "")));
      chip.addEventListener("click", () => {
        setTab("glyphs");
        select(ch, { focus: true, scroll: true });
      });
      chips.append(chip);
    }
    outGroup.append(chips);
  }
  parts.push(outGroup);

  const doubles = geo.doublyDrawn(codePoints);
  if (doubles.length) {
    parts.push(el("div", { class: "coverage-group", "data-group": "both-cases" },
      el("div", { class: "coverage-head" },
        el("span", { class: "name" }, "Drawn in both cases"),
        el("span", { class: "tally" }, String(doubles.length))),
      el("p", { class: "coverage-note", title: doubles.map((p) => p.join("/")).join(" ") },
        `${listed(doubles.map((p) => p.join("/")), 10)}. Each case keeps its own drawing in the font.`)));
  }
  root.replaceChildren(...parts);
}

// ---------------------------------------------------------------- generation

function updateDownloads() {
  const gen = state.generation;
  const stale = gen && gen.stem !== fileStem(state.config);
  for (const f of FORMATS) {
    const a = $(`download-${f}`);
    const name = gen && gen.files && typeof gen.files[f] === "string" ? gen.files[f] : null;
    if (name && !stale) {
      a.setAttribute("href", downloadUrl(f));
      a.setAttribute("download", name);
      a.setAttribute("aria-disabled", "false");
      a.title = `Save ${name}`;
    } else {
      a.removeAttribute("href");
      a.removeAttribute("download");
      a.setAttribute("aria-disabled", "true");
      a.title = stale ? "The names changed: generate again" : "Generate first";
    }
  }
}

async function generate() {
  const button = $("generate");
  if (button.disabled) return;
  button.disabled = true;
  button.setAttribute("aria-busy", "true");
  $("generate-label").textContent = "Generating…";
  const status = $("gen-status");
  status.replaceChildren(el("span", { class: "gen-idle" }, "Reading the sheets and writing the fonts…"));
  saveSettingsSoon.flush();
  await settingsChain;
  await flushSaves();
  const started = performance.now();
  try {
    const reply = await api.generate();
    const seconds = (performance.now() - started) / 1000;
    const files = reply.files && typeof reply.files === "object" ? reply.files : {};
    const errors = Array.isArray(reply.errors) ? reply.errors.map(text) : [];
    state.generation = { files, errors, scale: reply.scale, stem: fileStem(state.config) };
    const names = FORMATS.filter((f) => typeof files[f] === "string");
    const parts = [
      el("span", { class: "gen-result " + (errors.length ? "error" : "ok") },
        errors.length ? (names.length ? "Some formats failed" : "Generation failed") : `✓ Fonts written in ${seconds.toFixed(1)} s`),
    ];
    if (names.length) {
      // One generation names every file after the same family and style:
      // the name once, then one chip per format.
      const stems = new Set(names.map((f) => files[f].replace(/\.[^.]*$/, "")));
      const stem = stems.size === 1 ? [...stems][0] : "";
      parts.push(el("span", { class: "gen-files", title: `Written to the output folder: ${names.map((f) => files[f]).join(", ")}` },
        stem ? el("span", { class: "gen-stem" }, stem) : null,
        ...names.map((f) => el("span", { class: "chip", "data-file": files[f] }, stem ? files[f].slice(stem.length) : files[f]))));
    }
    if (typeof reply.scale === "number" && reply.scale) parts.push(el("span", { class: "gen-scale" }, "scale ", el("b", {}, fmt(reply.scale, 5))));
    if (errors.length) parts.push(el("div", { class: "gen-errors" }, ...errors.map((e) => el("div", { class: "gen-error" }, e))));
    status.replaceChildren(...parts);
    updateDownloads();
    refreshGlyphs();
    if (names.includes("woff2")) await loadSampleFont(files.woff2);
  } catch (err) {
    state.generation = null;
    updateDownloads();
    status.replaceChildren(
      el("span", { class: "gen-result error" }, "Generation failed"),
      el("div", { class: "gen-errors" }, el("div", { class: "gen-error" }, err.message)));
  } finally {
    button.disabled = false;
    button.removeAttribute("aria-busy");
    $("generate-label").textContent = "Generate fonts";
  }
}

// ---------------------------------------------------------------- sample text

async function loadSampleFont(fileName) {
  const n = ++state.sampleCount;
  const family = `Kestrelle Sample ${n}`;
  // A fresh query each time, so the browser never shows an earlier build.
  const face = new FontFace(family, `url("${downloadUrl("woff2")}?v=${Date.now()}-${n}")`);
  try {
    await face.load();
  } catch (err) {
    const status = $("gen-status");
    status.append(el("div", { class: "gen-errors" }, el("div", { class: "gen-error" }, `The new WOFF2 could not be loaded for the sample: ${err.message || err}`)));
    return;
  }
  document.fonts.add(face);
  if (state.sampleFont) document.fonts.delete(state.sampleFont.face);
  state.sampleFont = { family, face, fileName };
  state.generatedCodePoints = new Set(state.order.map((ch) => ch.codePointAt(0)));
  $("sample-font-name").textContent = fileName;
  $("sample-font-meta").textContent = `loaded ${new Date().toLocaleTimeString()}`;
  $("sample-empty").hidden = true;
  $("sample-body").hidden = false;
  document.body.dataset.sampleFont = family;
  renderSample();
  if (!state.sampleSeen) {
    state.sampleSeen = true;
    setTab("sample");
  } else if ($("sample-view").hidden) {
    $("sample-badge").hidden = false;
  }
}

function renderSample() {
  const font = state.sampleFont;
  if (!font) return;
  const family = `"${font.family}"`;
  const input = $("sample-input");
  const value = input.value;
  input.style.fontFamily = family;
  const lines = SAMPLE_SIZES.map((size) => {
    const sample = el("div", { class: "sample-text", "data-size": size }, value);
    sample.style.fontFamily = family;
    sample.style.fontSize = `${size}px`;
    return el("div", { class: "sample-line" }, el("div", { class: "sample-size" }, `${size}px`), sample);
  });
  $("sample-sizes").replaceChildren(...lines);
  const missing = new Set();
  const cps = state.generatedCodePoints || new Set();
  for (const c of value) {
    const cp = c.codePointAt(0);
    if (/\s/.test(c)) continue;
    if (!geo.fontHasCodePoint(cps, cp)) missing.add(c);
  }
  const note = $("sample-missing");
  note.hidden = !missing.size;
  note.textContent = missing.size ? `Not in the font, shown in a fallback face: ${[...missing].join(" ")}` : "";
}

function setPreset(name) {
  if (!(name in SAMPLE_PRESETS)) return;
  $("sample-input").value = SAMPLE_PRESETS[name];
  renderSample();
}

function setTab(name) {
  const sample = name === "sample";
  $("tab-glyphs").setAttribute("aria-selected", String(!sample));
  $("tab-sample").setAttribute("aria-selected", String(sample));
  $("glyph-view").hidden = sample;
  $("sample-view").hidden = !sample;
  $("filters").style.visibility = sample ? "hidden" : "";
  if (sample) $("sample-badge").hidden = true;
}

// ---------------------------------------------------------------- live refresh

let events = null;

function setLive(stateName, title) {
  const node = $("live");
  node.dataset.state = stateName;
  $("live-text").textContent = { live: "Live", connecting: "Connecting", offline: "Not watching" }[stateName];
  node.title = title;
}

function connectEvents() {
  if (!("EventSource" in window)) return;
  events = new EventSource("/api/events");
  events.addEventListener("open", () => setLive("live", "Watching the sheets: the grid follows every saved change."));
  events.addEventListener("error", () => {
    if (events.readyState === EventSource.CLOSED) {
      setLive("offline", "Not watching the sheets. Retrying…");
      events = null;
      setTimeout(connectEvents, 5000);
    } else {
      setLive("connecting", "Reconnecting to the service…");
    }
  });
  events.addEventListener("sheets-changed", () => {
    notice("Sheets changed on disk: glyphs refreshed");
    refreshGlyphs();
  });
  events.addEventListener("config-changed", onConfigChanged);
}

const onConfigChanged = debounce(() => {
  refreshConfig();
  refreshGlyphs();
}, 150);

// ---------------------------------------------------------------- keyboard

function onKeyDown(event) {
  if (document.querySelector("dialog[open]")) return;
  const mod = event.ctrlKey || event.metaKey;
  if (mod && event.key === "Enter") {
    event.preventDefault();
    generate();
    return;
  }
  const target = event.target;
  if (isEditable(target)) {
    if (event.key === "Escape") {
      if (target.id === "filter-text" && target.value) {
        target.value = "";
        renderGrid();
      } else {
        target.blur();
      }
    }
    return;
  }
  if (mod && (event.key === "z" || event.key === "Z")) {
    event.preventDefault();
    undo(event.shiftKey);
    return;
  }
  if (mod && (event.key === "y" || event.key === "Y")) {
    event.preventDefault();
    undo(true);
    return;
  }
  if (mod || (event.altKey && !event.key.startsWith("Arrow"))) return;
  if (target.closest && target.closest(".sample-view")) return;

  const amount = event.shiftKey ? 10 : event.altKey ? 0.1 : 1;
  switch (event.key) {
    case "ArrowLeft":
    case "ArrowRight":
    case "ArrowUp":
    case "ArrowDown": {
      if (state.selected === null || $("glyph-view").hidden) return;
      event.preventDefault();
      const dx = event.key === "ArrowLeft" ? -amount : event.key === "ArrowRight" ? amount : 0;
      const dy = event.key === "ArrowUp" ? amount : event.key === "ArrowDown" ? -amount : 0;
      nudge(dx, dy);
      return;
    }
    case "[":
      event.preventDefault();
      step(-1);
      return;
    case "]":
      event.preventDefault();
      step(1);
      return;
    case "/":
      event.preventDefault();
      setTab("glyphs");
      $("filter-text").focus();
      $("filter-text").select();
      return;
    case "?":
      event.preventDefault();
      $("help-dialog").showModal();
      return;
    case "Escape":
      if ($("filter-text").value) {
        $("filter-text").value = "";
        renderGrid();
      }
      return;
    case "Enter":
    case " ": {
      const card = target.closest && target.closest(".card");
      if (card) {
        event.preventDefault();
        select(card.dataset.char);
      }
      return;
    }
    default:
      break;
  }
  if (event.key === "+" || event.key === "=") {
    event.preventDefault();
    scaleBy(0.01);
  } else if (event.key === "-" || event.key === "−") {
    event.preventDefault();
    scaleBy(-0.01);
  }
}

// ---------------------------------------------------------------- start

function bind() {
  $("folder-form").addEventListener("submit", (e) => {
    e.preventDefault();
    useFolder("typed");
  });
  $("folder-choose").addEventListener("click", () => useFolder("dialog"));

  const settings = $("settings-form");
  settings.addEventListener("input", onSettingInput);
  settings.addEventListener("submit", (e) => e.preventDefault());
  settings.addEventListener("focusout", () => saveSettingsSoon.flush());
  $("recommended").addEventListener("click", applyRecommended);

  $("filter-text").addEventListener("input", renderGrid);
  $("filter-script").addEventListener("change", renderGrid);
  $("tab-glyphs").addEventListener("click", () => setTab("glyphs"));
  $("tab-sample").addEventListener("click", () => setTab("sample"));

  const adjust = $("adjust-form");
  adjust.addEventListener("input", onAdjustInput);
  adjust.addEventListener("submit", (e) => e.preventDefault());
  adjust.addEventListener("change", () => fillAdjustFields(currentTransform(state.selected)));
  $("reset-glyph").addEventListener("click", resetGlyph);
  $("reset-all").addEventListener("click", resetAll);
  $("undo-button").addEventListener("click", () => undo(false));

  $("generate").addEventListener("click", generate);
  $("sample-input").addEventListener("input", renderSample);
  for (const b of document.querySelectorAll("[data-preset]"))
    b.addEventListener("click", () => setPreset(b.dataset.preset));
  $("sample-input").value = SAMPLE_PRESETS.pangrams;

  $("help-button").addEventListener("click", () => $("help-dialog").showModal());
  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") refreshGlyphs();
  });
  window.addEventListener("resize", debounce(() => renderAdjust(), 100));
  window.addEventListener("beforeunload", () => {
    saveSettingsSoon.flush();
    flushSaves();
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
