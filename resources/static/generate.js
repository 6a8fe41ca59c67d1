// Generation of the fonts and the download links of the files written.

import { api, downloadUrl } from "./api.js";
import { flushSaves } from "./adjust.js";
import { refreshGlyphs } from "./glyphs.js";
import { $, el, fmt, text } from "./helpers.js";
import { loadSampleFont } from "./sample.js";
import { fileStem, flushSettings } from "./settings.js";
import { emit, on, state } from "./store.js";
import { codedText, t } from "./i18n.js";

const FORMATS = ["otf", "ttf", "woff2"];
const SETTINGS_PREFIX = "Settings: ";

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
      a.title = t("Save {file}", { file: name });
    } else {
      a.removeAttribute("href");
      a.removeAttribute("download");
      a.setAttribute("aria-disabled", "true");
      a.title = stale ? t("The names changed: generate again") : t("Generate first");
    }
  }
}

export async function generate() {
  const button = $("generate");
  if (button.disabled) return;
  button.disabled = true;
  button.setAttribute("aria-busy", "true");
  $("generate-label").textContent = t("Generating…");
  const status = $("gen-status");
  status.replaceChildren(el("span", { class: "gen-idle" }, t("Reading the sheets and writing the fonts…")));
  await flushSettings();
  await flushSaves();
  // Other parts with changes on their way add the promise of their saves.
  const waits = [];
  emit("flush", waits);
  await Promise.all(waits);
  const started = performance.now();
  try {
    const reply = await api.generate();
    const seconds = (performance.now() - started) / 1000;
    const files = reply.files && typeof reply.files === "object" ? reply.files : {};
    // Each error in the page's language from its code in `details`, else as
    // written. "Settings: …" is named by the setting's own problem.
    const details = Array.isArray(reply.details) ? reply.details : [];
    const errors = Array.isArray(reply.errors)
      ? reply.errors.map((e, i) => {
        const english = text(e);
        const d = details[i] || {};
        return english.startsWith(SETTINGS_PREFIX)
          ? t("Settings: {problem}", { problem: codedText(english.slice(SETTINGS_PREFIX.length), d.code, d.params) })
          : codedText(english, d.code, d.params);
      })
      : [];
    state.generation = { files, errors, scale: reply.scale, stem: fileStem(state.config) };
    const names = FORMATS.filter((f) => typeof files[f] === "string");
    const parts = [
      el("span", { class: "gen-result " + (errors.length ? "error" : "ok") },
        errors.length ? (names.length ? t("Some formats failed") : t("Generation failed")) : t("✓ Fonts written in {seconds} s", { seconds: seconds.toFixed(1) })),
    ];
    if (names.length) {
      // One generation names every file after the same family and style:
      // the name once, then one chip per format.
      const stems = new Set(names.map((f) => files[f].replace(/\.[^.]*$/, "")));
      const stem = stems.size === 1 ? [...stems][0] : "";
      parts.push(el("span", { class: "gen-files", title: t("Written to the output folder: {files}", { files: names.map((f) => files[f]).join(", ") }) },
        stem ? el("span", { class: "gen-stem" }, stem) : null,
        ...names.map((f) => el("span", { class: "chip", "data-file": files[f] }, stem ? files[f].slice(stem.length) : files[f]))));
    }
    if (typeof reply.scale === "number" && reply.scale) parts.push(el("span", { class: "gen-scale" }, t("scale") + " ", el("b", {}, fmt(reply.scale, 5))));
    if (errors.length) parts.push(el("div", { class: "gen-errors" }, ...errors.map((e) => el("div", { class: "gen-error" }, e))));
    status.replaceChildren(...parts);
    updateDownloads();
    emit("generated");
    refreshGlyphs();
    if (names.includes("woff2")) await loadSampleFont(files.woff2);
  } catch (err) {
    state.generation = null;
    updateDownloads();
    emit("generated");
    status.replaceChildren(
      el("span", { class: "gen-result error" }, t("Generation failed")),
      el("div", { class: "gen-errors" }, el("div", { class: "gen-error" }, err.message)));
  } finally {
    button.disabled = false;
    button.removeAttribute("aria-busy");
    $("generate-label").textContent = t("Generate fonts");
  }
}

// New names make the files written before stale.
on("config", updateDownloads);

export function bindGenerate() {
  $("generate").addEventListener("click", generate);
}
