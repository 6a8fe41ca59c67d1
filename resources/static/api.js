// The service's JSON API. Every call resolves to the parsed reply or throws
// an ApiError whose message is the service's, in the page's language when
// the reply has a code the page knows (i18n.js), else the service's own text.

import { language, serviceMessage, t } from "./i18n.js";

export class ApiError extends Error {
  constructor(message, status, data) {
    super(message);
    this.status = status;
    this.data = data;
  }
}

async function call(method, url, body) {
  const options = { method, headers: { Accept: "application/json" }, cache: "no-store" };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await fetch(url, options);
  } catch (err) {
    throw new ApiError(t("The service does not answer. Is Kestrelle still running?"), 0, null);
  }
  const raw = await res.text();
  let data = null;
  try {
    data = raw ? JSON.parse(raw) : null;
  } catch {
    data = null;
  }
  if (!res.ok || (data && data.ok === false)) {
    // The service's code in the page's language, else its own text.
    let message;
    if (data && typeof data.code === "string") message = serviceMessage(data);
    else if (data && typeof data.error === "string" && data.error) message = data.error;
    else if (data && Array.isArray(data.errors) && data.errors.length) message = data.errors.join("; ");
    else if (res.status >= 500) message = t("The service failed on this request (status {status}).", { status: res.status });
    else message = (raw && raw.length < 300 ? raw.trim() : "") || res.statusText || t("Request failed");
    throw new ApiError(message, res.status, data);
  }
  return data;
}

export const api = {
  config: () => call("GET", "/api/config"),
  // Every setting's kind, default, range or choices and description.
  settingsSchema: () => call("GET", "/api/settings/schema"),
  saveConfig: (values) => call("POST", "/api/config", values),
  applyRecommendedMetrics: () => call("POST", "/api/apply-recommended-metrics"),
  glyphs: (reload = false) => call("GET", reload ? "/api/glyphs?reload=1" : "/api/glyphs"),
  glyphTransform: (char, t) => call("POST", "/api/glyph-transform", { char, ...t }),
  resetGlyphTransforms: () => call("POST", "/api/reset-glyph-transforms"),
  sheets: () => call("GET", "/api/sheets"),
  // {sheet, row, baseline} moves a row's baseline; {sheet, row, reset: true}
  // returns it to the one found.
  baselineCorrection: (body) => call("POST", "/api/baseline-correction", body),
  // {spacing, depth, chars}: suggested side bearings, stored as the glyphs'
  // lsb_delta/rsb_delta; the reply lists each change with its previous values.
  suggestSpacing: (params) => call("POST", "/api/suggest-spacing", params),
  // {char: {lsb_delta, rsb_delta}}: several glyphs' bearings at once.
  glyphBearings: (bearings) => call("POST", "/api/glyph-bearings", { bearings }),
  // {text, overwrite}: suggested kerning for the built-in pairs and those of text.
  suggestKerning: (body) => call("POST", "/api/suggest-kerning", body),
  // One pair by hand; a value of 0 or null removes it.
  kerningPair: (pair, value) => call("POST", "/api/kerning-pair", { pair, value }),
  useFolder: (folder) => call("POST", "/api/svg-folder", { folder }),
  chooseFolder: () => call("POST", "/api/svg-folder-dialog"),
  report: () => call("GET", "/api/report"),
  // The generation reply comes with status 200 also when a format failed;
  // it is handed back whole in that case, with its errors.
  async generate() {
    try {
      return await call("POST", "/api/generate");
    } catch (err) {
      if (err.data && Array.isArray(err.data.errors)) return err.data;
      throw err;
    }
  },
};

// A download link follows the page's language: should the file be missing,
// the browser shows the service's text, in that language.
export function downloadUrl(fmt) {
  return language === "en" ? `/api/download/${fmt}` : `/api/download/${fmt}?lang=${language}`;
}
