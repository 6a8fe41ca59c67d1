// The sheet view above the grid: one sheet as drawn, its rows as bands and
// each row's baseline as a line. A row is selected by a click; its baseline
// moves by dragging the line or with the arrow keys, and a reset returns it
// to the one found. The glyph cards of the selected row are marked in the
// grid.
//
// Sheet coordinates are SVG units with y running down, as on the sheet, so a
// baseline moved up gets a smaller y.

import { api } from "./api.js";
import { refreshGlyphs } from "./glyphs.js";
import { select } from "./grid.js";
import { $, baseName, clean, debounce, el, fmt, showMessage, svg, text } from "./helpers.js";
import { addShortcut } from "./keyboard.js";
import { emit, on, state } from "./store.js";

const SAVE_DELAY_MS = 300;
const GUTTER_PX = 34; // room left of the drawing for the row labels
const MIN_HEIGHT_PX = 110;
const MAX_HEIGHT_SHARE = 0.46; // of the centre column's height
const COLLAPSED_KEY = "kestrelle.sheetPane.collapsed";

let data = null; // the last GET /api/sheets reply, {sheets, dropped}
let shown = null; // name of the sheet drawn ("en" / "ru")
let layout = null; // {unit, x0, x1}: SVG units per pixel and the bands' ends
let dragging = null; // {sheet, row, pointerId}
let renderWanted = false; // a full redraw waits for the drag to end
let loads = 0; // sheet replies applied, shown on the pane for the page tests

// Baselines moved here that the service has not confirmed yet:
// "sheet/row" -> {baseline, seq}. The view draws these at once.
const pending = new Map();
const saveTimers = new Map();
let saveSeq = 0;
let saveChain = Promise.resolve();

const keyOf = (sheet, row) => `${sheet}/${row}`;

function sheetData(name) {
  return data ? data.sheets.find((s) => s.sheet === name) || null : null;
}

function rowData(sheet, row) {
  const s = sheetData(sheet);
  return s ? s.rows.find((r) => r.row === row) || null : null;
}

// The baseline drawn for a row: a move on its way, or the service's.
function appliedBaseline(sheet, r) {
  const p = pending.get(keyOf(sheet, r.row));
  return p ? p.baseline : r.baseline;
}

function drawable(s) {
  return s && s.read && s.glyphs.length > 0;
}

// ---- Asking the service ----

let sheetRequest = null;
let sheetAgain = false;
let sheetsDirty = true; // a sheet file changed: ask again with the next glyph list
let glyphSig = null; // what the glyph list said about the sheets when last asked
let trustNextList = false; // the view came from a correction reply: the next list agrees

// What the glyph list says about the sheets' drawing: when it changes, the
// sheets changed (another folder, an edited file, a correction made elsewhere).
function listSignature() {
  const parts = [text(state.config.svg_en), text(state.config.svg_ru)];
  for (const ch of state.order) {
    const e = state.entries.get(ch);
    parts.push([ch, e.sheet, e.row, e.baseline, ...(e.bbox || [])].join(","));
  }
  return parts.join(";");
}

function onGlyphs() {
  const sig = listSignature();
  const changed = sig !== glyphSig;
  glyphSig = sig;
  if (trustNextList && !sheetsDirty) {
    trustNextList = false;
    return;
  }
  trustNextList = false;
  if (sheetsDirty || changed || !data) refreshSheets();
}

export function refreshSheets() {
  if (sheetRequest) {
    sheetAgain = true;
    return sheetRequest;
  }
  sheetsDirty = false;
  sheetRequest = (async () => {
    try {
      applySheets(await api.sheets());
    } catch (err) {
      showMessage($("sheet-status"), `Could not read the sheets: ${err.message}`, "error");
    }
  })().finally(() => {
    sheetRequest = null;
    if (sheetAgain) {
      sheetAgain = false;
      refreshSheets();
    }
  });
  return sheetRequest;
}

function applySheets(reply) {
  const before = state.sheetRow;
  data = { sheets: reply.sheets || [], dropped: reply.dropped || (data ? data.dropped : []) };
  for (const key of [...pending.keys()]) {
    const [sheet, row] = key.split("/");
    if (!rowData(sheet, Number(row))) pending.delete(key);
  }
  // The sheet shown stays, unless it cannot be drawn any more.
  if (!drawable(sheetData(shown))) {
    const first = data.sheets.find(drawable);
    shown = first ? first.sheet : data.sheets.length ? data.sheets[0].sheet : null;
  }
  // The selected row stays when its sheet still has it: the row with the
  // same characters, or else the one with the same number.
  if (before) {
    const s = sheetData(before.sheet);
    let next = null;
    if (s && before.sheet === shown) {
      const same = s.rows.find((r) => r.chars === before.chars);
      const byNumber = s.rows.find((r) => r.row === before.row);
      next = same || byNumber || null;
    }
    state.sheetRow = next ? { sheet: before.sheet, row: next.row, chars: next.chars } : null;
    if (!next || next.row !== before.row) emit("row-select", state.sheetRow);
  }
  showDropped();
  render();
  loads++;
  $("sheet-pane").dataset.loads = String(loads);
}

function showDropped() {
  const node = $("sheet-dropped");
  const dropped = (data && data.dropped) || [];
  if (!dropped.length) {
    node.hidden = true;
    node.textContent = "";
    return;
  }
  const bySheet = new Map();
  for (const d of dropped) {
    if (!bySheet.has(d.sheet)) bySheet.set(d.sheet, []);
    bySheet.get(d.sheet).push(d);
  }
  const lines = [];
  for (const [sheet, list] of bySheet) {
    const n = list.length;
    const rows = list.map((d) => `“${d.chars}”`).join(", ");
    lines.push(
      `${n} baseline correction${n === 1 ? " no longer fits a row" : "s no longer fit rows"} of the ${sheet} sheet ` +
        `and ${n === 1 ? "is" : "are"} not applied (made for ${n === 1 ? "the row" : "the rows"} ${rows}).`,
    );
  }
  node.textContent = lines.join(" ") + " The next baseline change removes it from the settings.";
  node.hidden = false;
}

// ---- Drawing ----

function render() {
  if (dragging) {
    renderWanted = true;
    return;
  }
  renderWanted = false;
  renderSwitch();
  const canvas = $("sheet-canvas");
  const root = $("sheet-svg");
  const s = sheetData(shown);
  const empty = $("sheet-empty");
  if (!drawable(s)) {
    root.replaceChildren();
    root.removeAttribute("viewBox");
    root.style.height = "0px";
    layout = null;
    empty.hidden = false;
    empty.textContent = !data
      ? "Reading the sheets…"
      : s && !s.read
        ? `The ${s.sheet} sheet could not be read: ${text(s.error) || "no reason given"}`
        : "No sheet with glyphs to show.";
    paintSelection();
    return;
  }
  empty.hidden = true;
  const width = canvas.clientWidth;
  if (!width) {
    renderWanted = true; // hidden: drawn when it shows
    return;
  }
  const [ex0, ey0, ex1, ey1] = s.extent;
  let top = ey0;
  let bottom = ey1;
  for (const r of s.rows) {
    top = Math.min(top, r.top, appliedBaseline(s.sheet, r), r.found_baseline);
    bottom = Math.max(bottom, r.bottom, appliedBaseline(s.sheet, r), r.found_baseline);
  }
  const pad = Math.max((bottom - top) * 0.04, (ex1 - ex0) * 0.01, 1);
  const contentW = ex1 - ex0 + 2 * pad;
  const contentH = bottom - top + 2 * pad;
  let unit = contentW / Math.max(width - GUTTER_PX, 40);
  let height = contentH / unit;
  const centre = document.querySelector(".center");
  const maxHeight = Math.max(MIN_HEIGHT_PX, (centre ? centre.clientHeight : 600) * MAX_HEIGHT_SHARE);
  if (height > maxHeight) {
    height = maxHeight;
    unit = contentH / height;
  }
  const vx = ex0 - pad - GUTTER_PX * unit;
  const vy = top - pad;
  root.setAttribute("viewBox", `${fmt(vx, 3)} ${fmt(vy, 3)} ${fmt(width * unit, 3)} ${fmt(contentH, 3)}`);
  root.setAttribute("preserveAspectRatio", "xMinYMid meet");
  root.style.height = `${Math.round(height)}px`;
  layout = { unit, x0: vx, x1: vx + width * unit, labelX: vx + (GUTTER_PX - 8) * unit };

  const bands = svg("g", { class: "bands" });
  const glyphs = svg("g", { class: "sheet-glyphs" });
  const lines = svg("g", { class: "baselines" });
  const labels = svg("g", { class: "row-labels" });
  for (const r of s.rows) {
    const band = svg("rect", {
      class: "row-band" + (r.uncertain ? " uncertain" : "") + (r.row % 2 ? " odd" : ""),
      "data-row": r.row,
      x: fmt(layout.x0, 3),
      y: fmt(r.top, 3),
      width: fmt(layout.x1 - layout.x0, 3),
      height: fmt(Math.max(r.bottom - r.top, unit), 3),
    });
    band.append(svg("title", {}, rowTitle(s.sheet, r)));
    bands.append(band);
    lines.append(
      svg("line", { class: "found-line", "data-row": r.row, x1: fmt(layout.x0, 3), x2: fmt(layout.x1, 3) }),
      svg("line", { class: "baseline-line", "data-row": r.row, x1: fmt(layout.x0, 3), x2: fmt(layout.x1, 3) }),
      svg("circle", { class: "baseline-knob", "data-row": r.row, cx: fmt(vx + 8 * unit, 3), r: fmt(3.5 * unit, 3) }),
      svg("line", { class: "baseline-hit", "data-row": r.row, x1: fmt(layout.x0, 3), x2: fmt(layout.x1, 3) },
        svg("title", {}, `Row ${r.row}: drag to move its baseline`)),
    );
    labels.append(
      svg("text", {
        class: "row-label" + (r.uncertain ? " uncertain" : ""),
        "data-row": r.row,
        x: fmt(layout.labelX, 3),
        y: fmt((r.top + r.bottom) / 2, 3),
        "text-anchor": "end",
        "dominant-baseline": "middle",
        "font-size": fmt(11 * unit, 3),
      }, r.uncertain ? `${r.row}?` : String(r.row)),
    );
  }
  for (const g of s.glyphs) {
    glyphs.append(svg("path", {
      class: "sheet-glyph" + (g.in_font ? "" : " not-in-font"),
      "data-char": g.char,
      "data-row": g.row,
      d: g.d,
    }, g.in_font ? null : svg("title", {}, `${g.char}: the other sheet's drawing is in the font`)));
  }
  root.replaceChildren(bands, glyphs, labels, lines);
  for (const r of s.rows) paintBaseline(r.row);
  paintSelection();
}

function rowTitle(sheet, r) {
  const parts = [`Row ${r.row} of the ${sheet} sheet: ${r.chars}`];
  if (r.uncertain) parts.push("Uncertain: too few glyphs stand on a baseline here; check the line.");
  return parts.join("\n");
}

// Puts a row's lines where its baselines are now.
function paintBaseline(row) {
  const s = sheetData(shown);
  const r = s && s.rows.find((x) => x.row === row);
  const root = $("sheet-svg");
  if (!r) return;
  const y = appliedBaseline(s.sheet, r);
  const moved = Math.abs(y - r.found_baseline) > 1e-6;
  for (const node of root.querySelectorAll(`[data-row="${row}"]`)) {
    if (node.classList.contains("found-line")) {
      node.setAttribute("y1", fmt(r.found_baseline, 3));
      node.setAttribute("y2", fmt(r.found_baseline, 3));
      node.classList.toggle("visible", moved);
    } else if (node.classList.contains("baseline-line") || node.classList.contains("baseline-hit")) {
      node.setAttribute("y1", fmt(y, 3));
      node.setAttribute("y2", fmt(y, 3));
      node.classList.toggle("corrected", moved);
    } else if (node.classList.contains("baseline-knob")) {
      node.setAttribute("cy", fmt(y, 3));
      node.classList.toggle("corrected", moved);
    }
  }
}

// The selected row and glyph in the drawing, the readout and the cards.
function paintSelection() {
  const sel = state.sheetRow;
  const root = $("sheet-svg");
  const rowNo = sel && sel.sheet === shown ? sel.row : null;
  root.classList.toggle("has-selection", rowNo !== null);
  for (const node of root.querySelectorAll("[data-row]")) {
    node.classList.toggle("selected", Number(node.dataset.row) === rowNo);
  }
  const entry = state.selected !== null ? state.entries.get(state.selected) : null;
  for (const node of root.querySelectorAll(".sheet-glyph")) {
    node.classList.toggle("picked", !!entry && entry.sheet === shown && node.dataset.char === state.selected);
  }
  renderReadout();
  markCards();
}

function renderReadout() {
  const node = $("sheet-readout");
  const reset = $("sheet-reset-row");
  const sel = state.sheetRow;
  const r = sel ? rowData(sel.sheet, sel.row) : null;
  reset.disabled = !r || !(r.corrected || pending.has(keyOf(sel.sheet, sel.row)));
  if (!r) {
    node.replaceChildren(el("span", { class: "readout-hint" }, data && drawable(sheetData(shown)) ? "No row selected." : ""));
    return;
  }
  const y = appliedBaseline(sel.sheet, r);
  const moved = Math.abs(y - r.found_baseline) > 1e-6;
  const parts = [
    el("b", { class: "readout-row" }, `Row ${r.row}`),
    el("span", { class: "readout-chars", title: r.chars }, r.chars),
    el("span", { class: "readout-value", title: "Baseline used, in sheet units (y down)" }, `baseline ${fmt(y, 2)}`),
  ];
  if (moved) parts.push(el("span", { class: "readout-found", title: "The baseline found in the drawing" }, `found ${fmt(r.found_baseline, 2)}`));
  if (moved) parts.push(el("span", { class: "pill corrected" }, "corrected"));
  if (r.uncertain) parts.push(el("span", { class: "pill uncertain", title: "Too few glyphs stand on a baseline in this row: check the line" }, "uncertain"));
  node.replaceChildren(...parts);
}

// Marks the cards of the selected row's glyphs in the grid.
function markCards() {
  const sel = state.sheetRow;
  for (const card of document.querySelectorAll("#glyph-grid .card")) {
    const e = state.entries.get(card.dataset.char);
    card.classList.toggle("in-row", !!sel && !!e && e.sheet === sel.sheet && e.row === sel.row);
  }
}

function renderSwitch() {
  const node = $("sheet-switch");
  const sheets = data ? data.sheets : [];
  const buttons = sheets.map((s) => {
    const b = el("button", {
      type: "button",
      "data-sheet": s.sheet,
      "aria-pressed": String(s.sheet === shown),
      disabled: !drawable(s),
      title: s.read ? text(s.path) : `${s.sheet}: ${text(s.error) || "not read"}`,
    }, baseName(s.path) || s.sheet);
    b.addEventListener("click", () => showSheet(s.sheet));
    return b;
  });
  node.replaceChildren(...buttons);
  node.hidden = sheets.length < 2;
}

function showSheet(name) {
  if (name === shown) return;
  shown = name;
  if (state.sheetRow && state.sheetRow.sheet !== name) selectRow(null);
  render();
}

// ---- Selection ----

export function selectRow(sel) {
  const before = state.sheetRow;
  const r = sel ? rowData(sel.sheet, sel.row) : null;
  state.sheetRow = r ? { sheet: sel.sheet, row: r.row, chars: r.chars } : null;
  if (before && state.sheetRow && before.sheet === state.sheetRow.sheet && before.row === state.sheetRow.row) {
    paintSelection();
    return;
  }
  showMessage($("sheet-status"), "");
  paintSelection();
  emit("row-select", state.sheetRow);
}

function stepRow(direction) {
  const s = sheetData(shown);
  if (!drawable(s) || !s.rows.length) return;
  const sel = state.sheetRow;
  const i = sel && sel.sheet === shown ? s.rows.findIndex((r) => r.row === sel.row) : -1;
  const next = i < 0 ? (direction > 0 ? 0 : s.rows.length - 1) : Math.min(s.rows.length - 1, Math.max(0, i + direction));
  selectRow({ sheet: shown, row: s.rows[next].row });
}

// ---- Moving a baseline ----

function moveBaseline(sheet, row, baseline, { immediate = false } = {}) {
  const key = keyOf(sheet, row);
  pending.set(key, { baseline: clean(baseline), seq: ++saveSeq });
  if (sheet === shown) paintBaseline(row);
  renderReadout();
  showMessage($("sheet-status"), "Saving…", "busy");
  clearTimeout(saveTimers.get(key));
  saveTimers.set(key, setTimeout(() => {
    saveTimers.delete(key);
    queueSave(sheet, row);
  }, immediate ? 0 : SAVE_DELAY_MS));
}

function nudgeBaseline(delta) {
  const sel = state.sheetRow;
  const r = sel ? rowData(sel.sheet, sel.row) : null;
  if (!r) return;
  moveBaseline(sel.sheet, sel.row, appliedBaseline(sel.sheet, r) + delta);
}

function queueSave(sheet, row, { reset = false } = {}) {
  const key = keyOf(sheet, row);
  const p = pending.get(key);
  if (!p && !reset) return saveChain;
  const seq = p ? p.seq : ++saveSeq;
  const body = reset ? { sheet, row, reset: true } : { sheet, row, baseline: p.baseline };
  saveChain = saveChain.then(async () => {
    try {
      const reply = await api.baselineCorrection(body);
      const now = pending.get(key);
      if (now && (now.seq === seq || reset)) pending.delete(key);
      // The service dropped the corrections that fitted no row on the way.
      trustNextList = true;
      applySheets({ sheets: reply.sheets || [], dropped: [] });
      if (!pending.size) showMessage($("sheet-status"), reset ? `Row ${row} reset.` : `Row ${row} saved.`, "ok");
      refreshGlyphs();
    } catch (err) {
      const now = pending.get(key);
      if (now && now.seq === seq) pending.delete(key);
      if (sheet === shown) paintBaseline(row);
      renderReadout();
      showMessage($("sheet-status"), `Row ${row}: ${err.message}`, "error");
    }
  });
  return saveChain;
}

function resetRow() {
  const sel = state.sheetRow;
  if (!sel) return;
  const key = keyOf(sel.sheet, sel.row);
  clearTimeout(saveTimers.get(key));
  saveTimers.delete(key);
  pending.delete(key);
  paintBaseline(sel.row);
  renderReadout();
  showMessage($("sheet-status"), "Saving…", "busy");
  queueSave(sel.sheet, sel.row, { reset: true });
}

// Sends the moves still waiting; resolves when every save so far is done.
export function flushBaselines() {
  for (const [key, timer] of [...saveTimers]) {
    clearTimeout(timer);
    saveTimers.delete(key);
    const [sheet, row] = key.split("/");
    queueSave(sheet, Number(row));
  }
  return saveChain;
}

// The pointer's height on the sheet, in SVG units.
function sheetY(event) {
  const root = $("sheet-svg");
  const ctm = root.getScreenCTM();
  if (!ctm) return null;
  const p = new DOMPoint(event.clientX, event.clientY).matrixTransform(ctm.inverse());
  return p.y;
}

function onPointerDown(event) {
  if (event.button !== 0) return;
  const target = event.target;
  const rowNode = target.closest && target.closest("[data-row]");
  $("sheet-canvas").focus({ preventScroll: true });
  if (!rowNode) return;
  const row = Number(rowNode.dataset.row);
  selectRow({ sheet: shown, row });
  if (target.classList.contains("baseline-hit") || target.classList.contains("baseline-knob")) {
    event.preventDefault();
    dragging = { sheet: shown, row, pointerId: event.pointerId, node: target };
    target.setPointerCapture(event.pointerId);
    $("sheet-canvas").classList.add("dragging");
    return;
  }
  if (target.classList.contains("sheet-glyph") && !target.classList.contains("not-in-font")) {
    const ch = target.dataset.char;
    if (state.entries.has(ch)) select(ch, { scroll: true });
  }
}

function onPointerMove(event) {
  if (!dragging || event.pointerId !== dragging.pointerId) return;
  const y = sheetY(event);
  if (y === null) return;
  const rounded = Math.round(y * 10) / 10;
  const r = rowData(dragging.sheet, dragging.row);
  if (!r || Math.abs(rounded - appliedBaseline(dragging.sheet, r)) < 1e-9) return;
  moveBaseline(dragging.sheet, dragging.row, rounded);
}

function endDrag(event) {
  if (!dragging || event.pointerId !== dragging.pointerId) return;
  const { sheet, row, node } = dragging;
  if (node.hasPointerCapture && node.hasPointerCapture(event.pointerId)) node.releasePointerCapture(event.pointerId);
  dragging = null;
  $("sheet-canvas").classList.remove("dragging");
  const key = keyOf(sheet, row);
  if (saveTimers.has(key)) {
    clearTimeout(saveTimers.get(key));
    saveTimers.delete(key);
    queueSave(sheet, row);
  }
  if (renderWanted) render();
}

// Keys while the sheet view has the focus: ↑ ↓ move the selected row's
// baseline (1 unit, Shift 10, Alt 0.1), [ ] select the row above / below,
// Esc drops the selection. The other arrows do nothing here rather than move
// the selected glyph.
function onKey(event) {
  const target = event.target;
  if (!target.closest || !target.closest("#sheet-canvas")) return false;
  if (event.ctrlKey || event.metaKey) return false;
  switch (event.key) {
    case "ArrowUp":
    case "ArrowDown": {
      event.preventDefault();
      if (!state.sheetRow) {
        stepRow(event.key === "ArrowDown" ? 1 : -1);
        return true;
      }
      const amount = event.shiftKey ? 10 : event.altKey ? 0.1 : 1;
      nudgeBaseline(event.key === "ArrowUp" ? -amount : amount);
      return true;
    }
    case "ArrowLeft":
    case "ArrowRight":
      event.preventDefault();
      return true;
    case "[":
    case "]":
      event.preventDefault();
      stepRow(event.key === "]" ? 1 : -1);
      return true;
    case "Escape":
      if (!state.sheetRow) return false;
      selectRow(null);
      return true;
    default:
      return false;
  }
}

function setCollapsed(collapsed) {
  $("sheet-pane-toggle").setAttribute("aria-expanded", String(!collapsed));
  $("sheet-body").hidden = collapsed;
  $("sheet-pane").classList.toggle("collapsed", collapsed);
  try {
    if (collapsed) localStorage.setItem(COLLAPSED_KEY, "1");
    else localStorage.removeItem(COLLAPSED_KEY);
  } catch {
    // Storage may be off; the pane then opens each time.
  }
  if (!collapsed) render();
}

on("glyphs", onGlyphs);
on("glyphs", markCards);
// Without a glyph list the sheets are still asked for: their errors tell why.
on("glyph-error", () => {
  if (!data) refreshSheets();
});
on("sheets-changed", () => {
  sheetsDirty = true;
});
on("select", paintSelection);
on("flush", (waits) => waits.push(flushBaselines()));
on("tab", (name) => {
  $("sheet-pane").hidden = name !== "glyphs";
  if (name === "glyphs" && renderWanted) render();
});

export function bindSheetView() {
  const canvas = $("sheet-canvas");
  canvas.addEventListener("pointerdown", onPointerDown);
  canvas.addEventListener("pointermove", onPointerMove);
  canvas.addEventListener("pointerup", endDrag);
  canvas.addEventListener("pointercancel", endDrag);
  $("sheet-reset-row").addEventListener("click", resetRow);
  $("sheet-pane-toggle").addEventListener("click", () =>
    setCollapsed($("sheet-pane-toggle").getAttribute("aria-expanded") === "true"),
  );
  let collapsed = false;
  try {
    collapsed = localStorage.getItem(COLLAPSED_KEY) === "1";
  } catch {
    collapsed = false;
  }
  if (collapsed) setCollapsed(true);
  addShortcut(onKey);
  // Redrawn at its new width; the labels and lines keep their size on screen.
  let lastWidth = 0;
  new ResizeObserver(() => {
    const w = canvas.clientWidth;
    if (w && w !== lastWidth) {
      lastWidth = w;
      render();
    }
  }).observe(canvas);
  // The drawing's height follows the window's.
  window.addEventListener("resize", debounce(() => render(), 100));
}
