// Composed letters in headless Chromium on the shipped sheets: the grid
// shows them after the drawn glyphs, tagged with their recipe; the panel of
// one moves its marks with the arrow keys, stores mark_offsets through the
// settings and rebuilds the live font; undo takes the move back, and a value
// out of range is refused with the field marked.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { REPO, openEditor, waitUntil } from "./harness.mjs";

let editor;
let svc;
let page;
let pageErrors;

before(async () => {
  editor = await openEditor({ sheets: path.join(REPO, "resources", "svg"), width: 1100, height: 760 });
  ({ svc, page, pageErrors } = editor);
});

after(async () => {
  if (editor) await editor.close();
});

const storedOffsets = async () => (await svc.json("/api/config")).mark_offsets || {};

test("é is a composed card with its recipe; its marks move up and back", async () => {
  const card = page.locator('.card.composed[data-char="é"]');
  await card.waitFor();
  assert.equal(await card.locator(".caption .composed-tag").textContent(), "composed");
  assert.equal(await card.locator(".recipe").textContent(), "e + ´");
  // Drawn glyphs come first; a drawn letter is never a composed card.
  assert.equal(await page.locator('.card[data-char="e"]').getAttribute("data-kind"), "drawn");
  const [drawn, composed] = await page.evaluate(() => [
    document.querySelectorAll('.card[data-kind="drawn"]').length,
    document.querySelectorAll('.card[data-kind="composed"]').length,
  ]);
  assert.ok(composed > 100, `${composed} composed cards`);
  assert.equal(await page.textContent("#glyph-count"), `${drawn} drawn, ${composed} composed`);

  await page.waitForFunction(() => Number(document.body.dataset.liveVersion) > 0);
  await page.waitForFunction(() => document.body.dataset.liveFont === "ready");
  const version = await page.evaluate(() => Number(document.body.dataset.liveVersion));

  await card.scrollIntoViewIfNeeded();
  await card.click();
  await page.waitForSelector("#composed-body:not([hidden])");
  assert.equal(await page.textContent("#composed-recipe"), "e + ´");
  assert.ok(await page.isHidden("#adjust-body"));
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Shift+ArrowUp");
  assert.equal(await page.inputValue("#mark-y"), "25");
  await waitUntil(async () => (await storedOffsets())["é"]?.y === 25, "the move stored");
  assert.deepEqual((await storedOffsets())["é"], { x: 0, y: 25 });
  await page.waitForFunction((v) => Number(document.body.dataset.liveVersion) > v, version);
  await card.locator(".mark.adjusted").waitFor();
  const listed = (await svc.json("/api/glyphs")).composed.find((c) => c.char === "é");
  assert.deepEqual(listed.mark_offset, { x: 0, y: 25 });

  // Both presses are one step of the page's history.
  await page.keyboard.press("Control+z");
  await waitUntil(async () => !("é" in (await storedOffsets())), "the move undone");
  assert.equal(await page.inputValue("#mark-y"), "0");
});

test("an offset out of range is refused and shown at the field", async () => {
  await page.fill("#mark-x", "5000");
  await page.waitForFunction(() => document.getElementById("composed-status").classList.contains("error"));
  assert.match(await page.textContent("#composed-status"), /Out of range: the marks move from -2000 to 2000 units/);
  assert.equal(await page.getAttribute("#mark-x", "aria-invalid"), "true");
  assert.ok(!("é" in (await storedOffsets())));
  assert.deepEqual(pageErrors, []);
});
