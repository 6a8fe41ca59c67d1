// The glyph list: asked of the service one request at a time (a request made
// while one is running asks again once it ends) and applied to the store.

import { api } from "./api.js";
import { $ } from "./helpers.js";
import { emit, state } from "./store.js";

let glyphRequest = null;
let glyphAgain = false;

export function refreshGlyphs({ reload = false } = {}) {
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
      emit("glyph-error");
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

// Alphabet order: Ё right after Е and ё after е, as the Russian alphabet
// has them; everything else by code point.
export function alphabetKey(ch) {
  const cp = ch.codePointAt(0);
  if (cp === 0x401) return 0x415 + 0.5;
  if (cp === 0x451) return 0x435 + 0.5;
  return cp;
}

function applyGlyphList(list, savedAtStart) {
  state.list = list;
  state.entries = new Map();
  state.order = [];
  for (const entry of list.glyphs || []) {
    state.entries.set(entry.char, entry);
    state.order.push(entry.char);
  }
  state.order.sort((a, b) => alphabetKey(a) - alphabetKey(b));
  state.composed = new Map();
  for (const entry of Array.isArray(list.composed) ? list.composed : []) {
    if (typeof entry.char !== "string" || state.entries.has(entry.char)) continue;
    state.composed.set(entry.char, { ...entry, unicode_val: entry.char.codePointAt(0) });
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
  if (state.selected !== null && !state.entries.has(state.selected) && !state.composed.has(state.selected))
    state.selected = null;
  $("uniform-scale").textContent = typeof list.scale === "number" ? list.scale.toFixed(5) : "–";
  emit("glyphs");
}
