// The web kit downloads (CSS, specimen, everything as a zip) and the font
// report panel: after each generation the page asks the service what a font
// validator says about the files and which languages the font covers.

import { api, downloadUrl } from "./api.js";
import { $, el, text } from "./helpers.js";
import { fileStem } from "./settings.js";
import { on, state } from "./store.js";
import { codedText, count, t as tr } from "./i18n.js";

const KIT = [
  { kind: "css", name: (stem) => `${stem}.css` },
  { kind: "specimen", name: (stem) => `${stem}-specimen.html` },
  { kind: "zip", name: (stem) => `${stem}.zip` },
];
const STATUS_MARK = { pass: "✓", warn: "!", fail: "✗" };

// The kit is there when the TTF was written: the CSS, the specimen and the
// zip are made from it.
function updateKitLinks() {
  const gen = state.generation;
  const stale = gen && gen.stem !== fileStem(state.config);
  const ready = gen && gen.files && typeof gen.files.ttf === "string" && !stale;
  for (const k of KIT) {
    const a = $(`download-${k.kind}`);
    if (ready) {
      const name = k.name(gen.stem);
      a.setAttribute("href", downloadUrl(k.kind));
      a.setAttribute("download", name);
      a.setAttribute("aria-disabled", "false");
      a.title = tr("Save {file}", { file: name });
    } else {
      a.removeAttribute("href");
      a.removeAttribute("download");
      a.setAttribute("aria-disabled", "true");
      a.title = stale ? tr("The names changed: generate again") : tr("Generate first");
    }
  }
}

function glyphChips(glyphs) {
  if (!Array.isArray(glyphs) || !glyphs.length) return null;
  const shown = glyphs.slice(0, 24).map((g) => {
    const t = text(g);
    const label = t === " " ? tr("space") : t === "\u00a0" ? tr("nbsp") : t;
    return el("span", { class: "report-glyph", title: t.length === 1 ? `U+${t.codePointAt(0).toString(16).toUpperCase().padStart(4, "0")}` : t }, label);
  });
  if (glyphs.length > shown.length) shown.push(el("span", { class: "report-more" }, `+${glyphs.length - shown.length}`));
  return el("div", { class: "report-glyphs" }, ...shown);
}

function renderLanguages(languages) {
  const full = Array.isArray(languages?.full) ? languages.full.map(text) : [];
  const near = Array.isArray(languages?.near) ? languages.near : [];
  const parts = [el("h3", {}, tr("Languages"))];
  parts.push(el("p", { class: "report-languages", id: "report-full" },
    full.length ? tr("Covers {n}: {list}.", { n: full.length, list: full.join(", ") }) : tr("No language is covered completely.")));
  if (near.length) {
    parts.push(el("p", { class: "report-near-title" }, tr("Nearly covered:")));
    parts.push(el("ul", { class: "report-near", id: "report-near" },
      ...near.map((n) => el("li", {}, el("b", {}, text(n.language)), " — " + tr("missing") + " ",
        el("span", { class: "report-missing" }, (Array.isArray(n.missing) ? n.missing.map(text) : []).join(" "))))));
  }
  return parts;
}

function renderReport(report) {
  const root = $("report");
  const checks = Array.isArray(report?.checks) ? report.checks : [];
  const withStatus = (s) => checks.filter((c) => c.status === s).length;
  const fails = withStatus("fail"), warns = withStatus("warn");
  const summary = fails || warns
    ? `${count(fails, "problem")}, ${count(warns, "warning")}`
    : tr("No problems found");
  root.replaceChildren(
    el("p", { class: "report-summary " + (fails ? "fail" : warns ? "warn" : "pass") }, summary,
      report?.checked ? el("span", { class: "report-checked" }, " · " + tr("checked {when}", { when: text(report.checked) })) : null),
    el("ul", { class: "report-checks", id: "report-checks" },
      ...checks.map((c) => {
        const status = ["pass", "warn", "fail"].includes(c.status) ? c.status : "warn";
        return el("li", { class: `report-check ${status}`, "data-id": text(c.id), "data-status": status },
          el("span", { class: "report-mark", "aria-label": status }, STATUS_MARK[status]),
          el("div", { class: "report-body" }, el("span", { class: "report-message" }, codedText(text(c.message), c.code, c.params)), glyphChips(c.glyphs)));
      })),
    ...renderLanguages(report?.languages));
}

export async function refreshReport() {
  const root = $("report");
  root.replaceChildren(el("p", { class: "message" }, tr("Checking the fonts…")));
  try {
    renderReport(await api.report());
  } catch (err) {
    root.replaceChildren(el("p", { class: "message error" }, err.message));
  }
}

export function bindReport() {
  on("generated", () => {
    updateKitLinks();
    if (state.generation && state.generation.files && Object.keys(state.generation.files).length) refreshReport();
  });
  on("config", updateKitLinks);
  updateKitLinks();
}
