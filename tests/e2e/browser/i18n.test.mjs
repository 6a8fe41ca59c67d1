// The page's two languages under node alone: every text of the page and of
// its scripts has its Russian form with the same {values}; every error code
// the service sends (error_codes.h) has a message in both; the language is
// picked from the stored choice, then the browser's languages.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";

import { REPO } from "./harness.mjs";
import { pageTexts, scriptTexts } from "./i18n_texts.mjs";
import { FALLBACK_CODES, codeMessages, codedText, count, pickLanguage, serviceMessage, setLanguageForTest, t } from "../../../resources/static/i18n.js";
import { RU } from "../../../resources/static/i18n_ru.js";

const STATIC = path.join(REPO, "resources", "static");
const placeholders = (s) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
// Key names and format names read the same in Russian.
const SAME = /^(?:Ctrl|Shift|Alt|Esc|Enter|Z|OTF|TTF|WOFF2|CSS|SVG|AV|x|\.otf, \.ttf, \.woff2|\{zoom\} %|Русский)$/;

test("every text of the page and its scripts has a Russian form with no other values", () => {
  const texts = new Map(scriptTexts(STATIC));
  for (const s of pageTexts(fs.readFileSync(path.join(REPO, "resources", "index.html"), "utf8"))) texts.set(s, "index.html");
  assert.ok(texts.size > 200, "the texts were found");
  const missing = [...texts].filter(([s]) => !Object.hasOwn(RU.texts, s)).map(([s, where]) => `${where}: ${s}`);
  assert.deepEqual(missing, []);
  // A translation may leave a value out (a number its words already say),
  // never name one the English does not fill.
  const within = (ru, en, what) => assert.deepEqual(placeholders(ru).filter((p) => !placeholders(en).includes(p)), [], what);
  for (const [en, ru] of Object.entries(RU.texts)) {
    within(ru, en, en);
    if (!SAME.test(en)) assert.notEqual(ru, en, `"${en}" is not translated`);
  }
  for (const [code, en] of Object.entries(codeMessages.en)) within(RU.codes[code] || "", en, code);
  // No Russian text that nothing shows: besides the texts above, those that
  // i18n.js words itself and the labels of the coverage groups (geometry.js),
  // which coverage.js passes to t().
  const used = new Set(texts.keys());
  const more = fs.readFileSync(path.join(STATIC, "i18n.js"), "utf8") + fs.readFileSync(path.join(STATIC, "geometry.js"), "utf8");
  for (const m of more.matchAll(/\b(?:t\(|label: )\s*"((?:[^"\\]|\\.)*)"/g)) used.add(JSON.parse(`"${m[1]}"`));
  assert.deepEqual(Object.keys(RU.texts).filter((s) => !used.has(s)), [], "Russian texts nothing shows");
});

test("a script that translates imports the function it calls", () => {
  for (const name of fs.readdirSync(STATIC)) {
    if (!name.endsWith(".js") || name.startsWith("i18n")) continue;
    const source = fs.readFileSync(path.join(STATIC, name), "utf8");
    const imported = /import \{([^}]*)\} from "\.\/i18n\.js"/.exec(source);
    const names = imported ? imported[1].split(",").map((s) => s.trim().split(/\s+as\s+/).pop()) : [];
    for (const fn of ["t", "tr"]) {
      if (new RegExp(`[^\\w.]${fn}\\(`).test(source)) assert.ok(names.includes(fn), `${name} calls ${fn}() without importing it`);
    }
  }
});

test("every error code of the service has a message in both languages", () => {
  const header = fs.readFileSync(path.join(REPO, "src", "font_app", "app", "error_codes.h"), "utf8");
  const codes = [...header.matchAll(/std::string_view k\w+\s*=\s*"(\w+)"/g)].map((m) => m[1]);
  assert.ok(codes.includes("folder_not_found") && codes.includes("setting_out_of_range"));
  const worded = codes.filter((c) => !FALLBACK_CODES.includes(c));
  assert.deepEqual(worded.filter((c) => !(c in codeMessages.en)), []);
  assert.deepEqual(worded.filter((c) => !(c in codeMessages.ru)), []);
  assert.deepEqual(Object.keys(codeMessages.en).filter((c) => !codes.includes(c)), [], "no message for a code that is gone");
});

test("the language, the messages of codes and the forms of nouns", () => {
  for (const [stored, browser, want] of [
    ["ru", ["en-US"], "ru"],
    [null, ["ru-RU", "en"], "ru"],
    [null, ["de-DE", "ru"], "ru"],
    [null, ["de-DE", "fr"], "en"],
    ["xx", ["EN-gb"], "en"],
    [null, [], "en"],
  ]) assert.equal(pickLanguage(stored, browser), want, JSON.stringify([stored, browser]));

  const notFolder = { ok: false, error: "Выбранный путь не является папкой", code: "folder_not_found" };
  const unknown = { ok: false, error: "Something new", code: "brand_new_code" };
  const range = { error: "upm must be…", code: "setting_out_of_range", params: { key: "upm", min: 16, max: 16384, value: 0 } };
  // The folder picker's own English words, named by a code beside them.
  const noDisplay = { error: "…", code: "folder_dialog_failed", params: { detail: "cannot open display :99", detail_code: "folder_picker_no_display" } };
  try {
    setLanguageForTest("en");
    assert.equal(serviceMessage(notFolder), "The chosen path is not a folder.");
    assert.equal(serviceMessage(unknown), "Something new");
    assert.equal(serviceMessage(range), "A whole number from 16 to 16384 is needed.");
    assert.equal(serviceMessage(noDisplay), "The folder dialog could not be opened: cannot open display :99");
    assert.equal(count(1, "glyph"), "1 glyph");
    assert.equal(t("Row {row} saved.", { row: 3 }), "Row 3 saved.");
    setLanguageForTest("ru");
    assert.equal(serviceMessage(notFolder), "Выбранный путь не является папкой.");
    assert.equal(serviceMessage(unknown), "Something new");
    assert.equal(serviceMessage(range), "Нужно целое число от 16 до 16384.");
    assert.match(serviceMessage(noDisplay), /^Не удалось открыть диалог папки: нет экрана/);
    assert.equal(t("Row {row} saved.", { row: 3 }), "Ряд 3 сохранён.");
    assert.deepEqual([1, 2, 5, 11, 21, 22, 112].map((n) => count(n, "glyph")),
      ["1 глиф", "2 глифа", "5 глифов", "11 глифов", "21 глиф", "22 глифа", "112 глифов"]);
  } finally {
    setLanguageForTest("en");
  }
});

// The messages the service words in English and names by a code: the font
// report's checks, the errors of a generation, the settings no font can
// hold, the sheets' warnings.
const MESSAGE_HEADERS = [
  "src/font_app/inspect/report_codes.h",
  "src/font_app/app/generate_codes.h",
  "src/font_app/settings/problem_codes.h",
  "src/font_app/svg_parser/message_codes.h",
  "src/font_app/app/glyph_list_codes.h",
  "src/util/failure_codes.h",
  "src/font_app/webkit/hinting_codes.h",
  "src/font_app/app/folder_codes.h",
];

test("every message code of the service has Russian words, and no Russian words lack a code", () => {
  const codes = MESSAGE_HEADERS.flatMap((file) => {
    const header = fs.readFileSync(path.join(REPO, file), "utf8");
    const found = [...header.matchAll(/std::string_view k\w+\s*=\s*"(\w+)"/g)].map((m) => m[1]);
    assert.ok(found.length > 0, `${file} names codes`);
    return found;
  });
  assert.deepEqual(codes.filter((c) => !Object.hasOwn(RU.messages, c)), []);
  assert.deepEqual(Object.keys(RU.messages).filter((c) => !codes.includes(c)), [], "no words for a code that is gone");
  // A code of these never names an error reply of its own.
  assert.deepEqual(codes.filter((c) => c in codeMessages.en), []);
});

test("a coded message: English as sent, Russian from its code and values", () => {
  const clip = { code: "report_win_metrics_clip", params: { ascent: 900, descent: 200, bottom: -250, top: 950, n: 3 } };
  const budget = {
    code: "sheet_glyph_budget",
    params: { element: '<path id="O"> at line 4, column 3', element_tag: '<path id="O">', element_line: "4", element_column: "3", limit: "100", work_code: "budget_segments" },
  };
  const english = "usWinAscent 900 and … so Windows clips 3 glyphs.";
  try {
    setLanguageForTest("en");
    assert.equal(codedText(english, clip.code, clip.params), english);
    setLanguageForTest("ru");
    assert.equal(codedText(english, clip.code, clip.params),
      "usWinAscent 900 и usWinDescent 200 не охватывают глифы (от -250 до 950), Windows обрежет 3 глифа.");
    assert.equal(codedText("…", budget.code, budget.params),
      '<path id="O"> (строка 4, столбец 3): больше 100 на один глиф (сегменты контуров) — глиф пропущен');
    // A code's value that is itself a code, naming a third: each worded.
    const unwritable = {
      code: "build_format_failed",
      params: { format: "OTF", detail: "cannot write /x/A.otf: …", detail_code: "file_not_written", path: "/x/A.otf", reason_code: "system_permission_denied", reason: "Permission denied" },
    };
    assert.equal(codedText("OTF: cannot write …", unwritable.code, unwritable.params),
      "OTF: не удалось создать: не удалось записать /x/A.otf: нет прав доступа");
    // A code the page has no words for leaves the English value in place.
    assert.equal(codedText("…", unwritable.code, { ...unwritable.params, reason_code: "", reason: "Stale file handle" }),
      "OTF: не удалось создать: не удалось записать /x/A.otf: Stale file handle");
    // A refusal of values words each refused key from its details.
    assert.equal(serviceMessage({
      error: "kerning: 'AV' …", code: "values_refused", errors: { kerning: "kerning: 'AV' …" },
      details: { kerning: { code: "setting_kerning_out_of_range", params: { key: "kerning", pair: "'AV'", min: -10000, max: 10000 } } },
    }), "kerning: значение пары 'AV' должно лежать в пределах от -10000 до 10000");
    assert.equal(codedText("Some new thing", "brand_new_code", {}), "Some new thing");
    assert.equal(codedText("As written", "", null), "As written");
  } finally {
    setLanguageForTest("en");
  }
});
