// The sample text in the font just generated, and the two tabs (glyphs and
// sample) of the centre.

import { downloadUrl } from "./api.js";
import * as geo from "./geometry.js";
import { $, el } from "./helpers.js";
import { emit, state } from "./store.js";
import { serviceMessage, t } from "./i18n.js";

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

export async function loadSampleFont(fileName) {
  const n = ++state.sampleCount;
  const family = `Kestrelle Sample ${n}`;
  // A fresh query each time, so the browser never shows an earlier build.
  const url = downloadUrl("woff2");
  const face = new FontFace(family, `url("${url}${url.includes("?") ? "&" : "?"}v=${Date.now()}-${n}")`);
  try {
    await face.load();
  } catch (err) {
    const status = $("gen-status");
    status.append(el("div", { class: "gen-errors" }, el("div", { class: "gen-error" }, t("The new WOFF2 could not be loaded for the sample: {error}", { error: err.message || err }))));
    return;
  }
  document.fonts.add(face);
  if (state.sampleFont) document.fonts.delete(state.sampleFont.face);
  state.sampleFont = { family, face, fileName };
  state.generatedCodePoints = new Set([...state.order, ...state.composed.keys()].map((ch) => ch.codePointAt(0)));
  $("sample-font-name").textContent = fileName;
  $("sample-font-meta").textContent = t("loaded {time}", { time: new Date().toLocaleTimeString() });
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

// The live font: the service builds a font in memory after every change
// and announces it (font-ready, with its version); the sample and the
// kerning preview swap it in. Meanwhile a quiet mark says it is updating.
let liveShown = 0; // the version shown
let liveLoading = null; // the version being loaded
let liveWanted = 0; // the newest version announced
let changesSince = 0; // changes seen since the newest announcement

export function markLiveUpdating() {
  changesSince += 1;
  showLiveMark();
}

function showLiveMark() {
  const updating = changesSince > 0 || liveLoading !== null || liveWanted > liveShown;
  for (const id of ["live-font-mark", "kern-live-mark"]) {
    const node = $(id);
    if (node) node.hidden = !updating;
  }
  document.body.dataset.liveFont = updating ? "updating" : "ready";
}

export async function loadLiveFont(version) {
  if (typeof version === "number") {
    if (version > liveWanted) changesSince = 0;
    liveWanted = Math.max(liveWanted, version);
  }
  if (liveLoading !== null) return; // the one in flight fetches again when done
  const target = liveWanted;
  liveLoading = target;
  showLiveMark();
  try {
    const res = await fetch(`/api/live-font?v=${target}`, { cache: "no-store" });
    if (!res.ok) {
      // The service says why (settings no font can hold...), in the page's language.
      let data = null;
      try {
        data = await res.json();
      } catch {
        // not JSON: the status says it
      }
      const said = data && typeof data.code === "string" ? serviceMessage(data) : "";
      throw Object.assign(new Error(said || `status ${res.status}`), { worded: Boolean(said) });
    }
    const got = Number(res.headers.get("X-Font-Version")) || target;
    const family = `Kestrelle Live ${got}`;
    const face = new FontFace(family, await res.arrayBuffer());
    await face.load();
    if (got >= liveShown) {
      document.fonts.add(face);
      if (state.sampleFont) document.fonts.delete(state.sampleFont.face);
      state.sampleFont = { family, face, fileName: "live font" };
      state.generatedCodePoints = new Set([...state.order, ...state.composed.keys()].map((ch) => ch.codePointAt(0)));
      liveShown = got;
      liveWanted = Math.max(liveWanted, got);
      $("sample-font-name").textContent = t("Live font");
      $("sample-font-meta").textContent = t("updated {time}", { time: new Date().toLocaleTimeString() });
      $("sample-empty").hidden = true;
      $("sample-body").hidden = false;
      document.body.dataset.sampleFont = family;
      document.body.dataset.liveVersion = String(got);
      renderSample();
      emit("live-font", family);
    }
  } catch (err) {
    $("sample-font-meta").textContent = err.worded ? err.message : t("the live font could not be loaded: {error}", { error: err.message || err });
  } finally {
    liveLoading = null;
    if (liveWanted > liveShown && liveWanted > target) loadLiveFont();
    showLiveMark();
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
  note.textContent = missing.size ? t("Not in the font, shown in a fallback face: {chars}", { chars: [...missing].join(" ") }) : "";
}

function setPreset(name) {
  if (!(name in SAMPLE_PRESETS)) return;
  $("sample-input").value = SAMPLE_PRESETS[name];
  renderSample();
}

export function setTab(name) {
  const sample = name === "sample";
  $("tab-glyphs").setAttribute("aria-selected", String(!sample));
  $("tab-sample").setAttribute("aria-selected", String(sample));
  $("glyph-view").hidden = sample;
  $("sample-view").hidden = !sample;
  $("filters").style.visibility = sample ? "hidden" : "";
  if (sample) $("sample-badge").hidden = true;
  emit("tab", name);
}

export function bindSample() {
  $("tab-glyphs").addEventListener("click", () => setTab("glyphs"));
  $("tab-sample").addEventListener("click", () => setTab("sample"));
  $("sample-input").addEventListener("input", renderSample);
  for (const b of document.querySelectorAll("[data-preset]"))
    b.addEventListener("click", () => setPreset(b.dataset.preset));
  $("sample-input").value = SAMPLE_PRESETS.pangrams;
}
