// The page's language: English or Russian, from the choice stored in this
// browser, else the browser's languages, else English.
//
// Texts are written in English in the code and in index.html; `t(english)`
// gives the text in the page's language (the Russian dictionary is keyed by
// the English text, `{name}` marks a value filled in from `params`). The
// service's error replies carry a stable `code`, turned into a message here;
// a code this page does not know shows the service's own `error` text.
//
// index.html is translated once at start by translatePage(): every text node
// and the title, placeholder, aria-label and data-empty attributes, except
// the content of elements marked translate="no" (values from the settings).

import { RU } from "./i18n_ru.js";

export const LANGUAGES = ["en", "ru"];
export const LANGUAGE_NAMES = { en: "English", ru: "Русский" };
const STORAGE_KEY = "kestrelle.language";

// The language to use: a stored choice that is one of LANGUAGES, else the
// first of the browser's languages (by its primary subtag) that is, else "en".
export function pickLanguage(stored, browserLanguages) {
  if (LANGUAGES.includes(stored)) return stored;
  for (const tag of browserLanguages || []) {
    const primary = String(tag).toLowerCase().split(/[-_]/)[0];
    if (LANGUAGES.includes(primary)) return primary;
  }
  return "en";
}

function storedLanguage() {
  try {
    return globalThis.localStorage ? localStorage.getItem(STORAGE_KEY) : null;
  } catch {
    return null; // storage off: the browser's languages decide
  }
}

function browserLanguages() {
  const nav = globalThis.navigator;
  if (!nav) return [];
  return nav.languages && nav.languages.length ? nav.languages : nav.language ? [nav.language] : [];
}

export let language = pickLanguage(storedLanguage(), browserLanguages());

// Remembers the choice; the caller reloads the page to show it.
export function storeLanguage(lang) {
  if (!LANGUAGES.includes(lang)) return;
  try {
    localStorage.setItem(STORAGE_KEY, lang);
  } catch {
    // Storage off: the choice holds for this page only.
  }
  language = lang;
}

// For tests under node: the language used by t().
export function setLanguageForTest(lang) {
  language = lang;
}

// `{name}` is the value of params[name]; `{name:noun}` the number with its
// noun in the form that number takes (count() below), "3 glyphs".
function fill(template, params) {
  if (!params) return template;
  return template.replace(/\{(\w+)(?::(\w+))?\}/g, (whole, name, noun) => {
    if (!(name in params)) return whole;
    return noun ? count(Number(params[name]), noun) : String(params[name]);
  });
}

export function t(english, params) {
  const text = language === "ru" && Object.hasOwn(RU.texts, english) ? RU.texts[english] : english;
  return fill(text, params);
}

// Nouns after a number, by its grammatical form in each language.
const NOUNS = {
  en: {
    glyph: ["glyph", "glyphs"],
    warning: ["warning", "warnings"],
    problem: ["problem", "problems"],
    pair: ["pair", "pairs"],
    letter: ["letter", "letters"],
    outline: ["outline", "outlines"],
  },
};

function pluralForm(lang, n) {
  const abs = Math.abs(n);
  if (lang === "ru") {
    if (!Number.isInteger(abs)) return 1;
    const ten = abs % 10;
    const hundred = abs % 100;
    if (ten === 1 && hundred !== 11) return 0;
    if (ten >= 2 && ten <= 4 && (hundred < 12 || hundred > 14)) return 1;
    return 2;
  }
  return abs === 1 ? 0 : 1;
}

// "3 glyphs" / "3 знака": the number and the noun in its form.
export function count(n, noun) {
  const forms = (language === "ru" ? RU.nouns : NOUNS.en)[noun] || NOUNS.en[noun] || [noun];
  const form = forms[Math.min(pluralForm(language, n), forms.length - 1)];
  return `${n} ${form}`;
}

// The message of the service's error codes (see src/font_app/app/error_codes.h).
const CODES_EN = {
  body_too_large: "The request is larger than 1 MiB.",
  body_unreadable: "The request could not be read.",
  body_too_deep: "The request is nested too deeply.",
  body_not_json: "The request is not valid JSON.",
  body_not_object: "The request must be a JSON object.",
  host_refused: "The service only answers requests addressed to its own address.",
  origin_refused: "The service refused a request from another site.",
  method_not_allowed: "The service does not take this kind of request.",
  folder_not_given: "No folder given.",
  folder_not_found: "The chosen path is not a folder.",
  folder_has_no_sheets: "The folder holds neither en.svg/eng.svg nor ru.svg/rus.svg.",
  folder_choice_cancelled: "Choice cancelled.",
  folder_dialog_failed: "The folder dialog could not be opened: {detail}",
  folder_choice_failed: "The folder could not be chosen: {detail}",
  settings_refused: "Some values were not saved.",
  setting_out_of_range: "A whole number from {min} to {max} is needed.",
  kerning_invalid: "The kerning pairs are not valid: {detail}",
  glyph_char_invalid: "Not a single character.",
  transform_invalid: "The adjustment values must be numbers.",
  scale_not_positive: "The scale must be above 0.",
  number_out_of_range: "{key} must be a number from {min} to {max}.",
  text_expected: "{key} must be a text.",
  text_not_utf8: "{key} is not valid text.",
  bearings_invalid: "The side bearings are not valid.",
  overwrite_not_boolean: "The choice to replace pairs set by hand must be yes or no.",
  pair_invalid: "A pair is two characters.",
  glyphs_unusable: "The glyphs could not be measured: {detail}",
  sheet_unknown: "There is no such sheet.",
  row_not_number: "The row must be a row number.",
  baseline_not_number: "The baseline must be a number.",
  sheet_unreadable: "The {sheet} sheet could not be read.",
  row_not_found: "The {sheet} sheet has no row {row}.",
  baseline_out_of_range: "On the {sheet} sheet a baseline must lie within {min} to {max}.",
  download_kind_unknown: "There is no such download.",
  download_not_found: "No {kind} file yet: generate the fonts first.",
  download_name_invalid: "The family or style name cannot name a file: {detail}",
  no_font_files: "No font files yet: generate the fonts first.",
  service_stopping: "The service is stopping.",
  too_many_streams: "Too many pages are watching the sheets; try again later.",
  live_font_pending: "The live font is not built yet.",
  live_font_failed: "The live font could not be built: {detail}",
};

// Codes whose reply's own `error` is the message: refusals the page has no
// words of its own for.
export const FALLBACK_CODES = ["request_refused", "values_refused"];

// The message for an error reply `data` ({error, code, params}), in the page's
// language; `fallback` when the reply has neither a known code nor a text.
// In Russian a code of the coded messages (codedText) is worded too, and a
// refusal of values with `details` ({key: {code, params}}) words each one.
export function serviceMessage(data, fallback = "") {
  const own = data && typeof data.error === "string" && data.error ? data.error : fallback;
  const code = data && typeof data.code === "string" ? data.code : null;
  const params = (data && data.params) || {};
  if (language === "ru" && code === "values_refused" && data.details && typeof data.details === "object" && data.errors && typeof data.errors === "object") {
    return Object.keys(data.errors)
      .map((key) => codedText(String(data.errors[key]), data.details[key]?.code, data.details[key]?.params))
      .join("; ");
  }
  const dict = language === "ru" ? RU.codes : CODES_EN;
  if (code && Object.hasOwn(dict, code)) return fill(dict[code], language === "ru" ? wordedValues(withProblems(params)) : params);
  if (code && language === "ru" && Object.hasOwn(RU.messages, code)) return codedText(own, code, params);
  return own;
}

// A failure caused by several settings problems names each in `problems`
// ([{message, code, params}]): its detail is all of them, each worded.
function withProblems(params) {
  if (!Array.isArray(params.problems)) return params;
  const detail = params.problems.map((p) => codedText(p && p.message, p && p.code, p && p.params)).join("; ");
  const { detail_code: _code, ...rest } = params;
  return { ...rest, detail };
}

// The message for one entry of a refused settings save: {code, params}.
export function detailMessage(detail, fallback) {
  if (!detail || typeof detail !== "object") return fallback;
  return serviceMessage({ error: fallback, code: detail.code, params: detail.params });
}

export const codeMessages = { en: CODES_EN, ru: RU.codes };

// A message the service words in English and names by a stable `code` with
// its `params`: the font report's checks, the generation's errors, the
// sheets' warnings (see the *_codes.h headers under src/font_app). English
// shows the service's own text; another language its own wording of the
// code, or the English text for a code it has no words for.
// A value named `{name}_code` is itself such a code, worded (with the same
// values) before it fills `{name}`; such a code may name another in turn (a
// file write's reason). An element of a sheet comes as `{name}_tag` with
// `{name}_line` and `{name}_column` when its place is known, put together
// here.
export function codedText(english, code, params) {
  const own = typeof english === "string" ? english : "";
  if (language === "en" || typeof code !== "string" || !Object.hasOwn(RU.messages, code)) return own;
  return fill(RU.messages[code], wordedValues(withProblems(params || {})));
}

// The values of a coded message with their `_tag` and `_code` values put
// into words (codedText).
function wordedValues(params) {
  const values = { ...(params && typeof params === "object" ? params : {}) };
  for (const [name, value] of Object.entries(values)) {
    const element = /^(\w+)_tag$/.exec(name);
    if (!element) continue;
    const base = element[1];
    values[base] = base + "_line" in values
      ? t("{tag} at line {line}, column {column}", { tag: value, line: values[base + "_line"], column: values[base + "_column"] })
      : String(value);
  }
  // Innermost first: a code whose words name no other coded value is worded
  // at once, the others when what they name is in words. Bounded by the
  // number of codes, so a value naming itself cannot loop.
  const pending = Object.entries(values).filter(([name, value]) => /^\w+_code$/.test(name) && typeof value === "string" && Object.hasOwn(RU.messages, value));
  const rounds = pending.length;
  for (let round = 0; round < rounds && pending.length; round++) {
    const waiting = new Set(pending.map(([name]) => name.slice(0, -5)));
    for (let i = pending.length - 1; i >= 0; i--) {
      const [name, value] = pending[i];
      const template = RU.messages[value];
      const names = [...template.matchAll(/\{(\w+)(?::\w+)?\}/g)].map((m) => m[1]);
      if (round + 1 < rounds && names.some((n) => waiting.has(n) && n !== name.slice(0, -5))) continue;
      values[name.slice(0, -5)] = fill(template, values);
      pending.splice(i, 1);
    }
  }
  return values;
}

// ---- index.html ----

const ATTRIBUTES = ["title", "placeholder", "aria-label", "data-empty", "alt"];
const SKIP = new Set(["SCRIPT", "STYLE", "TEXTAREA"]);

function translateText(raw) {
  const key = raw.replace(/\s+/g, " ").trim();
  if (!key || !Object.hasOwn(RU.texts, key)) return null;
  const lead = raw.match(/^\s*/)[0] ? " " : "";
  const tail = raw.match(/\s*$/)[0] ? " " : "";
  return lead + RU.texts[key] + tail;
}

// Puts the static texts of `root` into the page's language.
export function translatePage(root = document.body) {
  document.documentElement.lang = language;
  if (language === "en") return;
  const walk = (node) => {
    if (node.nodeType === 3) {
      const next = translateText(node.nodeValue);
      if (next !== null) node.nodeValue = next;
      return;
    }
    if (node.nodeType !== 1 || SKIP.has(node.tagName)) return;
    for (const name of ATTRIBUTES) {
      if (!node.hasAttribute(name)) continue;
      const next = translateText(node.getAttribute(name));
      if (next !== null) node.setAttribute(name, next.trim());
    }
    // translate="no": the element's content is a value (a path, a name).
    if (node.getAttribute("translate") === "no") return;
    for (const child of node.childNodes) walk(child);
  };
  walk(root);
  const title = document.querySelector("title");
  if (title) title.textContent = t(title.textContent);
}
