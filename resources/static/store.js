// The page's shared state and the events that tell its parts what changed.
//
// Modules read `state` directly and change it only through the module that
// owns each part (settings, glyph list, grid selection, adjustment, sample).
// They react to changes made elsewhere with `on(event, fn)`:
//
//   "config"       the configuration was applied (state.config is new)
//   "glyphs"       a glyph list was applied (state.list, entries, order)
//   "glyph-error"  the glyph list could not be read (state.glyphError)
//   "select"       the selected glyph was set: fn({ before, ch })
//   "transform"    an adjustment of glyph `ch` was made here and is drawn
//                  before the service has it: fn(ch)
//   "tab"          the centre shows another tab: fn(name), "glyphs" or
//                  "sample"
//   "sheets-changed"  a sheet file changed on disk (the glyph list is asked
//                  for again right after)
//   "flush"        the fonts are about to be generated: fn(waits), where a part
//                  with changes still to send pushes the promise of their save
//   "row-select"   a row of a sheet was selected in the sheet view, or none:
//                  fn(state.sheetRow), {sheet, row} or null
//   "history"      a step was added to the undo history
//   "live-font"    the live font was swapped in: fn(family)
//   "marks"        the mark offset of composed letter `ch` was changed here: fn(ch)
//
// Listeners run at once, in the order they were added, inside the call that
// made the change.

import * as geo from "./geometry.js";

export const state = {
  config: {},
  schema: new Map(), // key -> the settings schema's row (GET /api/settings/schema)
  list: null, // the last glyph list reply
  entries: new Map(), // char -> glyph entry
  order: [], // chars in list order
  // The letters the font composes from drawn ones (the list's "composed"):
  // char -> {char, unicode, unicode_val, recipe, mark_offset}, in code point order.
  composed: new Map(),
  markLocal: new Map(), // char -> {x, y}: mark offsets changed here, not saved yet
  selected: null,
  sheetRow: null, // the row selected in the sheet view: {sheet, row}
  // Adjustments made here that the last glyph list does not show yet:
  // char -> {t, seq, error}. The card and the panel draw these at once.
  local: new Map(),
  editSeq: new Map(), // char -> number of the latest local change
  savedSeq: new Map(), // char -> number of the latest change the service took
  gestureStart: new Map(), // char -> adjustment before the edits not yet saved
  // The undo history: a glyph's adjustment {ch, before, after}, or another
  // part's step {label, apply(redo)} (a baseline move of the sheet view).
  history: [],
  future: [],
  generation: null, // {files, errors, scale, stem}
  generatedCodePoints: null,
  sampleFont: null, // {family, face}
  sampleCount: 0,
  sampleSeen: false,
  glyphError: null,
};

const listeners = new Map(); // event name -> [fn]

export function pushHistory(item) {
  state.history.push(item);
  if (state.history.length > 200) state.history.shift();
  state.future = [];
  emit("history");
}

// Adds `fn` for `event`; returns a function that removes it again.
export function on(event, fn) {
  if (!listeners.has(event)) listeners.set(event, []);
  listeners.get(event).push(fn);
  return () => {
    const list = listeners.get(event);
    const i = list.indexOf(fn);
    if (i >= 0) list.splice(i, 1);
  };
}

export function emit(event, ...args) {
  for (const fn of [...(listeners.get(event) || [])]) fn(...args);
}

// A setting's default, as the service's schema states it.
export function defaultOf(key) {
  const row = state.schema.get(key);
  return row ? row.default : undefined;
}

export function metrics() {
  const m = (state.list && state.list.metrics) || {};
  const c = state.config;
  const num = (v, d) => (typeof v === "number" && Number.isFinite(v) ? v : d);
  const d = (key) => num(defaultOf(key), 0);
  return {
    ascender: num(m.ascender, num(c.ascender, d("ascender"))),
    descender: num(m.descender, num(c.descender, d("descender"))),
    left_bearing: num(m.left_bearing, d("left_bearing")),
    right_bearing: num(m.right_bearing, d("right_bearing")),
    tracking: num(m.tracking, d("tracking")),
    cap_height: num(c.cap_height, d("cap_height")),
    x_height: num(c.x_height, d("x_height")),
  };
}

export function currentTransform(ch) {
  const loc = state.local.get(ch);
  if (loc) return loc.t;
  const entry = state.entries.get(ch);
  return entry ? geo.transformOf(entry) : { ...geo.NEUTRAL };
}

// What a card or the panel shows for a glyph: the service's entry, or the
// entry redrawn for an adjustment still on its way.
export function viewOf(ch) {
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

// The mark offset of a composed letter as the page shows it: a change made
// here first, else the list's stored one.
export function markOffsetOf(ch) {
  const loc = state.markLocal.get(ch);
  if (loc) return loc;
  const entry = state.composed.get(ch);
  const o = entry && entry.mark_offset;
  const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return { x: num(o && o.x), y: num(o && o.y) };
}

export function outsideOf(view) {
  if (!state.list) return { above: false, below: false };
  const m = metrics();
  return geo.outsideMetrics(view.entry, view.t, state.list.scale, m.ascender, m.descender);
}
