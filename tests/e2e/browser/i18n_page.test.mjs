// The page in Russian shows in Russian what the service words in English
// and names by a code: the sheets' warnings in the glyph list, the font
// report's checks and a generation's errors. One page, a sheet with two
// faults drawn in, and a setting broken by hand in the settings file; the
// page is then photographed at 1100×760 (KESTRELLE_SCREENSHOTS names a
// folder to keep the picture in) and nothing of it may overflow.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { FIXTURES, openEditor } from "./harness.mjs";

const CYRILLIC = /[а-яё]/i;
let editor;
let svc;
let page;
let pageErrors;
let sheets;

before(async () => {
  // The Latin sheet of the fixtures with a second element naming H (left
  // out: the first is drawn) and a text named Z (no glyph at all).
  sheets = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelle-i18n-sheets-"));
  const en = fs.readFileSync(path.join(FIXTURES, "en.svg"), "utf8").replace(
    "</svg>",
    '  <path id="H" d="M300 300 h5 v5 h-5 z"/>\n  <text id="Z" x="10" y="310">Z</text>\n</svg>',
  );
  fs.writeFileSync(path.join(sheets, "en.svg"), en);
  fs.copyFileSync(path.join(FIXTURES, "ru.svg"), path.join(sheets, "ru.svg"));
  editor = await openEditor({ sheets, width: 1100, height: 760, locale: "ru-RU", card: "H" });
  ({ svc, page, pageErrors } = editor);
});

after(async () => {
  if (editor) await editor.close();
  if (sheets) fs.rmSync(sheets, { recursive: true, force: true });
});

const texts = (selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));

test("the glyph list's warnings, the font report and a generation's errors are in Russian", async () => {
  assert.equal(await page.evaluate(() => document.documentElement.lang), "ru");

  // The sheet's warnings: one on the glyph H, one of a character left out.
  const warnings = await texts("#sheet-warnings-list li");
  assert.ok(warnings.some((w) => w.includes("тот же символ, что у <path id=\"H\"> (строка")), warnings.join("\n"));
  assert.ok(warnings.some((w) => w.includes("<text id=\"Z\">") && w.includes("текст не переведён в кривые")), warnings.join("\n"));
  for (const w of warnings) assert.doesNotMatch(w, /names the same|is not converted|at line/, w);
  // The card of H says the same in its warning mark.
  assert.match(await page.getAttribute('.card[data-char="H"] .mark.warning', "title"), /тот же символ, что у/);

  // The report after a generation: every check worded in Russian.
  await page.click("#generate");
  await page.waitForSelector("#report-checks .report-check");
  const checks = await texts("#report-checks .report-message");
  assert.ok(checks.length > 5, checks.join("\n"));
  for (const c of checks) assert.match(c, CYRILLIC, c);
  assert.ok(checks.some((c) => c.startsWith("Все глифы лежат между") || c.startsWith("Выходят выше")), checks.join("\n"));

  // A setting no font can hold, written into the settings file by hand:
  // the generation refuses, in Russian, naming the value.
  const file = path.join(path.dirname(svc.output), "config.json");
  const config = JSON.parse(fs.readFileSync(file, "utf8"));
  // Written beside it and renamed over it, as an editor saves: the
  // service, which watches the file, never reads it half written.
  fs.writeFileSync(file + ".new", JSON.stringify({ ...config, upm: "wide" }, null, 2));
  fs.renameSync(file + ".new", file);
  await page.click("#generate");
  await page.waitForSelector("#gen-status .gen-error");
  const errors = await texts("#gen-status .gen-error");
  assert.deepEqual(errors, ['Настройки: upm — нужно целое число от 16 до 16384, а не "wide"']);
  assert.equal(await page.textContent("#generate-label"), "Создать шрифты");

  // The live font notices the file edited by hand and names every problem.
  fs.writeFileSync(file + ".new", JSON.stringify({ ...config, upm: "wide", cap_height: "tall" }, null, 2));
  fs.renameSync(file + ".new", file);
  await page.waitForFunction(() => /cap_height/.test(document.querySelector("#sample-font-meta")?.textContent || ""), null, { timeout: 15000 });
  assert.equal(
    await page.textContent("#sample-font-meta"),
    'Не удалось собрать живой шрифт: upm — нужно целое число от 16 до 16384, а не "wide"; cap_height — нужно целое число от 1 до 32767, а не "tall"',
  );
  fs.writeFileSync(file + ".new", JSON.stringify({ ...config, upm: "wide" }, null, 2));
  fs.renameSync(file + ".new", file);
  assert.deepEqual(pageErrors, []);
});

// English sentences of the service that must not reach a Russian page.
const ENGLISH = /\b(?:must|cannot|is not|not applied|not supported|used instead|shown unadjusted|could not|well-formed|Permission|directory)\b/;

test("stored values, a style rule, a sheet that cannot be read and a file that cannot be written are in Russian", async () => {
  // Values no font can hold, written by hand: a choice and a glyph's
  // adjustment; and a folder where the TTF file goes.
  const file = path.join(path.dirname(svc.output), "config.json");
  const config = JSON.parse(fs.readFileSync(file, "utf8"));
  delete config.upm;
  fs.writeFileSync(file + ".new", JSON.stringify({
    ...config,
    scale_basis: "AUTO",
    glyph_transforms: { A: { x_shift: "far" } },
  }, null, 2));
  fs.renameSync(file + ".new", file);
  // A style rule the reader does not apply, and a Russian sheet cut short.
  // (The service reads the copies it was started with.)
  const en = fs.readFileSync(path.join(svc.sheets, "en.svg"), "utf8");
  fs.writeFileSync(path.join(svc.sheets, "en.svg"), en.replace("</svg>", "<style>path:hover { fill: red }</style>\n</svg>"));
  fs.writeFileSync(path.join(svc.sheets, "ru.svg"), '<svg xmlns="http://www.w3.org/2000/svg"><path id="Б" d="M0 0h5v5z"');
  // The page reads the settings as it opens.
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');

  // The field of the choice says what the file holds and what is used.
  const note = page.locator('select[data-key="scale_basis"]').locator("xpath=ancestor::*[contains(@class, 'field')][1]").locator(".field-note");
  await note.waitFor();
  const noteText = await note.textContent();
  assert.match(noteText, /scale_basis — одно из значений "tallest", "capitals", а не "AUTO"; вместо него используется "tallest"/, noteText);

  // The sheet warnings: the style rule, and A shown without its adjustment.
  await page.waitForFunction(() => [...document.querySelectorAll("#sheet-warnings-list li")].some((li) => li.textContent.includes("показан без правки")));
  const warnings = await texts("#sheet-warnings-list li");
  assert.ok(warnings.some((w) => w.includes("селектор CSS «path:hover» не поддерживается")), warnings.join("\n"));
  assert.ok(warnings.some((w) => w.includes("x_shift у 'A' не удаётся прочитать как число")), warnings.join("\n"));
  for (const w of warnings) assert.doesNotMatch(w, ENGLISH, w);

  // The Russian sheet cannot be read: its button says why.
  await page.waitForFunction(() => /не удалось|некорректный/.test(document.querySelector('[data-sheet="ru"]')?.title || ""));
  const title = await page.getAttribute('[data-sheet="ru"]', "title");
  assert.match(title, /^ru: некорректный XML: .+ \(строка 1, столбец \d+\)$/, title);
  assert.doesNotMatch(title, ENGLISH, title);

  // The scale basis stops a generation before any format.
  await page.click("#generate");
  await page.waitForSelector("#gen-status .gen-error");
  const errors = await texts("#gen-status .gen-error");
  assert.deepEqual(errors, ['Ошибка сервиса: scale_basis — одно из значений "tallest", "capitals", а не "AUTO"']);
  assert.deepEqual(pageErrors, []);

  // With a scale basis the font can use, the TTF cannot be written where a
  // folder stands: worded with its path and the reason.
  fs.writeFileSync(file + ".new", JSON.stringify({ ...JSON.parse(fs.readFileSync(file, "utf8")), scale_basis: "tallest" }, null, 2));
  fs.renameSync(file + ".new", file);
  fs.rmSync(path.join(svc.output, "Vantor-Regular.ttf"), { force: true });
  fs.mkdirSync(path.join(svc.output, "Vantor-Regular.ttf"));
  await page.click("#generate");
  await page.waitForFunction(() => [...document.querySelectorAll("#gen-status .gen-error")].some((e) => e.textContent.startsWith("TTF")));
  const failed = await texts("#gen-status .gen-error");
  assert.deepEqual(failed, [`TTF: не удалось создать: не удалось записать ${path.join(svc.output, "Vantor-Regular.ttf")}: это папка`]);
  fs.rmdirSync(path.join(svc.output, "Vantor-Regular.ttf"));
});

test("at 1100×760 in Russian, the report and the errors stay within the page", async () => {
  await page.evaluate(() => {
    document.getElementById("sheet-warnings").open = true;
    document.getElementById("report").scrollIntoView({ block: "center" });
  });
  const dir = process.env.KESTRELLE_SCREENSHOTS;
  if (dir) {
    fs.mkdirSync(dir, { recursive: true });
    await page.screenshot({ path: path.join(dir, "report-and-errors-ru.png") });
  }
  // Every element of the report, the status line and the sheet warnings
  // lies within its box: no text runs out sideways.
  const overflowing = await page.evaluate(() => {
    const out = [];
    for (const root of ["#report", "#gen-status", "#sheet-warnings", ".genbar", ".downloads"]) {
      const box = document.querySelector(root);
      if (!box) continue;
      for (const node of [box, ...box.querySelectorAll("*")]) {
        if (node.scrollWidth > node.clientWidth + 1 && getComputedStyle(node).overflowX === "visible" && node.clientWidth > 0)
          out.push(`${root} ${node.tagName}.${node.className}: ${node.scrollWidth} > ${node.clientWidth}`);
      }
    }
    if (document.documentElement.scrollWidth > document.documentElement.clientWidth)
      out.push(`page: ${document.documentElement.scrollWidth} > ${document.documentElement.clientWidth}`);
    return out;
  });
  assert.deepEqual(overflowing, []);
});
