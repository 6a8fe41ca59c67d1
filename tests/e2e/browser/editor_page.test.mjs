// The editor page in headless Chromium against a running kestrelle-serve:
// the grid, the settings, a glyph's adjustment, the errors, generation with
// the downloads and the sample text, and the live refresh. The tests run in
// order on one page and build on each other (folder, then settings, ...).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { SLOW, launchBrowser, startService } from "./harness.mjs";

let svc;
let browser;
let page;
const requests = [];
const pageErrors = [];

// The picker stand-in answers from a control file: a folder to choose, or
// "cancel".
let pickerControl;
let pickerDir;

before(async () => {
  const { default: os } = await import("node:os");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelle-picker-"));
  pickerDir = dir;
  pickerControl = path.join(dir, "answer");
  const picker = path.join(dir, "picker.sh");
  fs.writeFileSync(
    picker,
    `#!/bin/sh
answer=$(cat '${pickerControl}')
if [ "$answer" = cancel ]; then echo "execution error: User canceled. (-128)" >&2; exit 1; fi
printf '%s/\\n' "$answer"
`,
  );
  fs.chmodSync(picker, 0o755);
  svc = await startService({ env: { KESTRELLE_FOLDER_PICKER: picker } });
  browser = await launchBrowser({ width: 1100, height: 760 });
  page = await browser.context.newPage();
  page.on("request", (r) => requests.push(r.url()));
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await open();
});

after(async () => {
  if (browser) await browser.close();
  if (svc) {
    if (process.exitCode) console.log(svc.log.join(""));
    await svc.stop();
  }
  if (pickerDir) fs.rmSync(pickerDir, { recursive: true, force: true });
});

async function open() {
  await page.goto(svc.url + "/");
  await page.waitForSelector('body[data-ready="true"]');
}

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

async function config() {
  return svc.json("/api/config");
}

async function waitConfig(check, what) {
  const end = Date.now() + SLOW;
  for (;;) {
    const cfg = await config();
    if (check(cfg)) return cfg;
    if (Date.now() > end) throw new Error(`the configuration never showed ${what}: ${JSON.stringify(cfg)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function numbers(d) {
  return (d.match(/-?\d+(?:\.\d+)?/g) || []).map(Number);
}

async function cardPath(ch) {
  return page.locator(`.card[data-char="${ch}"] .font-view path.outline`).getAttribute("d");
}

async function idle(ch) {
  await page.waitForFunction((c) => {
    const card = document.querySelector(`.card[data-char="${c}"]`);
    return card && !card.classList.contains("pending");
  }, ch);
}

test("the sheet folder loads the fixture sheets: one card per glyph, filters, coverage", async () => {
  await page.fill("#folder-input", svc.sheets);
  await page.click("#folder-use");
  await waitText("#folder-message", "Using en.svg and ru.svg.");
  assert.match(await text("#header-folder"), new RegExp(svc.sheets.replaceAll("/", "\\/")));

  const list = await svc.json("/api/glyphs");
  assert.equal(list.total, 13);
  await page.waitForFunction((n) => document.querySelectorAll("#glyph-grid .card").length === n, list.total);
  const cards = await page.$$eval("#glyph-grid .card", (all) =>
    all.map((c) => ({
      char: c.dataset.char,
      d: c.querySelector(".font-view path.outline").getAttribute("d"),
      thumb: c.querySelector(".thumb path").getAttribute("d"),
      viewBox: c.querySelector(".thumb").getAttribute("viewBox"),
      guides: [...c.querySelectorAll(".font-view .guide")].map((g) => g.getAttribute("class")),
      text: c.textContent,
    })),
  );
  assert.deepEqual(
    cards.map((c) => c.char),
    list.glyphs.map((g) => g.char),
  );
  list.glyphs.forEach((g, i) => {
    assert.equal(cards[i].d, g.font_preview_d, `in-font preview of ${g.char}`);
    assert.equal(cards[i].thumb, g.preview_d, `thumbnail of ${g.char}`);
    assert.equal(cards[i].viewBox, "0 0 100 100");
    assert.deepEqual(cards[i].guides, ["guide asc", "guide cap", "guide xheight", "guide baseline", "guide desc"]);
    assert.ok(cards[i].text.includes(g.unicode) && cards[i].text.includes(`row ${g.row}`), cards[i].text);
    assert.ok(cards[i].text.includes(`${g.font_width}×${g.font_height}`), cards[i].text);
  });
  assert.equal(await text("#uniform-scale"), "10.00000");

  const visible = () =>
    page.$$eval("#glyph-grid .card", (all) => all.filter((c) => !c.hidden).map((c) => c.dataset.char).join(""));
  const cases = [
    ["Hon", "all", "Hno"],
    ["U+04", "all", "ЖНОн"],
    ["u+48", "all", "H"],
    ["", "cyrillic", "ЖНОн"],
    ["", "digits", "12"],
    ["", "other", "."],
    ["HОx", "latin", "Hx"],
  ];
  for (const [q, script, want] of cases) {
    await page.fill("#filter-text", q);
    await page.selectOption("#filter-script", script);
    assert.equal(await visible(), want, `filter ${JSON.stringify(q)} / ${script}`);
  }
  await page.fill("#filter-text", "");
  await page.selectOption("#filter-script", "all");
  assert.equal((await visible()).length, 13);

  // Coverage: a letter drawn in one case covers both.
  assert.equal(await text('[data-group="latin"] .tally'), "5/26");
  const latinMissing = await page.$$eval('[data-group="latin"] .chip.missing', (c) => c.map((x) => x.textContent).join(""));
  assert.equal(latinMissing, "BCDEFGIJKLMPQRSTUVWYZ");
  assert.equal(await text('[data-group="cyrillic"] .tally'), "3/33");
  assert.equal(await text('[data-group="digits"] .tally'), "2/10");
  assert.match(await text('[data-group="both-cases"]'), /Н\/н/);
  assert.match(await text('[data-group="outside"] .tally'), /none/);
});

test("errors show in the page's language: folder messages, a refused glyph scale, a bad whole number", async () => {
  const empty = path.join(svc.root, "no-sheets");
  fs.mkdirSync(empty, { recursive: true });
  const cases = [
    [path.join(svc.root, "missing"), "The chosen path is not a folder."],
    [empty, "The folder holds neither en.svg/eng.svg nor ru.svg/rus.svg."],
    ["   ", "No folder given."],
  ];
  for (const [folder, message] of cases) {
    await page.fill("#folder-input", folder);
    await page.click("#folder-use");
    await waitText("#folder-message", message);
    assert.equal(await page.getAttribute("#folder-message", "class"), "message error");
  }
  assert.equal((await config()).svg_dir, svc.sheets, "a refused folder changes nothing");

  fs.writeFileSync(pickerControl, "cancel");
  await page.click("#folder-choose");
  await waitText("#folder-message", "Choice cancelled.");
  fs.writeFileSync(pickerControl, svc.sheets);
  await page.click("#folder-choose");
  await waitText("#folder-message", "Using en.svg and ru.svg.");
  assert.equal(await page.inputValue("#folder-input"), svc.sheets);

  await page.click('.card[data-char="H"]');
  await page.fill("#t-scale", "0");
  await waitText("#adjust-status", "The scale must be above 0.");
  assert.equal(await page.getAttribute("#t-scale", "aria-invalid"), "true");
  await page.fill("#t-scale", "1");
  await waitText("#adjust-status", "Saved H.");
  assert.equal((await config()).glyph_transforms.H, undefined);

  await page.fill('[data-key="ascender"]', "12.5");
  await waitText("#settings-status", "a whole number is needed");
  assert.equal(await page.getAttribute('[data-key="ascender"]', "aria-invalid"), "true");
  await page.fill('[data-key="ascender"]', "780");
  await waitText("#settings-status", "Saved.");
  assert.equal((await config()).ascender, 780);
});

test("a settings change is saved as the user types and persists across a reload", async () => {
  await page.fill('[data-key="family_name"]', "Kestrelle Test");
  await page.fill('[data-key="ascender"]', "800");
  await page.fill('[data-key="copyright"]', "© <b>not markup</b>");
  await waitConfig((c) => c.family_name === "Kestrelle Test" && c.ascender === 800 && c.copyright.startsWith("©"), "the new settings");
  await waitText("#settings-status", "Saved.");
  assert.equal(await text("#file-stem"), "KestrelleTest-Regular");
  // The in-font views follow the new ascender: the descender line lies at
  // ascender − descender.
  await page.waitForFunction(() => document.querySelector('.card[data-char="H"] .guide.desc').getAttribute("y1") === "1020");

  await open();
  assert.equal(await page.inputValue('[data-key="family_name"]'), "Kestrelle Test");
  assert.equal(await page.inputValue('[data-key="ascender"]'), "800");
  assert.equal(await page.inputValue('[data-key="copyright"]'), "© <b>not markup</b>");
  assert.equal(await page.locator("b", { hasText: "not markup" }).count(), 0);

  await page.click("#recommended");
  await waitText("#settings-status", "Recommended metrics applied.");
  assert.equal(await page.inputValue('[data-key="ascender"]'), "780");
  const cfg = await config();
  assert.equal(cfg.ascender, 780);
  assert.equal(cfg.family_name, "Kestrelle Test");
});

// The note under a settings field ("" when there is none).
async function waitFieldNote(key, expected) {
  await page.waitForFunction(
    ([k, want]) => {
      const note = document.querySelector(`[data-key="${k}"]`).closest(".field").querySelector(".field-note");
      return want === "" ? !note : Boolean(note && note.textContent.includes(want));
    },
    [key, expected],
  );
}

test("a value no font can hold is refused beside its field; one edited into the file is named there", async () => {
  await page.fill('[data-key="upm"]', "0");
  await waitFieldNote("upm", "A whole number from 16 to 16384 is needed.");
  await waitText("#settings-status", "Not saved");
  assert.equal(await page.getAttribute('[data-key="upm"]', "aria-invalid"), "true");
  assert.equal(await page.inputValue('[data-key="upm"]'), "0", "the typed value stays, to be corrected");
  assert.equal((await config()).upm, 1000);
  await page.fill('[data-key="upm"]', "1000");
  await waitText("#settings-status", "Saved.");
  await waitFieldNote("upm", "");

  const file = path.join(svc.home, "data", "Kestrelle Font Converter", "config.json");
  const stored = JSON.parse(fs.readFileSync(file, "utf8"));
  fs.writeFileSync(file, JSON.stringify({ ...stored, cap_height: -700 }, null, 2));
  await open();
  await waitFieldNote("cap_height", "cap_height must be a whole number from 1 to 32767, not -700; 700 used instead");
  await page.click("#recommended");
  await waitText("#settings-status", "Recommended metrics applied.");
  await waitFieldNote("cap_height", "");
  assert.equal((await config()).cap_height, 700);
});

test("a glyph adjustment redraws its in-font preview at once, is saved and persists", async () => {
  await page.waitForSelector('.card[data-char="H"]');
  const before = await cardPath("H");
  assert.ok(before.startsWith("M40.00,80.00 "), before); // H's top-left corner: x = lb, y = 780 − 70 × 10

  await page.click('.card[data-char="H"]');
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Shift+ArrowUp");
  const live = await cardPath("H");
  assert.notEqual(live, before);

  await waitText("#adjust-status", "Saved H.");
  await idle("H");
  const entry = (await svc.json("/api/glyphs")).glyphs.find((g) => g.char === "H");
  assert.deepEqual([entry.x_shift_svg, entry.y_shift_svg], [2, 10]);
  const saved = await cardPath("H");
  assert.equal(saved, entry.font_preview_d);
  assert.ok(saved.startsWith("M60.00,-20.00 "), saved); // x 40 + 2 × 10, y 780 − (70 + 10) × 10
  // The drawing made before the service answered is the service's own.
  const a = numbers(live);
  const b = numbers(saved);
  assert.equal(a.length, b.length);
  a.forEach((v, i) => assert.ok(Math.abs(v - b[i]) < 0.02, `coordinate ${i}: ${v} vs ${b[i]}`));

  await page.fill("#t-scale", "1.5");
  await page.fill("#t-lsb_delta", "20");
  await waitConfig((c) => c.glyph_transforms.H && c.glyph_transforms.H.lsb_delta === 20, "the H transform");
  assert.deepEqual((await config()).glyph_transforms.H, { x_shift: 2, y_shift: 10, scale: 1.5, lsb_delta: 20, rsb_delta: 0 });
  await idle("H");
  // Width 40 × 10 × 1.5 = 600, plus bearings 40 + 40 and the left delta 20.
  await page.waitForFunction(() => document.querySelector('.card[data-char="H"] .measures').textContent.includes("adv 700"));
  // Shifted up 10 sheet units at 1.5 × 10 font units each, H now rises above the ascender.
  assert.equal(await page.locator('.card[data-char="H"] .mark.outside').count(), 1);
  assert.match(await text('[data-group="outside"] .chips'), /H/);

  await open();
  await page.click('.card[data-char="H"]');
  const fields = {};
  for (const k of ["x_shift", "y_shift", "scale", "lsb_delta", "rsb_delta"]) fields[k] = await page.inputValue(`#t-${k}`);
  assert.deepEqual(fields, { x_shift: "2", y_shift: "10", scale: "1.5", lsb_delta: "20", rsb_delta: "0" });

  await page.click("#reset-glyph");
  await waitConfig((c) => !("H" in c.glyph_transforms), "H without a transform");
  await idle("H");
  assert.equal(await cardPath("H"), before);

  // Undo brings the adjustment back.
  await page.focus('.card[data-char="H"]');
  await page.keyboard.press("Control+z");
  await waitConfig((c) => c.glyph_transforms.H && c.glyph_transforms.H.scale === 1.5, "H restored by undo");
});

test("reset all asks first and then removes every adjustment", async () => {
  await page.click('.card[data-char="o"]');
  await page.keyboard.press("ArrowLeft");
  await waitConfig((c) => c.glyph_transforms.o && "H" in c.glyph_transforms, "two transforms");

  await page.click("#reset-all");
  await page.waitForSelector("#confirm-dialog[open]");
  await page.click("#confirm-cancel");
  await page.waitForSelector("#confirm-dialog:not([open])", { state: "attached" });
  assert.equal(Object.keys((await config()).glyph_transforms).length, 2);

  await page.click("#reset-all");
  await page.click("#confirm-ok");
  await waitText("#adjust-status", "All adjustments removed.");
  assert.deepEqual((await config()).glyph_transforms, {});
  await page.waitForFunction(() => !document.querySelector(".card .mark.adjusted"));
});

test("generate shows its busy state and the files; each format downloads", async () => {
  await page.evaluate(() => {
    window.__busySeen = false;
    new MutationObserver(() => {
      if (document.getElementById("generate").getAttribute("aria-busy") === "true") window.__busySeen = true;
    }).observe(document.getElementById("generate"), { attributes: true });
  });
  assert.equal(await page.getAttribute("#download-otf", "aria-disabled"), "true");
  await page.click("#generate");
  await page.waitForSelector("#gen-status .gen-result");
  assert.ok(await page.evaluate(() => window.__busySeen), "the button showed it was busy");
  await page.waitForFunction(() => !document.getElementById("generate").disabled);
  assert.equal(await page.getAttribute("#gen-status .gen-result", "class"), "gen-result ok");
  const chips = await page.$$eval("#gen-status .gen-files .chip", (c) => c.map((x) => x.dataset.file));
  assert.deepEqual(chips, ["KestrelleTest-Regular.otf", "KestrelleTest-Regular.ttf", "KestrelleTest-Regular.woff2"]);
  assert.equal(await text("#gen-status .gen-files"), "KestrelleTest-Regular.otf.ttf.woff2");
  assert.match(await text("#gen-status .gen-scale"), /scale 10$/);

  const magic = { otf: "4f54544f", ttf: "00010000", woff2: "774f4632" };
  for (const fmt of ["otf", "ttf", "woff2"]) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(`#download-${fmt}`)]);
    assert.equal(download.suggestedFilename(), `KestrelleTest-Regular.${fmt}`);
    const file = await download.path();
    const bytes = fs.readFileSync(file);
    assert.equal(bytes.subarray(0, 4).toString("hex"), magic[fmt], `${fmt} signature`);
    assert.deepEqual(bytes, fs.readFileSync(path.join(svc.output, `KestrelleTest-Regular.${fmt}`)));
  }
});

test("the sample text is drawn in the generated font", async () => {
  await page.waitForSelector("#sample-view:not([hidden]) #sample-body:not([hidden])");
  const family = await page.evaluate(() => document.body.dataset.sampleFont);
  assert.ok(family);
  const state = await page.evaluate(async (fam) => {
    await document.fonts.ready;
    const face = [...document.fonts].find((f) => f.family.replace(/"/g, "") === fam);
    const ctx = document.createElement("canvas").getContext("2d");
    const width = (s) => {
      ctx.font = `100px "${fam}"`;
      return ctx.measureText(s).width;
    };
    return {
      status: face && face.status,
      check: document.fonts.check(`32px "${fam}"`),
      sampleFamily: getComputedStyle(document.querySelector(".sample-text")).fontFamily,
      // Advances of the generated font at 100 px: H 480 units, Ж 660; h has no
      // drawing of its own and takes H's glyph.
      widths: [width("H"), width("Ж"), width("h"), width("HОЖ")],
    };
  }, family);
  assert.equal(state.status, "loaded");
  assert.equal(state.check, true);
  assert.ok(state.sampleFamily.includes(family), state.sampleFamily);
  assert.deepEqual(state.widths.map((w) => Math.round(w * 10) / 10), [48, 66, 48, 162]);
  // The font came from the service itself, with a query that defeats caching.
  assert.ok(requests.some((u) => u.startsWith(`${svc.url}/api/download/woff2?v=`)));

  await page.fill("#sample-input", "HОЖ");
  const lines = await page.$$eval(".sample-text", (all) => all.map((n) => n.textContent));
  assert.ok(lines.length >= 3 && lines.every((l) => l === "HОЖ"), JSON.stringify(lines));
  assert.equal(await page.isHidden("#sample-missing"), true);
  await page.fill("#sample-input", "HQ");
  await waitText("#sample-missing", "Q");
});

test("a touched sheet refreshes the grid, keeping the selection and the scroll position", async () => {
  await page.setViewportSize({ width: 1100, height: 600 });
  await page.click("#tab-glyphs");
  await page.click('.card[data-char="x"]');
  const top = await page.evaluate(() => {
    const view = document.getElementById("glyph-view");
    view.scrollTop = 60;
    return view.scrollTop;
  });
  assert.ok(top > 0, "the grid scrolls at this size");
  await page.waitForSelector('#live[data-state="live"]');

  const en = path.join(svc.sheets, "en.svg");
  const sheet = fs.readFileSync(en, "utf8").replace(
    '<g id="Row_2">',
    '<path id="K" d="M320 30 h10 v30 l20 -30 h12 l-22 33 l24 37 h-12 l-22 -32 v32 h-10 z"/>\n  <g id="Row_2">',
  );
  fs.writeFileSync(en, sheet);
  const later = new Date(Date.now() + 2000);
  fs.utimesSync(en, later, later);

  await page.waitForSelector('.card[data-char="K"]');
  assert.equal(await page.locator("#glyph-grid .card").count(), 14);
  assert.equal(await page.getAttribute('.card[data-char="x"]', "aria-selected"), "true");
  assert.equal(await page.evaluate(() => document.getElementById("glyph-view").scrollTop), top);
  assert.equal(await text("#adjust-char"), "x");
});

test("a glyph the sheet draws with a clip path carries a warning on its card and in the sheet summary", async () => {
  await page.click("#tab-glyphs");
  assert.equal(await page.isHidden("#sheet-warnings"), true);
  const en = path.join(svc.sheets, "en.svg");
  const sheet = fs.readFileSync(en, "utf8").replace(
    '<g id="Row_2">',
    '<path id="W" clip-path="url(#c)" d="M380 30 h40 v70 h-40 z"/>\n  <g id="Row_2">',
  );
  fs.writeFileSync(en, sheet);
  const later = new Date(Date.now() + 4000);
  fs.utimesSync(en, later, later);

  await page.waitForSelector('.card[data-char="W"] .mark.warning');
  const title = await page.getAttribute('.card[data-char="W"] .mark.warning', "title");
  assert.match(title, /<path id="W"> at line \d+, column \d+: clip-path is not applied/);
  await page.waitForSelector("#sheet-warnings:not([hidden])");
  assert.equal(await text("#sheet-warnings-summary"), "1 glyph not drawn faithfully (1 warning)");
  await page.click("#sheet-warnings-summary");
  await page.click("#sheet-warnings-list button");
  assert.equal(await page.getAttribute('.card[data-char="W"]', "aria-selected"), "true");
});

test("the page loads nothing from outside the service and refuses to", async () => {
  const origin = svc.url;
  const foreign = requests.filter((u) => !u.startsWith(origin + "/") && !u.startsWith("data:") && !u.startsWith("blob:"));
  assert.deepEqual(foreign, []);
  assert.deepEqual(pageErrors, []);
  // Another loopback origin stands in for the outside world: the policy
  // stops the request before it is made.
  const violated = await page.evaluate(
    () =>
      new Promise((resolve) => {
        document.addEventListener("securitypolicyviolation", (e) => resolve(e.effectiveDirective), { once: true });
        const img = new Image();
        img.src = "http://127.0.0.2:9/probe.png";
        setTimeout(() => resolve("no violation"), 10000);
      }),
  );
  assert.equal(violated, "img-src");

  const js = await svc.request("GET", "/static/editor.js");
  assert.equal(js.status, 200);
  assert.equal(js.headers["content-type"], "text/javascript; charset=utf-8");
  assert.match(js.headers["content-security-policy"], /default-src 'self'/);
  // What a browser accepts: the replies come gzip-compressed, not with the
  // library's slow highest-quality Brotli.
  const accept = { "Accept-Encoding": "gzip, deflate, br, zstd" };
  for (const p of ["/api/glyphs", "/", "/static/editor.js"]) {
    const res = await svc.request("GET", p, undefined, accept);
    assert.equal(res.status, 200, p);
    assert.equal(res.headers["content-encoding"], "gzip", p);
  }
  for (const p of ["/static/../config.json", "/static/%2e%2e/config.json", "/static/..%2fconfig.json", "/static/", "/static/x.exe"]) {
    assert.equal((await svc.request("GET", p)).status, 404, p);
  }
});
