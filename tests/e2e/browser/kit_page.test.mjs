// The web kit and the font report in headless Chromium: the hinting
// setting, the report panel after a generation, the kit downloads, and the
// specimen page opened from disk, where it must load nothing but the font
// beside it and draw every glyph of the table in that font.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { SLOW, launchBrowser, startService } from "./harness.mjs";

let svc;
let browser;
let page;
const pageErrors = [];

before(async () => {
  svc = await startService();
  browser = await launchBrowser({ width: 1200, height: 900 });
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

async function waitConfig(check, what) {
  const end = Date.now() + SLOW;
  for (;;) {
    const cfg = await svc.json("/api/config");
    if (check(cfg)) return cfg;
    if (Date.now() > end) throw new Error(`the configuration never showed ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test("hinting is a setting with its one line; generation fills the report and enables the kit", async () => {
  assert.match(await page.textContent("#hinting-hint"), /Crisper text on Windows/);
  assert.equal(await page.inputValue("#ttf-hinting"), "none");
  await page.selectOption("#ttf-hinting", "auto");
  await waitConfig((c) => c.ttf_hinting === "auto", "ttf_hinting auto");

  for (const kind of ["css", "specimen", "zip"])
    assert.equal(await page.getAttribute(`#download-${kind}`, "aria-disabled"), "true", kind);
  await page.click("#generate");
  await page.waitForSelector("#report-checks .report-check");
  const checks = await page.$$eval("#report-checks .report-check", (items) =>
    items.map((li) => ({ id: li.dataset.id, status: li.dataset.status, message: li.textContent })));
  const ids = new Set(checks.map((c) => c.id));
  for (const id of ["ots", "notdef", "space", "win_metrics", "vertical_extent", "empty_letters",
    "duplicates", "direction", "overlap", "names", "heights"])
    assert.ok(ids.has(id), `the panel lists ${id}`);
  assert.equal(checks.filter((c) => c.id === "ots").length, 3);
  assert.match(await page.textContent("#report .report-summary"), /problem|No problems/);
  assert.ok((await page.textContent("#report-full")).length > 0);

  const ttf = fs.readFileSync(path.join(svc.output, "Vantor-Regular.ttf"));
  assert.ok(ttf.subarray(0, 512).includes(Buffer.from("fpgm")), "the TTF is hinted");

  const expected = { css: "Vantor-Regular.css", specimen: "Vantor-Regular-specimen.html", zip: "Vantor-Regular.zip" };
  for (const [kind, name] of Object.entries(expected)) {
    assert.equal(await page.getAttribute(`#download-${kind}`, "aria-disabled"), "false", kind);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(`#download-${kind}`)]);
    assert.equal(download.suggestedFilename(), name);
    const bytes = fs.readFileSync(await download.path());
    if (kind === "zip") assert.equal(bytes.subarray(0, 2).toString(), "PK");
    else assert.deepEqual(bytes, fs.readFileSync(path.join(svc.output, name)));
  }
  assert.deepEqual(pageErrors, []);
});

test("the specimen loads only the font beside it and draws every glyph in it", async () => {
  // A copy of the kit in a folder of its own, as a designer would keep it.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelle-specimen-"));
  try {
    for (const ext of [".woff2", ".ttf", ".css", "-specimen.html"])
      fs.copyFileSync(path.join(svc.output, `Vantor-Regular${ext}`), path.join(dir, `Vantor-Regular${ext}`));
    const css = fs.readFileSync(path.join(dir, "Vantor-Regular.css"), "utf8");
    const range = /unicode-range: ([^;]*);/.exec(css)[1];
    const cps = [];
    for (const item of range.split(", ")) {
      const [lo, hi] = item.replace("U+", "").split("-").map((h) => parseInt(h, 16));
      for (let cp = lo; cp <= (hi ?? lo); ++cp) cps.push(cp);
    }

    const spec = await browser.context.newPage();
    const requests = [];
    spec.on("request", (r) => requests.push(r.url()));
    const errors = [];
    spec.on("pageerror", (e) => errors.push(e.message));
    spec.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    await spec.goto("file://" + path.join(dir, "Vantor-Regular-specimen.html"));
    await spec.evaluate(() => document.fonts.ready);
    await spec.waitForFunction(() => [...document.fonts].some((f) => f.status === "loaded"));

    const foreign = requests.filter((u) => !u.startsWith("file://"));
    assert.deepEqual(foreign, [], "nothing but local files");
    assert.ok(requests.some((u) => u.endsWith("/Vantor-Regular.woff2")), "the WOFF2 beside it");
    assert.deepEqual(errors, []);

    // The glyph table has one cell per character of the font...
    const cells = await spec.$$eval(".glyphs figure", (f) => f.map((x) => parseInt(x.dataset.cp, 16)));
    assert.deepEqual(cells, cps);
    // ...and each is drawn with the font itself, not a fallback.
    const cdp = await browser.context.newCDPSession(spec);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
    const { nodeIds } = await cdp.send("DOM.querySelectorAll", { nodeId: root.nodeId, selector: ".glyphs figure .g" });
    assert.equal(nodeIds.length, cps.length);
    const notInFont = [];
    for (let i = 0; i < nodeIds.length; ++i) {
      if (cps[i] === 0x20 || cps[i] === 0xa0) continue; // blanks draw nothing to measure
      const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId: nodeIds[i] });
      if (!(fonts.length === 1 && fonts[0].isCustomFont)) notInFont.push(String.fromCodePoint(cps[i]));
    }
    assert.deepEqual(notInFont, []);
    await spec.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
