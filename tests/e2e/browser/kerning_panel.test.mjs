// Spacing and kerning on the page, in headless Chromium against a running
// kestrelle-serve with the sheets drawn from DejaVu Sans: suggested spacing
// and its undo, a pair kerned with the arrow keys, and after generating the
// pair set tighter in the Sample tab; the suggested kerning fills the list,
// and a click between two letters of the sample picks a pair. The tests run
// in order on one page and build on each other.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { REPO, SLOW, openEditor } from "./harness.mjs";

let editor;
let svc;
let page;
let pageErrors;

before(async () => {
  editor = await openEditor({ sheets: path.join(REPO, "tests/fixtures/sheets/dejavu"), width: 1280, height: 900 });
  ({ svc, page, pageErrors } = editor);
});

after(async () => {
  if (editor) await editor.close();
});

const config = () => svc.json("/api/config");

async function waitText(selector, expected) {
  await page.waitForFunction(
    ([sel, want]) => {
      const node = document.querySelector(sel);
      return node && node.textContent.includes(want);
    },
    [selector, expected],
  );
}

async function waitFor(check, what) {
  const end = Date.now() + SLOW;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Generates the fonts and waits until the Sample tab shows the new one.
async function generate() {
  const before = await page.evaluate(() => document.body.dataset.sampleFont || "");
  await page.click("#generate");
  await page.waitForFunction((prev) => (document.body.dataset.sampleFont || "") !== prev, before);
  await page.waitForFunction(() => !document.getElementById("generate").disabled);
  await page.click("#tab-sample");
  await page.fill("#sample-input", "HAVAH");
  await page.evaluate(() => document.fonts.ready);
}

// The width of "AV" in the largest sample line, in pixels.
function pairWidth() {
  return page.evaluate(() => {
    const line = document.querySelector('.sample-text[data-size="56"]');
    const node = line.firstChild;
    const i = node.textContent.indexOf("AV");
    const range = document.createRange();
    range.setStart(node, i);
    range.setEnd(node, i + 2);
    return range.getBoundingClientRect().width;
  });
}

test("suggested spacing is stored, shown and undone", async () => {
  await page.click("#suggest-spacing");
  await waitText("#spacing-status", "Side bearings suggested for");
  const t = (await config()).glyph_transforms;
  assert.ok(t.H && t.O, JSON.stringify(Object.keys(t)));
  assert.ok(t.O.lsb_delta < t.H.lsb_delta, `O ${t.O.lsb_delta} H ${t.H.lsb_delta}`);
  await page.waitForSelector('.card[data-char="H"] .mark.adjusted');
  assert.equal(await page.isDisabled("#undo-spacing"), false);

  await page.click("#undo-spacing");
  await waitText("#spacing-status", "from before are back");
  assert.deepEqual((await config()).glyph_transforms, {});
  await page.click("#suggest-spacing");
  await waitText("#spacing-status", "Side bearings suggested for");
});

test("a pair kerned with the arrow keys sets tighter in the Sample after generating", async () => {
  await generate();
  const loose = await pairWidth();

  await page.fill("#kern-pair", "AV");
  await page.click("#kern-context");
  await page.keyboard.press("Shift+ArrowLeft");
  await page.keyboard.press("Shift+ArrowLeft");
  await page.keyboard.press("Shift+ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.inputValue("#kern-value"), "-31");
  assert.match(await page.getAttribute("#kern-context", "aria-label"), /^HAVAH, AV kerned by -31 units$/);
  await waitFor(async () => (await config()).kerning?.AV === -31, "the pair to be saved");
  await page.waitForSelector('#kern-list .kern-item[data-pair="AV"]');

  await generate();
  const tight = await pairWidth();
  // 31 units at 56 px to the em of 1000 units: 1.7 px closer.
  assert.ok(loose - tight > 1.2, `AV ${loose} px before, ${tight} px after`);
});

test("suggested kerning fills the list; a click in the sample picks a pair", async () => {
  await page.fill("#sample-input", "Type To");
  await page.click("#suggest-kerning");
  await waitText("#kerning-status", "pairs suggested");
  await waitText("#kerning-status", "1 set by hand kept");
  const kerning = (await config()).kerning;
  assert.equal(kerning.AV, -31, "the pair set by hand stays");
  assert.ok(kerning.To < 0 && kerning.Ty < 0, JSON.stringify(kerning));
  await page.waitForSelector('#kern-list .kern-item[data-pair="To"]');
  await page.fill("#kern-filter", "T");
  const shown = await page.$$eval("#kern-list .kern-item", (items) => items.map((i) => i.dataset.pair));
  assert.ok(shown.length > 0 && shown.every((p) => p.includes("T")), JSON.stringify(shown));
  await page.fill("#kern-filter", "");

  // Between the y and the p of "Type" in the largest line.
  const point = await page.evaluate(() => {
    const node = document.querySelector('.sample-text[data-size="56"]').firstChild;
    const range = document.createRange();
    range.setStart(node, 1);
    range.setEnd(node, 2);
    const r = range.getBoundingClientRect();
    return { x: r.right - 1, y: r.top + r.height / 2 };
  });
  await page.mouse.click(point.x, point.y);
  assert.equal(await page.inputValue("#kern-pair"), "yp");

  // Removing a pair from the list.
  await page.click('#kern-list .kern-item[data-pair="To"] .kern-remove');
  await waitFor(async () => !("To" in ((await config()).kerning || {})), "To to be removed");
  assert.deepEqual(pageErrors, []);
});
