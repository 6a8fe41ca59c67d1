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

test("the specimen works as one file and draws every glyph in its font, in alphabet order", async () => {
  // The specimen alone in a folder of its own, as it might be mailed.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelle-specimen-"));
  try {
    fs.copyFileSync(path.join(svc.output, "Vantor-Regular-specimen.html"), path.join(dir, "Vantor-Regular-specimen.html"));
    const css = fs.readFileSync(path.join(svc.output, "Vantor-Regular.css"), "utf8");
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

    const foreign = requests.filter((u) => !u.startsWith("file://") && !u.startsWith("data:"));
    assert.deepEqual(foreign, [], "nothing but the page and the font inside it");
    assert.deepEqual(errors, []);

    // The glyph table has one cell per character of the font, Ё after Е
    // and ё after е...
    const key = (cp) => (cp === 0x401 ? 0x415 + 0.5 : cp === 0x451 ? 0x435 + 0.5 : cp);
    cps.sort((a, b) => key(a) - key(b));
    const cells = await spec.$$eval(".glyphs figure", (f) => f.map((x) => parseInt(x.dataset.cp, 16)));
    assert.deepEqual(cells, cps);
    const table = cells.map((cp) => String.fromCodePoint(cp)).join("");
    assert.ok(table.includes("ЕЁЖ") && table.includes("еёж"), table);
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

// Names that a url() would read as a scheme, a fragment, a query or an
// escape: each font loads from the CSS beside it.
test("family names with : # ? % load in Chromium from the CSS", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelle-names-"));
  try {
    for (const family of ["Vantor:2", "Sans#1", "What?", "Sans%41"]) {
      const set = await svc.request("POST", "/api/config", { family_name: family });
      assert.equal(set.status, 200, set.body.toString());
      const gen = await svc.request("POST", "/api/generate", {});
      assert.equal(gen.status, 200, gen.body.toString());
      const base = `${family}-Regular`;
      for (const ext of [".woff2", ".ttf", ".css"]) fs.copyFileSync(path.join(svc.output, base + ext), path.join(dir, base + ext));
      const html = `<!DOCTYPE html><meta charset="utf-8"><link rel="stylesheet" href="${encodeURIComponent(base + ".css")}"><p style="font-family: 'x'">HAVAH</p>`;
      fs.writeFileSync(path.join(dir, "page.html"), html);
      const p = await browser.context.newPage();
      const requested = [];
      p.on("request", (r) => requested.push(r.url()));
      await p.goto("file://" + path.join(dir, "page.html"));
      const loaded = await p.evaluate(async (fam) => {
        await new Promise((r) => (document.styleSheets.length ? r() : addEventListener("load", r)));
        try {
          const faces = await document.fonts.load(`40px "${fam}"`, "HAVAH");
          return faces.map((f) => f.status);
        } catch (err) {
          return [String(err)];
        }
      }, family);
      assert.deepEqual(loaded, ["loaded"], `${family}: ${JSON.stringify(requested)}`);
      assert.ok(requested.some((u) => u.endsWith(".woff2")), `${family}: ${JSON.stringify(requested)}`);
      await p.close();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    await svc.request("POST", "/api/config", { family_name: "Vantor" });
  }
});
