// The sheet view in headless Chromium against a running kestrelle-serve: the
// rows and baselines drawn as the service reports them, a baseline moved with
// the keys and by dragging, the cards and the generated font following it, a
// re-exported sheet keeping the correction, a correction whose row is gone,
// and the scale setting with the heights the font states. The tests run in
// order on one page and build on each other.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { SLOW, launchBrowser, startService } from "./harness.mjs";

let svc;
let browser;
let page;
let en; // the en sheet in the service's sheet folder
const pageErrors = [];

// The page fixtures' Latin sheet with a third row of one glyph, too thin to
// judge: its row is uncertain.
const SEVEN = '<path id="_x37_" d="M20 400 h40 v8 l-25 62 h-10 l24 -62 h-29 z"/>';

before(async () => {
  svc = await startService();
  en = path.join(svc.sheets, "en.svg");
  fs.writeFileSync(en, fs.readFileSync(en, "utf8").replace('viewBox="0 0 400 320"', 'viewBox="0 0 400 500"').replace("</svg>", `  ${SEVEN}\n</svg>`));
  const res = await svc.request("POST", "/api/svg-folder", { folder: svc.sheets });
  assert.equal(res.status, 200, res.body.toString());
  // A project that scales the tallest glyph, as those from before the
  // capitals became the default; the scale test below switches it.
  const basis = await svc.request("POST", "/api/config", { scale_basis: "tallest" });
  assert.equal(basis.status, 200, basis.body.toString());
  browser = await launchBrowser({ width: 1100, height: 760 });
  page = await browser.context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.goto(svc.url + "/");
  await page.waitForSelector('body[data-ready="true"]');
});

after(async () => {
  if (browser) await browser.close();
  if (svc) {
    if (process.exitCode) console.log(svc.log.join(""));
    await svc.stop();
  }
});

const text = (selector) => page.locator(selector).first().textContent();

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

const config = () => svc.json("/api/config");
const corrections = async () => (await config()).baseline_corrections || [];
const enSheet = async () => (await svc.json("/api/sheets")).sheets.find((s) => s.sheet === "en");

async function cardPath(ch) {
  return page.locator(`.card[data-char="${ch}"] .font-view path.outline`).getAttribute("d");
}

// The y values of a path's points.
function ys(d) {
  const n = (d.match(/-?\d+(?:\.\d+)?/g) || []).map(Number);
  return n.filter((_, i) => i % 2 === 1);
}

async function clickRow(row) {
  const band = page.locator(`#sheet-svg .row-band[data-row="${row}"]`);
  const box = await band.boundingBox();
  // A band reaches far beyond the pane on both sides (for panning): click in
  // the label gutter at the pane's left edge, clear of the glyphs.
  const pane = await page.locator("#sheet-canvas").boundingBox();
  await page.mouse.click(Math.max(box.x, pane.x) + 6, box.y + box.height / 2);
}

const classes = (selector) => page.$eval(selector, (n) => [...n.classList].sort().join(" "));
// How many sheet replies the view has drawn.
const loads = async () => Number(await page.getAttribute("#sheet-pane", "data-loads"));

async function lineY(row) {
  return Number(await page.getAttribute(`#sheet-svg .baseline-line[data-row="${row}"]`, "y1"));
}

async function generate() {
  await page.click("#generate");
  await page.waitForFunction(() => !document.getElementById("generate").disabled && document.querySelector("#gen-status .gen-result"));
  assert.equal(await page.getAttribute("#gen-status .gen-result", "class"), "gen-result ok");
  const ttf = fs.readdirSync(svc.output).find((f) => f.endsWith(".ttf"));
  return fs.readFileSync(path.join(svc.output, ttf));
}

// The bounds of a character's glyph in a TrueType font, from its cmap (format
// 4), loca and glyf tables.
function glyphBounds(font, ch) {
  const tables = {};
  for (let i = 0, n = font.readUInt16BE(4); i < n; i++) {
    const rec = 12 + 16 * i;
    tables[font.toString("latin1", rec, rec + 4)] = font.readUInt32BE(rec + 8);
  }
  const cmap = tables.cmap;
  let sub = null;
  for (let i = 0, n = font.readUInt16BE(cmap + 2); i < n; i++) {
    const rec = cmap + 4 + 8 * i;
    const offset = cmap + font.readUInt32BE(rec + 4);
    if (font.readUInt16BE(offset) === 4) sub = offset;
  }
  assert.ok(sub !== null, "a format 4 cmap");
  const cp = ch.codePointAt(0);
  const segs = font.readUInt16BE(sub + 6) / 2;
  const ends = sub + 14;
  const starts = ends + 2 * segs + 2;
  const deltas = starts + 2 * segs;
  const ranges = deltas + 2 * segs;
  let gid = 0;
  for (let s = 0; s < segs; s++) {
    if (font.readUInt16BE(ends + 2 * s) < cp) continue;
    const start = font.readUInt16BE(starts + 2 * s);
    if (start > cp) break;
    const delta = font.readInt16BE(deltas + 2 * s);
    const range = font.readUInt16BE(ranges + 2 * s);
    if (range === 0) gid = (cp + delta) & 0xffff;
    else {
      const g = font.readUInt16BE(ranges + 2 * s + range + 2 * (cp - start));
      gid = g ? (g + delta) & 0xffff : 0;
    }
    break;
  }
  assert.ok(gid > 0, `${ch} is in the font`);
  const longLoca = font.readInt16BE(tables.head + 50) === 1;
  const at = longLoca ? font.readUInt32BE(tables.loca + 4 * gid) : 2 * font.readUInt16BE(tables.loca + 2 * gid);
  const glyph = tables.glyf + at;
  return { yMin: font.readInt16BE(glyph + 4), yMax: font.readInt16BE(glyph + 8) };
}

test("the sheet view draws each row, its baseline and the glyphs as the service reports them", async () => {
  const sheet = await enSheet();
  assert.deepEqual(sheet.rows.map((r) => [r.chars, r.baseline, r.uncertain]), [
    ["HOAnox", 100, false],
    ["12.", 300, false],
    ["7", 470, true],
  ]);
  await page.waitForFunction((n) => document.querySelectorAll("#sheet-svg .row-band").length === n, sheet.rows.length);
  assert.deepEqual(
    await page.$$eval("#sheet-switch button", (b) => b.map((x) => [x.textContent, x.getAttribute("aria-pressed")])),
    [["en.svg", "true"], ["ru.svg", "false"]],
  );
  const drawn = await page.evaluate(() => ({
    bands: [...document.querySelectorAll("#sheet-svg .row-band")].map((b) => [Number(b.getAttribute("y")), b.classList.contains("uncertain")]),
    labels: [...document.querySelectorAll("#sheet-svg .row-label")].map((t) => t.textContent),
    lines: [...document.querySelectorAll("#sheet-svg .baseline-line")].map((l) => Number(l.getAttribute("y1"))),
    glyphs: [...document.querySelectorAll("#sheet-svg .sheet-glyph")].map((p) => [p.dataset.char, p.getAttribute("d")]),
  }));
  assert.deepEqual(drawn.bands, sheet.rows.map((r) => [r.top, r.uncertain]));
  assert.deepEqual(drawn.labels, ["0", "1", "2?"]);
  assert.deepEqual(drawn.lines, [100, 300, 470]);
  assert.deepEqual(drawn.glyphs, sheet.glyphs.map((g) => [g.char, g.d]));

  // The drawing fills the width of its pane.
  const box = await page.locator("#sheet-svg").boundingBox();
  const pane = await page.locator("#sheet-canvas").boundingBox();
  assert.ok(Math.abs(box.width - pane.width) <= 2 && box.height > 100, JSON.stringify([box, pane]));

  // A row selected: its cards are marked in the grid, the readout tells its state.
  await clickRow(2);
  await waitText("#sheet-readout", "Row 2");
  assert.match(await text("#sheet-readout"), /baseline 470.*uncertain/);
  await clickRow(0);
  await waitText("#sheet-readout", "Row 0");
  const marked = await page.$$eval("#glyph-grid .card.in-row", (c) => c.map((x) => x.dataset.char).join(""));
  assert.equal(marked, "AHOnox");
  assert.equal(await classes('#sheet-svg .row-band[data-row="0"]'), "row-band selected");
  assert.equal(await page.isDisabled("#sheet-reset-row"), true, "nothing to reset yet");
  await page.keyboard.press("]");
  await waitText("#sheet-readout", "Row 1");
  assert.equal(await page.$$eval("#glyph-grid .card.in-row", (c) => c.map((x) => x.dataset.char).join("")), ".12");
  await page.keyboard.press("[");
  await waitText("#sheet-readout", "Row 0");
});

test("the arrow keys move the selected row's baseline: the row's cards and its glyphs in the font follow", async () => {
  const fontBefore = await generate();
  assert.deepEqual(glyphBounds(fontBefore, "H"), { yMin: 0, yMax: 700 });
  assert.deepEqual(glyphBounds(fontBefore, "1"), { yMin: 0, yMax: 700 });

  // A glyph selected in the grid too: the keys in the sheet view leave it alone.
  await page.click("#tab-glyphs");
  await page.click('.card[data-char="H"]');
  const hBefore = await cardPath("H");
  const oneBefore = await cardPath("1");
  await clickRow(0);
  await waitText("#sheet-readout", "Row 0");
  await page.evaluate(() => {
    window.__notices = [];
    const node = document.getElementById("notice");
    new MutationObserver(() => window.__notices.push(node.textContent)).observe(node, { childList: true, characterData: true, subtree: true });
  });
  for (const key of ["Shift+ArrowUp", "Shift+ArrowUp", "ArrowDown", "Alt+ArrowDown"]) await page.keyboard.press(key);
  // Drawn at once, before the service has it.
  assert.equal(await lineY(0), 81.1);
  assert.match(await text("#sheet-readout"), /baseline 81\.1.*found 100.*corrected/);

  const saved = await waitFor(async () => {
    const list = await corrections();
    return list.length === 1 && Math.abs(list[0].offset + 18.9) < 1e-6 ? list : null;
  }, "the correction in the settings");
  assert.deepEqual([saved[0].sheet, saved[0].row, saved[0].chars], ["en", 0, "HOAnox"]);
  assert.deepEqual((await config()).glyph_transforms, {}, "the selected glyph did not move");
  await waitText("#sheet-status", "Row 0 saved.");
  assert.equal(await page.isDisabled("#sheet-reset-row"), false);
  // The found baseline stays drawn, dashed, beside the one used.
  assert.equal(await classes('#sheet-svg .found-line[data-row="0"]'), "found-line selected visible");

  // H now stands 18.9 sheet units (189 font units) lower in the font; 1 of
  // the next row does not move.
  await page.waitForFunction((d) => document.querySelector('.card[data-char="H"] .font-view path.outline').getAttribute("d") !== d, hBefore);
  const hAfter = await cardPath("H");
  assert.deepEqual(ys(hAfter).map((y) => Math.round(y - 189)), ys(hBefore).map((y) => Math.round(y)));
  assert.equal(await cardPath("1"), oneBefore);
  const entry = (await svc.json("/api/glyphs")).glyphs.find((g) => g.char === "H");
  assert.equal(entry.baseline, 81.1);
  assert.equal(hAfter, entry.font_preview_d);

  const fontAfter = await generate();
  assert.deepEqual(glyphBounds(fontAfter, "H"), { yMin: -189, yMax: 511 });
  assert.deepEqual(glyphBounds(fontAfter, "1"), { yMin: 0, yMax: 700 });
  // A correction is a change of the settings: nothing says the sheet files changed.
  assert.deepEqual(await page.evaluate(() => window.__notices.filter((n) => /sheets changed/i.test(n))), []);
});

test("a baseline dragged with the mouse lands where it is dropped; Reset row returns it", async () => {
  await page.click("#tab-glyphs");
  // The screen position of a height on the sheet.
  const screenY = (y) =>
    page.evaluate((v) => {
      const svg = document.getElementById("sheet-svg");
      return new DOMPoint(0, v).matrixTransform(svg.getScreenCTM()).y;
    }, y);
  const knob = await page.locator('#sheet-svg .baseline-knob[data-row="1"]').boundingBox();
  const x = knob.x + knob.width / 2 + 40; // on the line, right of its knob
  await page.mouse.move(x, await screenY(300));
  await page.mouse.down();
  await page.mouse.move(x, await screenY(295), { steps: 3 });
  await page.mouse.move(x, await screenY(290), { steps: 3 });
  await page.mouse.up();
  await waitText("#sheet-readout", "Row 1");

  const list = await waitFor(async () => {
    const all = await corrections();
    return all.length === 2 ? all : null;
  }, "the dragged correction");
  const row1 = list.find((c) => c.row === 1);
  assert.equal(row1.chars, "12.");
  assert.ok(Math.abs(row1.offset + 10) <= 1, `offset ${row1.offset}`);

  await page.click("#sheet-reset-row");
  await waitText("#sheet-status", "Row 1 reset.");
  assert.deepEqual((await corrections()).map((c) => c.row), [0]);
  assert.equal(await lineY(1), 300);
  assert.equal(await classes('#sheet-svg .found-line[data-row="1"]'), "found-line selected");
  assert.equal(await page.isDisabled("#sheet-reset-row"), true);
});

test("a sheet re-exported unchanged keeps its correction; one whose row is gone is dropped and the page says so", async () => {
  await clickRow(0);
  await waitText("#sheet-readout", "Row 0");
  await page.waitForSelector('#live[data-state="live"]');
  const original = fs.readFileSync(en, "utf8");

  const drawn = await loads();
  await page.evaluate(() => (document.getElementById("notice").textContent = ""));
  fs.writeFileSync(en, original);
  const later = new Date(Date.now() + 2000);
  fs.utimesSync(en, later, later);
  await waitText("#notice", "Sheets changed on disk");
  await page.waitForFunction((n) => Number(document.getElementById("sheet-pane").dataset.loads) > n, drawn);
  assert.equal(await lineY(0), 81.1);
  assert.match(await text("#sheet-readout"), /Row 0.*baseline 81\.1.*found 100/);
  assert.equal((await enSheet()).rows[0].corrected, true);
  assert.equal((await svc.json("/api/glyphs")).glyphs.find((g) => g.char === "H").baseline, 81.1);
  assert.equal(await page.isHidden("#sheet-dropped"), true);

  // The digit row made for "12." is now just "1": its correction no longer
  // fits and is not applied; row 0's stays.
  const made = await svc.request("POST", "/api/baseline-correction", { sheet: "en", row: 1, baseline: 310 });
  assert.equal(made.status, 200, made.body.toString());
  const shrunk = original
    .replace(/<path id="2" [^>]*\/>/, "")
    .replace(/<path id="_x2E_" [^>]*\/>/, "");
  assert.notEqual(shrunk, original);
  fs.writeFileSync(en, shrunk);
  const latest = new Date(Date.now() + 4000);
  fs.utimesSync(en, latest, latest);
  await waitText("#sheet-dropped", "1 baseline correction no longer fits a row of the en sheet and is not applied");
  assert.match(await text("#sheet-dropped"), /“12\.”/);
  assert.equal(await lineY(1), 300);
  assert.equal(await lineY(0), 81.1);
  assert.equal(await page.locator('.card[data-char="2"]').count(), 0);
  assert.match(await text("#sheet-readout"), /Row 0/, "the selected row stays");

  // The next change clears it from the settings, and the message goes.
  await page.keyboard.press("ArrowDown");
  await waitFor(async () => {
    const list = await corrections();
    return list.length === 1 && Math.abs(list[0].offset + 17.9) < 1e-6;
  }, "the dropped correction pruned");
  await page.waitForSelector("#sheet-dropped", { state: "hidden" });
});

test("the scale setting is saved and the heights the font states are shown", async () => {
  const before = await svc.json("/api/glyphs");
  assert.equal(before.metrics.scale_basis, "tallest");
  assert.equal(await page.inputValue('[data-key="scale_basis"]'), "tallest");
  await waitText("#stated-heights", `cap height ${before.metrics.stated_cap_height} (measured)`);
  assert.notEqual(before.metrics.stated_cap_height, 700, "H stands lower than the digits since its baseline moved");

  await page.selectOption('[data-key="scale_basis"]', "capitals");
  await waitFor(async () => (await config()).scale_basis === "capitals", "scale_basis saved");
  const list = await waitFor(async () => {
    const l = await svc.json("/api/glyphs");
    return l.metrics.scale_basis === "capitals" ? l : null;
  }, "the glyph list with the new basis");
  assert.equal(list.metrics.stated_cap_height, 700, "the capitals reach the cap height");
  await waitText("#stated-heights", `cap height 700 (measured), x-height ${list.metrics.stated_x_height} (measured)`);
  await waitText("#uniform-scale", list.scale.toFixed(5));
  assert.notEqual(list.scale, before.scale);
  assert.match(await page.getAttribute("#scale-badge", "title"), /capitals/);

  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.inputValue('[data-key="scale_basis"]'), "capitals");
});

test("the sheet view folds away and stays folded; the page made no errors", async () => {
  await page.click("#sheet-pane-toggle");
  assert.equal(await page.getAttribute("#sheet-pane-toggle", "aria-expanded"), "false");
  assert.equal(await page.isHidden("#sheet-body"), true);
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.isHidden("#sheet-body"), true);
  await page.click("#sheet-pane-toggle");
  await page.waitForFunction(() => document.querySelectorAll("#sheet-svg .row-band").length > 0);
  await page.click("#tab-sample");
  assert.equal(await page.isHidden("#sheet-pane"), true);
  await page.click("#tab-glyphs");
  assert.equal(await page.isVisible("#sheet-pane"), true);
  assert.deepEqual(pageErrors, []);
});
