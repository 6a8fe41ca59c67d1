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
import { emit, on, pushHistory, state } from "./store.js";
import { codedText, t } from "./i18n.js";

const SAVE_DELAY_MS = 300;
const GUTTER_PX = 40; // room left of the drawing for the knobs and row labels
const KNOB_RADIUS_PX = 7; // the baseline handle: 14 px across on screen
const MIN_HEIGHT_PX = 110;
const DEFAULT_MIN_HEIGHT_PX = 160;
const DEFAULT_HEIGHT_SHARE = 0.36; // of the centre column's height
const MAX_HEIGHT_SHARE = 0.8;
const MAX_ZOOM = 40;
const ZOOM_STEP = 1.5;
const PAN_THRESHOLD_PX = 4;
const COLLAPSED_KEY = "kestrelle.sheetPane.collapsed";
const HEIGHT_KEY = "kestrelle.sheetPane.height";

let data = null; // the last GET /api/sheets reply, {sheets, dropped}
let shown = null; // name of the sheet drawn ("en" / "ru")
let layout = null; // {unit, vx, vy}: SVG units per pixel and the view's top left corner
let dragging = null; // {sheet, row, pointerId}
let renderWanted = false; // a full redraw waits for the drag to end
let loads = 0; // sheet replies applied, shown on the pane for the page tests

// The view: zoom 1 shows the whole sheet; `centre` is the sheet point at the
// middle of the drawing area (null: the sheet's middle). `frame` is what the
// last drawing measured: the content box, canvas size and units per pixel.
let zoom = 1;
let centre = null;
let frame = null;
let paneHeight = null; // px, chosen by the user; null: a share of the column
let panning = null; // {pointerId, x, y, moved, rowNode, target}
let viewSheet = null; // the sheet `centre` and `zoom` belong to

// Baseline moves not yet in the undo history: "sheet/row" -> baseline
// before the first of them.
const moveStart = new Map();

// Baselines moved here that the service has not confirmed yet:
// "sheet/row" -> {baseline, seq}. The view draws these at once.
const pending = new Map();
const saveTimers = new Map();
let saveSeq = 0;
let saveChain = Promise.resolve();

const keyOf = (sheet, row) => `${sheet}/${row}`;

// Why a sheet could not be read, in the page's language.
function sheetError(s) {
  return codedText(text(s.error), s.error_code, s.error_params);
}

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
      showMessage($("sheet-status"), t("Could not read the sheets: {error}", { error: err.message }), "error");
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
    const rows = list.map((d) => `“${d.chars}”`).join(", ");
    const n = list.length;
    lines.push(n === 1
      ? t("{n} baseline correction no longer fits a row of the {sheet} sheet and is not applied (made for the row {rows}).", { n, sheet, rows })
      : t("{n} baseline corrections no longer fit rows of the {sheet} sheet and are not applied (made for the rows {rows}).", { n, sheet, rows }));
  }
  node.textContent = lines.join(" ") + " " + t("The next baseline change removes it from the settings.");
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
    frame = null;
    empty.hidden = false;
    empty.textContent = !data
      ? t("Reading the sheets…")
      : s && !s.read
        ? t("The {sheet} sheet could not be read: {error}", { sheet: s.sheet, error: sheetError(s) || t("no reason given") })
        : t("No sheet with glyphs to show.");
    paintSelection();
    showZoom();
    return;
  }
  empty.hidden = true;
  const width = canvas.clientWidth;
  if (!width) {
    renderWanted = true; // hidden: drawn when it shows
    return;
  }
  if (viewSheet !== s.sheet) {
    viewSheet = s.sheet;
    zoom = 1;
    centre = null;
  }
  const [ex0, ey0, ex1, ey1] = s.extent;
  let top = ey0;
  let bottom = ey1;
  for (const r of s.rows) {
    top = Math.min(top, r.top, appliedBaseline(s.sheet, r), r.found_baseline);
    bottom = Math.max(bottom, r.bottom, appliedBaseline(s.sheet, r), r.found_baseline);
  }
  const pad = Math.max((bottom - top) * 0.04, (ex1 - ex0) * 0.01, 1);
  const box = { x: ex0 - pad, y: top - pad, w: ex1 - ex0 + 2 * pad, h: bottom - top + 2 * pad };
  frame = { box, width, height: canvasHeight(box, width) };

  // Bands and lines reach far beyond the sheet, so a pan never shows their ends.
  const bx0 = box.x - 20 * box.w;
  const bw = 41 * box.w;
  const bands = svg("g", { class: "bands" });
  const glyphs = svg("g", { class: "sheet-glyphs" });
  const lines = svg("g", { class: "baselines" });
  const labels = svg("g", { class: "row-labels" });
  for (const r of s.rows) {
    const band = svg("rect", {
      class: "row-band" + (r.uncertain ? " uncertain" : "") + (r.row % 2 ? " odd" : ""),
      "data-row": r.row,
      x: fmt(bx0, 3),
      y: fmt(r.top, 3),
      width: fmt(bw, 3),
      height: fmt(Math.max(r.bottom - r.top, box.h / 1000), 3),
    });
    band.append(svg("title", {}, rowTitle(s.sheet, r)));
    bands.append(band);
    lines.append(
      svg("line", { class: "found-line", "data-row": r.row, x1: fmt(bx0, 3), x2: fmt(bx0 + bw, 3) }),
      svg("line", { class: "baseline-line", "data-row": r.row, x1: fmt(bx0, 3), x2: fmt(bx0 + bw, 3) }),
      svg("line", { class: "baseline-hit", "data-row": r.row, x1: fmt(bx0, 3), x2: fmt(bx0 + bw, 3) },
        svg("title", {}, t("Row {row}: drag to move its baseline", { row: r.row }))),
      svg("circle", { class: "baseline-knob", "data-row": r.row },
        svg("title", {}, t("Row {row}: drag to move its baseline", { row: r.row }))),
    );
    labels.append(
      svg("text", {
        class: "row-label" + (r.uncertain ? " uncertain" : ""),
        "data-row": r.row,
        y: fmt((r.top + r.bottom) / 2, 3),
        "text-anchor": "end",
        "dominant-baseline": "middle",
      }, r.uncertain ? `${r.row}?` : String(r.row)),
    );
  }
  for (const g of s.glyphs) {
    glyphs.append(svg("path", {
      class: "sheet-glyph" + (g.in_font ? "" : " not-in-font"),
      "data-char": g.char,
      "data-row": g.row,
      d: g.d,
    }, g.in_font ? null : svg("title", {}, t("{char}: the other sheet's drawing is in the font", { char: g.char }))));
  }
  // The gutter stays clear of the drawing when the sheet is panned under it.
  const gutter = svg("rect", { class: "sheet-gutter" });
  root.replaceChildren(bands, glyphs, gutter, labels, lines);
  placeView();
  for (const r of s.rows) paintBaseline(r.row);
  paintSelection();
}

// The drawing's height on screen: the user's choice, else a share of the
// centre column, and never taller than the sheet drawn across the full width.
function canvasHeight(box, width) {
  const centreNode = document.querySelector(".center");
  const column = centreNode ? centreNode.clientHeight : 600;
  const max = Math.max(MIN_HEIGHT_PX, column * MAX_HEIGHT_SHARE);
  if (paneHeight !== null) return Math.round(Math.min(max, Math.max(MIN_HEIGHT_PX, paneHeight)));
  const fitted = box.h / (box.w / Math.max(width - GUTTER_PX, 40));
  return Math.round(Math.max(Math.min(DEFAULT_MIN_HEIGHT_PX, max), Math.min(fitted, column * DEFAULT_HEIGHT_SHARE)));
}

// SVG units per screen pixel at zoom 1: the whole sheet fits the drawing area.
function fitUnit() {
  const { box, width, height } = frame;
  return Math.max(box.w / Math.max(width - GUTTER_PX, 40), box.h / height);
}

// Keeps the centre on the sheet, so some of it always shows.
function clampCentre() {
  const { box } = frame;
  if (zoom <= 1 || !centre) {
    centre = null;
    return;
  }
  centre = {
    x: Math.min(box.x + box.w, Math.max(box.x, centre.x)),
    y: Math.min(box.y + box.h, Math.max(box.y, centre.y)),
  };
}

// Sets the viewBox for the zoom and centre, and keeps the knobs, labels and
// hit lines their size on screen.
function placeView() {
  if (!frame) return;
  const root = $("sheet-svg");
  const { box, width, height } = frame;
  clampCentre();
  const unit = fitUnit() / zoom;
  const c = centre || { x: box.x + box.w / 2, y: box.y + box.h / 2 };
  const vx = c.x - ((width - GUTTER_PX) / 2 + GUTTER_PX) * unit;
  const vy = c.y - (height / 2) * unit;
  root.setAttribute("viewBox", `${fmt(vx, 3)} ${fmt(vy, 3)} ${fmt(width * unit, 3)} ${fmt(height * unit, 3)}`);
  root.setAttribute("preserveAspectRatio", "xMinYMin meet");
  root.style.height = `${height}px`;
  layout = { unit, vx, vy };
  const gutter = root.querySelector(".sheet-gutter");
  if (gutter) {
    gutter.setAttribute("x", fmt(vx, 3));
    gutter.setAttribute("y", fmt(vy, 3));
    gutter.setAttribute("width", fmt(GUTTER_PX * unit, 3));
    gutter.setAttribute("height", fmt(height * unit, 3));
  }
  for (const node of root.querySelectorAll(".baseline-knob")) {
    node.setAttribute("cx", fmt(vx + (KNOB_RADIUS_PX + 3) * unit, 3));
    node.setAttribute("r", fmt(KNOB_RADIUS_PX * unit, 3));
  }
  for (const node of root.querySelectorAll(".row-label")) {
    node.setAttribute("x", fmt(vx + (GUTTER_PX - 4) * unit, 3));
    node.setAttribute("font-size", fmt(11 * unit, 3));
  }
  $("sheet-pane").dataset.zoom = String(zoom);
  showZoom();
}

function showZoom() {
  const level = $("sheet-zoom-level");
  if (!level) return;
  level.textContent = t("{zoom} %", { zoom: Math.round(zoom * 100) });
  $("sheet-zoom-out").disabled = !frame || zoom <= 1;
  $("sheet-zoom-in").disabled = !frame || zoom >= MAX_ZOOM;
  $("sheet-zoom-fit").disabled = !frame || zoom <= 1;
}

// Zooms by `factor` keeping the sheet point under (px, py), pixels from the
// drawing's top left corner (its middle when not given).
export function zoomBy(factor, px = null, py = null) {
  if (!frame) return;
  const next = Math.min(MAX_ZOOM, Math.max(1, zoom * factor));
  if (next === zoom) return;
  const { width, height, box } = frame;
  const unit = fitUnit() / zoom;
  const c = centre || { x: box.x + box.w / 2, y: box.y + box.h / 2 };
  const vx = c.x - ((width - GUTTER_PX) / 2 + GUTTER_PX) * unit;
  const vy = c.y - (height / 2) * unit;
  const x = px === null ? (width + GUTTER_PX) / 2 : px;
  const y = py === null ? height / 2 : py;
  const p = { x: vx + x * unit, y: vy + y * unit };
  zoom = next;
  const u = fitUnit() / zoom;
  centre = { x: p.x - x * u + ((width - GUTTER_PX) / 2 + GUTTER_PX) * u, y: p.y - y * u + (height / 2) * u };
  placeView();
}

// The selected row of the sheet shown: its box on the sheet.
function selectedRowBox() {
  const sel = state.sheetRow;
  const s = sheetData(shown);
  const r = sel && sel.sheet === shown ? rowData(sel.sheet, sel.row) : null;
  if (!s || !r) return null;
  return [null, Math.min(r.top, appliedBaseline(s.sheet, r)), null, Math.max(r.bottom, appliedBaseline(s.sheet, r))];
}

// A zoom step from the buttons or keys: about the selected row when there is
// one (brought into view), else about the middle.
function zoomStep(factor) {
  const b = selectedRowBox();
  let py = null;
  if (b && layout && frame) {
    const mid = ((b[1] + b[3]) / 2 - layout.vy) / layout.unit;
    if (mid >= 0 && mid <= frame.height) py = mid;
  }
  zoomBy(factor, null, py);
  if (b) reveal(b);
}

function fitView() {
  zoom = 1;
  centre = null;
  placeView();
}

function panBy(dxPx, dyPx) {
  if (!frame || zoom <= 1) return;
  const { box } = frame;
  const unit = fitUnit() / zoom;
  const c = centre || { x: box.x + box.w / 2, y: box.y + box.h / 2 };
  centre = { x: c.x + dxPx * unit, y: c.y + dyPx * unit };
  placeView();
}

// Brings a sheet box [x0, y0, x1, y1] into view when it is outside.
// Brings a sheet box [x0, y0, x1, y1] into view when it is outside; x0 and
// x1 null: only its height counts (a row).
function reveal(b) {
  if (!frame || zoom <= 1 || !layout || !Array.isArray(b) || b.length < 4) return;
  const { width, height, box } = frame;
  const { unit, vx, vy } = layout;
  const c = centre || { x: box.x + box.w / 2, y: box.y + box.h / 2 };
  const next = { ...c };
  if (b[0] !== null && (b[0] < vx + GUTTER_PX * unit || b[2] > vx + width * unit)) next.x = (b[0] + b[2]) / 2;
  if (b[1] < vy || b[3] > vy + height * unit) next.y = (b[1] + b[3]) / 2;
  if (next.x === c.x && next.y === c.y) return;
  centre = next;
  placeView();
}

function rowTitle(sheet, r) {
  const parts = [t("Row {row} of the {sheet} sheet: {chars}", { row: r.row, sheet, chars: r.chars })];
  if (r.uncertain) parts.push(t("Uncertain: too few glyphs stand on a baseline here; check the line."));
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
    node.replaceChildren(el("span", { class: "readout-hint" }, data && drawable(sheetData(shown)) ? t("No row selected.") : ""));
    return;
  }
  const y = appliedBaseline(sel.sheet, r);
  const moved = Math.abs(y - r.found_baseline) > 1e-6;
  const parts = [
    el("b", { class: "readout-row" }, t("Row {row}", { row: r.row })),
    el("span", { class: "readout-chars", title: r.chars }, r.chars),
    el("span", { class: "readout-value", title: t("Baseline used, in sheet units (y down)") }, t("baseline {y}", { y: fmt(y, 2) })),
  ];
  if (moved) parts.push(el("span", { class: "readout-found", title: t("The baseline found in the drawing") }, t("found {y}", { y: fmt(r.found_baseline, 2) })));
  if (moved) parts.push(el("span", { class: "pill corrected" }, t("corrected")));
  if (r.uncertain) parts.push(el("span", { class: "pill uncertain", title: t("Too few glyphs stand on a baseline in this row: check the line") }, t("uncertain")));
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
      title: s.read ? text(s.path) : `${s.sheet}: ${sheetError(s) || t("not read")}`,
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
  if (state.sheetRow) {
    const s = sheetData(state.sheetRow.sheet);
    const r = rowData(state.sheetRow.sheet, state.sheetRow.row);
    if (s && r) reveal([null, Math.min(r.top, appliedBaseline(s.sheet, r)), null, Math.max(r.bottom, appliedBaseline(s.sheet, r))]);
    scrollGridToRow();
  }
}

// Scrolls the grid so the first card of the selected row shows.
function scrollGridToRow() {
  const view = $("glyph-view");
  const card = document.querySelector("#glyph-grid .card.in-row:not([hidden])");
  if (!view || !card) return;
  const v = view.getBoundingClientRect();
  const c = card.getBoundingClientRect();
  if (c.top >= v.top && c.bottom <= v.bottom) return;
  view.scrollTop += c.top - v.top - 8;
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

function moveBaseline(sheet, row, baseline, { immediate = false, record = true } = {}) {
  const key = keyOf(sheet, row);
  const r = rowData(sheet, row);
  if (record && r && !moveStart.has(key)) moveStart.set(key, appliedBaseline(sheet, r));
  if (!record) moveStart.delete(key);
  pending.set(key, { baseline: clean(baseline), seq: ++saveSeq });
  if (sheet === shown) paintBaseline(row);
  renderReadout();
  showMessage($("sheet-status"), t("Saving…"), "busy");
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

// One move of a baseline (a drag, or the key presses before a save) as one
// step of the page's undo history.
function recordMove(sheet, row, before, after, { reset = false } = {}) {
  if (Math.abs(before - after) < 1e-9) return;
  const apply = (redo) => {
    if (sheet !== shown && drawable(sheetData(sheet))) {
      shown = sheet;
      render();
    }
    selectRow({ sheet, row });
    if (redo && reset) {
      const key = keyOf(sheet, row);
      clearTimeout(saveTimers.get(key));
      saveTimers.delete(key);
      pending.delete(key);
      paintBaseline(row);
      queueSave(sheet, row, { reset: true });
    } else {
      moveBaseline(sheet, row, redo ? after : before, { immediate: true, record: false });
    }
  };
  pushHistory({ label: t("Baseline of row {row}", { row }), apply });
}

function commitMove(sheet, row) {
  const key = keyOf(sheet, row);
  if (!moveStart.has(key)) return;
  const before = moveStart.get(key);
  moveStart.delete(key);
  const r = rowData(sheet, row);
  if (r) recordMove(sheet, row, before, appliedBaseline(sheet, r));
}

function queueSave(sheet, row, { reset = false } = {}) {
  const key = keyOf(sheet, row);
  const p = pending.get(key);
  if (!p && !reset) return saveChain;
  if (!reset && !(dragging && dragging.sheet === sheet && dragging.row === row)) commitMove(sheet, row);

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
      if (!pending.size) showMessage($("sheet-status"), reset ? t("Row {row} reset.", { row }) : t("Row {row} saved.", { row }), "ok");
      refreshGlyphs();
    } catch (err) {
      const now = pending.get(key);
      if (now && now.seq === seq) pending.delete(key);
      if (sheet === shown) paintBaseline(row);
      renderReadout();
      showMessage($("sheet-status"), t("Row {row}: {error}", { row, error: err.message }), "error");
    }
  });
  return saveChain;
}

function resetRow() {
  const sel = state.sheetRow;
  if (!sel) return;
  const key = keyOf(sel.sheet, sel.row);
  const r = rowData(sel.sheet, sel.row);
  moveStart.delete(key);
  if (r) recordMove(sel.sheet, sel.row, appliedBaseline(sel.sheet, r), r.found_baseline, { reset: true });
  clearTimeout(saveTimers.get(key));
  saveTimers.delete(key);
  pending.delete(key);
  paintBaseline(sel.row);
  renderReadout();
  showMessage($("sheet-status"), t("Saving…"), "busy");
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

// A press that moves the pointer pans the zoomed sheet: the middle button
// anywhere, the main button off the baseline handles.
function startPan(event) {
  panning = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, moved: false };
  $("sheet-canvas").setPointerCapture(event.pointerId);
}

function onPointerDown(event) {
  if (event.button === 1) {
    event.preventDefault();
    $("sheet-canvas").focus({ preventScroll: true });
    startPan(event);
    return;
  }
  if (event.button !== 0) return;
  const target = event.target;
  const rowNode = target.closest && target.closest("[data-row]");
  $("sheet-canvas").focus({ preventScroll: true });
  const handle = target.classList.contains("baseline-hit") || target.classList.contains("baseline-knob");
  if (!handle && zoom > 1) startPan(event);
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
  // A glyph of this sheet selects its card; one whose drawing in the font is
  // the other sheet's selects that glyph, and the view follows it there.
  if (target.classList.contains("sheet-glyph")) {
    const ch = target.dataset.char;
    if (state.entries.has(ch)) select(ch, { scroll: true });
  }
}

function onPointerMove(event) {
  if (panning && event.pointerId === panning.pointerId) {
    const dx = event.clientX - panning.x;
    const dy = event.clientY - panning.y;
    if (!panning.moved && Math.hypot(dx, dy) < PAN_THRESHOLD_PX) return;
    panning.moved = true;
    $("sheet-canvas").classList.add("panning");
    panning.x = event.clientX;
    panning.y = event.clientY;
    panBy(-dx, -dy);
    return;
  }
  if (!dragging || event.pointerId !== dragging.pointerId) return;
  const y = sheetY(event);
  if (y === null) return;
  const rounded = Math.round(y * 10) / 10;
  const r = rowData(dragging.sheet, dragging.row);
  if (!r || Math.abs(rounded - appliedBaseline(dragging.sheet, r)) < 1e-9) return;
  moveBaseline(dragging.sheet, dragging.row, rounded);
}

function endDrag(event) {
  if (panning && event.pointerId === panning.pointerId) {
    const canvas = $("sheet-canvas");
    if (canvas.hasPointerCapture(event.pointerId)) canvas.releasePointerCapture(event.pointerId);
    canvas.classList.remove("panning");
    panning = null;
    return;
  }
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
  } else {
    commitMove(sheet, row);
  }
  if (renderWanted) render();
}

// Keys while the sheet view has the focus: ↑ ↓ move the selected row's
// baseline (1 unit, Shift 10, Alt 0.1), [ ] select the row above / below,
// Esc drops the selection, + − zoom and 0 shows the whole sheet; ← → pan the
// zoomed sheet (they never move the selected glyph here).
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
      panBy((event.key === "ArrowLeft" ? -1 : 1) * (event.shiftKey ? 200 : 40), 0);
      return true;
    case "+":
    case "=":
      event.preventDefault();
      zoomStep(ZOOM_STEP);
      return true;
    case "-":
    case "−":
      event.preventDefault();
      zoomStep(1 / ZOOM_STEP);
      return true;
    case "0":
      event.preventDefault();
      fitView();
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

// The handle under the drawing sets its height (remembered in this browser).
function setPaneHeight(px, { store = true } = {}) {
  paneHeight = Math.round(px);
  if (store) {
    try {
      localStorage.setItem(HEIGHT_KEY, String(paneHeight));
    } catch {
      // Storage off: the height holds until the page reloads.
    }
  }
  if (frame) {
    frame.height = canvasHeight(frame.box, frame.width);
    placeView();
  }
  const handle = $("sheet-resize");
  if (frame) handle.setAttribute("aria-valuenow", String(frame.height));
}

function bindResizer() {
  try {
    const stored = Number(localStorage.getItem(HEIGHT_KEY));
    if (Number.isFinite(stored) && stored > 0) paneHeight = stored;
  } catch {
    paneHeight = null;
  }
  const handle = $("sheet-resize");
  let drag = null;
  handle.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || !frame) return;
    event.preventDefault();
    drag = { pointerId: event.pointerId, y: event.clientY, height: frame.height };
    handle.setPointerCapture(event.pointerId);
    handle.classList.add("active");
  });
  handle.addEventListener("pointermove", (event) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    setPaneHeight(drag.height + event.clientY - drag.y, { store: false });
  });
  const end = (event) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    drag = null;
    handle.classList.remove("active");
    if (frame) setPaneHeight(frame.height);
  };
  handle.addEventListener("pointerup", end);
  handle.addEventListener("pointercancel", end);
  handle.addEventListener("keydown", (event) => {
    if (!frame || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    event.stopPropagation();
    setPaneHeight(frame.height + (event.key === "ArrowDown" ? 1 : -1) * (event.shiftKey ? 80 : 20));
  });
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
on("select", ({ ch }) => {
  // A glyph chosen anywhere shows on its own sheet.
  const entry = ch !== null ? state.entries.get(ch) : null;
  if (entry && entry.sheet && entry.sheet !== shown && drawable(sheetData(entry.sheet))) {
    shown = entry.sheet;
    if (state.sheetRow && state.sheetRow.sheet !== shown) selectRow(null);
    render();
  } else {
    paintSelection();
  }
  const g = entry && sheetData(shown) ? sheetData(shown).glyphs.find((x) => x.char === ch && x.in_font) : null;
  if (g && Array.isArray(g.bbox)) reveal(g.bbox);
  else if (entry && Array.isArray(entry.bbox)) reveal(entry.bbox);
});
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
  // Ctrl (or ⌘) and the wheel zoom at the pointer; the wheel alone pans a
  // zoomed sheet and scrolls the page otherwise.
  canvas.addEventListener("wheel", (event) => {
    if (!frame) return;
    const rect = $("sheet-svg").getBoundingClientRect();
    if (event.ctrlKey || event.metaKey) {
      event.preventDefault();
      const factor = Math.exp(-Math.max(-100, Math.min(100, event.deltaY)) / 200);
      zoomBy(factor, event.clientX - rect.left, event.clientY - rect.top);
    } else if (zoom > 1) {
      event.preventDefault();
      const dx = event.shiftKey ? event.deltaY : event.deltaX;
      const dy = event.shiftKey ? 0 : event.deltaY;
      panBy(dx, dy);
    }
  }, { passive: false });
  $("sheet-zoom-in").addEventListener("click", () => zoomStep(ZOOM_STEP));
  $("sheet-zoom-out").addEventListener("click", () => zoomStep(1 / ZOOM_STEP));
  $("sheet-zoom-fit").addEventListener("click", fitView);
  bindResizer();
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
