// The live font in headless Chromium: the Sample tab and the kerning
// preview follow a kerning key press and a sheet saved on disk without
// Generate, and no font file is written for it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { REPO, openEditor } from "./harness.mjs";
import { changeSheetOnDisk, pressAndWaitForFont, sampleWidth } from "./live_font_steps.mjs";

let editor;
let svc;
let page;
let pageErrors;

before(async () => {
  editor = await openEditor({ sheets: path.join(REPO, "tests/fixtures/sheets/dejavu"), width: 1100, height: 760 });
  ({ svc, page, pageErrors } = editor);
});

after(async () => {
  if (editor) await editor.close();
});

test("a kerning key press changes the Sample font without Generate", async () => {
  // The Sample has the live font before anything was generated.
  await page.waitForFunction(() => Number(document.body.dataset.liveVersion) > 0);
  await page.click("#tab-sample");
  await page.fill("#sample-input", "HAVAH");
  await page.evaluate(() => document.fonts.ready);
  const loose = await sampleWidth(page, "AV");

  await page.fill("#kern-pair", "AV");
  await page.waitForFunction(() => document.getElementById("kern-live-text").textContent === "HAVAH");
  let ms = 0;
  for (let i = 0; i < 3; ++i) ms = await pressAndWaitForFont(page, "ArrowLeft", { shiftKey: true });
  assert.equal(await page.inputValue("#kern-value"), "-30");
  await page.waitForFunction(() => document.body.dataset.liveFont === "ready");
  const tight = await sampleWidth(page, "AV");
  // 30 units at 56 px to the em of 1000 units: 1.7 px closer.
  assert.ok(loose - tight > 1.2, `AV ${loose} px before, ${tight} px after`);
  // The kerning preview sets the pair in the same font.
  const [family, previewFamily] = await page.evaluate(() => [
    document.body.dataset.sampleFont,
    document.getElementById("kern-live-text").dataset.family,
  ]);
  assert.equal(previewFamily, family);
  console.log(`key press to Sample: ${ms.toFixed(0)} ms`);
  assert.equal(fs.existsSync(svc.output) ? fs.readdirSync(svc.output).length : 0, 0, "no files written");
});

test("a sheet saved on disk reaches the Sample", async () => {
  const ms = await changeSheetOnDisk(page, path.join(svc.sheets, "en.svg"));
  console.log(`sheet saved to Sample: ${ms.toFixed(0)} ms`);
  assert.deepEqual(pageErrors, []);
});
