// The settings form: names and metrics, saved shortly after the last change,
// and the sheet paths shown in the header and the folder section.

import { api } from "./api.js";
import { refreshGlyphs } from "./glyphs.js";
import { $, debounce, dirName, el, ltr, showMessage, text } from "./helpers.js";
import { defaultOf, emit, on, state } from "./store.js";
import { codedText, detailMessage, t } from "./i18n.js";

const SETTINGS_DELAY_MS = 450;

const settingsInputs = () => [...document.querySelectorAll("#settings-form [data-key]")];
const dirtySettings = new Set();
// Values the service refused (the field keeps what was typed, with the reason
// under it) and stored values it could not use (from the glyph list).
const refusals = new Map();
const storedWarnings = new Map();

const settingInput = (key) =>
  settingsInputs().find((input) => input.dataset.key === key) || null;

// The note under a field: a refusal first, else a warning about the stored value.
function showFieldNote(key) {
  const input = settingInput(key);
  if (!input) return;
  const field = input.closest(".field");
  const refusal = refusals.get(key);
  const message = refusal || storedWarnings.get(key);
  let note = field.querySelector(".field-note");
  if (refusal) input.setAttribute("aria-invalid", "true");
  if (!message) {
    if (note) note.remove();
    return;
  }
  if (!note) {
    note = el("small", { class: "field-note", role: "alert" });
    field.append(note);
  }
  note.className = "field-note " + (refusal ? "error" : "warning");
  note.textContent = message;
}

function setRefusal(key, message) {
  if (message) refusals.set(key, message);
  else refusals.delete(key);
  if (!message) settingInput(key)?.removeAttribute("aria-invalid");
  showFieldNote(key);
}

// The refused values of a settings save, each with its field's label.
function refusedSummary(refused, details) {
  return Object.keys(refused)
    .map((key) => {
      const input = settingInput(key);
      const label = input ? input.closest(".field").querySelector("span").textContent : key;
      return `${label}: ${detailMessage(details && details[key], text(refused[key]))}`;
    })
    .join("; ");
}

export function fileStem(cfg) {
  const family = "family_name" in cfg ? text(cfg.family_name) : text(defaultOf("family_name"));
  const style = "style_name" in cfg ? text(cfg.style_name) : text(defaultOf("style_name"));
  return `${family}-${style}`.replaceAll(" ", "");
}

// Takes the settings schema: the fields get their ranges, lengths and hints
// from it, and defaultOf() its defaults.
export async function loadSchema() {
  const reply = await api.settingsSchema();
  state.schema = new Map(reply.settings.map((row) => [row.key, row]));
  for (const input of settingsInputs()) {
    const row = state.schema.get(input.dataset.key);
    if (!row) continue;
    if (row.kind === "whole") {
      input.min = String(row.min);
      input.max = String(row.max);
    }
    if (row.max_length) input.maxLength = row.max_length;
    if (!input.title) input.title = row.description;
  }
}

export function applyConfig(cfg, { force = false } = {}) {
  state.config = cfg || {};
  for (const input of settingsInputs()) {
    const key = input.dataset.key;
    if (!(key in state.config)) continue;
    if (force) setRefusal(key, null);
    if (!force && (dirtySettings.has(key) || refusals.has(key) || document.activeElement === input)) continue;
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
  emit("config");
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
  setRefusal(key, null);
  if (key === "family_name" || key === "style_name") {
    $("file-stem").textContent = fileStem({ ...state.config, [key]: input.value });
  }
  const read = readSetting(input);
  if (!read.ok) {
    input.setAttribute("aria-invalid", "true");
    const label = input.closest(".field").querySelector("span").textContent;
    showMessage($("settings-status"), t("{field}: a whole number is needed.", { field: label }), "error");
    return;
  }
  input.removeAttribute("aria-invalid");
  showMessage($("settings-status"), t("Saving…"), "busy");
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
    const metricsSent = () =>
      sent.some(([key]) => !["family_name", "style_name", "version", "copyright", "designer", "manufacturer"].includes(key));
    try {
      const reply = await api.saveConfig(body);
      for (const [key] of sent) setRefusal(key, null);
      applyConfig({ ...state.config, ...reply.config });
      const anyInvalid = settingsInputs().some((i) => i.getAttribute("aria-invalid") === "true");
      if (!anyInvalid && !dirtySettings.size) showMessage($("settings-status"), t("Saved."), "ok");
      if (metricsSent()) refreshGlyphs();
    } catch (err) {
      const refused = err.data && err.data.errors && typeof err.data.errors === "object" ? err.data.errors : null;
      if (refused && err.data.config && typeof err.data.config === "object") {
        // Values no font can hold: those keys keep their stored values and
        // the fields show why; the other keys of the same save were taken.
        const details = err.data.details && typeof err.data.details === "object" ? err.data.details : {};
        for (const [key] of sent) setRefusal(key, key in refused ? detailMessage(details[key], text(refused[key])) : null);
        applyConfig({ ...state.config, ...err.data.config });
        showMessage($("settings-status"), t("Not saved: {error}", { error: refusedSummary(refused, err.data.details) }), "error");
        if (metricsSent()) refreshGlyphs();
        return;
      }
      for (const [key] of sent) dirtySettings.add(key);
      showMessage($("settings-status"), t("Settings not saved: {error}", { error: err.message }), "error");
    }
  });
  return settingsChain;
}

async function applyRecommended() {
  const button = $("recommended");
  button.disabled = true;
  await flushSettings();
  try {
    const reply = await api.applyRecommendedMetrics();
    for (const input of settingsInputs()) if (input.hasAttribute("data-int")) dirtySettings.delete(input.dataset.key);
    applyConfig(reply.config, { force: true });
    showMessage($("settings-status"), t("Recommended metrics applied."), "ok");
    refreshGlyphs();
  } catch (err) {
    showMessage($("settings-status"), t("Could not apply the recommended metrics: {error}", { error: err.message }), "error");
  } finally {
    button.disabled = false;
  }
}

export async function refreshConfig() {
  try {
    applyConfig(await api.config());
  } catch (err) {
    showMessage($("settings-status"), t("Could not read the settings: {error}", { error: err.message }), "error");
  }
}

// Sends the changes still waiting; resolves when every save so far is done.
export function flushSettings() {
  saveSettingsSoon.flush();
  return settingsChain;
}

// The heights the font will state, from the glyph list: measured on the flat
// capitals and on x as drawn, or the configured ones when those are missing.
function showStatedHeights() {
  const m = state.list && state.list.metrics;
  const node = $("stated-heights");
  const capitals = m && m.scale_basis === "capitals";
  $("scale-badge").title =
    t("Uniform scale: font units per SVG unit, the same for every glyph.") + " " +
    (capitals ? t("The capitals as drawn reach the cap height.") : t("The tallest glyph above its baseline reaches the cap height."));
  if (!m || typeof m.stated_cap_height !== "number" || typeof m.stated_x_height !== "number") {
    node.textContent = "";
    return;
  }
  const has = (chars) => chars.some((c) => state.entries.has(c));
  const how = (measured) => (measured ? t("measured") : t("as set"));
  node.replaceChildren(
    t("Font states cap height") + " ",
    el("b", {}, String(m.stated_cap_height)),
    ` (${how(has(["H", "I", "E", "T", "Н", "П", "Т"]))})${t(", x-height")} `,
    el("b", {}, String(m.stated_x_height)),
    ` (${how(has(["x", "х"]))}).`,
    ...scaleGlyphsNote(m),
  );
}

// Which glyphs reach the cap height at the uniform scale.
function scaleGlyphsNote(m) {
  const chars = Array.isArray(m.scale_glyphs) ? m.scale_glyphs.map(text) : [];
  if (!chars.length) return [];
  const shown = chars.length > 12 ? [...chars.slice(0, 12), "…"] : chars;
  const what = m.scale_set_by === "capitals" ? t("the median of the capitals") : t("the tallest glyph");
  return [` ${t("Scale set by")} `, el("span", { id: "scale-glyphs" }, shown.join(" ")), ` (${what}).`];
}

on("glyphs", showStatedHeights);

// Stored values no font can hold (a settings file edited by hand): the glyph
// list names each one, with the value it used instead, under its field.
function showStoredWarnings() {
  const warnings = state.list && Array.isArray(state.list.warnings) ? state.list.warnings.map(text) : [];
  const details = state.list && Array.isArray(state.list.warning_details) ? state.list.warning_details : [];
  const before = [...storedWarnings.keys()];
  storedWarnings.clear();
  warnings.forEach((english, i) => {
    const detail = details[i] || {};
    const key = typeof detail.params?.key === "string" ? detail.params.key : english.split(" ", 1)[0];
    const warning = codedText(english, detail.code, detail.params);
    if (settingInput(key)) storedWarnings.set(key, t("The settings file holds a value no font can hold: {warning}.", { warning }));
  });
  for (const key of new Set([...before, ...storedWarnings.keys()])) showFieldNote(key);
}

on("glyphs", showStoredWarnings);

export function bindSettings() {
  const settings = $("settings-form");
  settings.addEventListener("input", onSettingInput);
  settings.addEventListener("submit", (e) => e.preventDefault());
  settings.addEventListener("focusout", () => saveSettingsSoon.flush());
  $("recommended").addEventListener("click", applyRecommended);
}
