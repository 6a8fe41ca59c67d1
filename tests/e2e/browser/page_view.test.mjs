// The editor page in the user's language, its layout at the two window sizes
// a designer works at, and the sheet view's zoom, pan, height and undo, in
// headless Chromium against a kestrelle-serve of its own.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { SLOW, launchBrowser, startService } from "./harness.mjs";

let svc;
const browsers = [];
const pageErrors = [];

before(async () => {
  svc = await startService();
});

after(async () => {
  for (const b of browsers) await b.close();
  if (svc) {
    if (process.exitCode) console.log(svc.log.join(""));
    await svc.stop();
  }
});

async function openPage({ locale = "en-US", width = 1100, height = 760 } = {}) {
  const browser = await launchBrowser({ width, height, locale });
  browsers.push(browser);
  const page = await browser.context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.goto(svc.url + "/");
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector("#glyph-grid .card");
  return page;
}

async function waitText(page, selector, expected) {
  await page.waitForFunction(
    ([sel, want]) => {
      const node = document.querySelector(sel);
      return node && node.textContent.includes(want);
    },
    [selector, expected],
  );
}

async function typedFolderMessage(page, folder) {
  await page.fill("#folder-input", folder);
  await page.click("#folder-use");
  await page.waitForFunction(() => document.querySelector("#folder-message").classList.contains("error"));
  return page.textContent("#folder-message");
}

test("the page follows the browser's language, can be switched, and remembers the choice", async () => {
  const missing = path.join(svc.root, "missing");
  const page = await openPage({ locale: "ru-RU" });
  assert.equal(await page.getAttribute("html", "lang"), "ru");
  assert.equal(await page.inputValue("#language-select"), "ru");
  assert.equal((await page.textContent("#folder-use")).trim(), "Открыть папку");
  assert.equal(await page.getAttribute("#filter-text", "placeholder"), "Фильтр: буквы или U+0416");
  await waitText(page, "#live-text", "На связи");
  assert.equal(await typedFolderMessage(page, missing), "Выбранный путь не является папкой.");
  // A value the font cannot hold: the reason under the field, in Russian.
  await page.fill('[data-key="descender"]', "5");
  await waitText(page, "#settings-status", "Не сохранено: Выносной низ: Нужно целое число от -32768 до 0.");

  await page.selectOption("#language-select", "en");
  await page.waitForFunction(() => document.documentElement.lang === "en" && document.body.dataset.ready === "true");
  await page.waitForSelector("#glyph-grid .card");
  assert.equal((await page.textContent("#folder-use")).trim(), "Use folder");
  assert.equal(await typedFolderMessage(page, missing), "The chosen path is not a folder.");
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.getAttribute("html", "lang"), "en", "the choice outlives a reload");
  assert.equal(await page.inputValue("#language-select"), "en");
  // The API itself keeps its texts.
  const reply = await svc.request("POST", "/api/svg-folder", { folder: missing });
  assert.deepEqual(JSON.parse(reply.body), { ok: false, error: "Выбранный путь не является папкой", code: "folder_not_found" });
  await page.fill('[data-key="descender"]', "-220");
  await page.waitForFunction(() => !document.querySelector('[data-key="descender"]').closest(".field").querySelector(".field-note"));
});

// The boxes of the visible controls and texts that overlap one another: each
// box cut to the scroll panes around it, nested boxes not compared.
function overlaps() {
  const selector = [
    "button", "input", "select", "textarea", "a.button", "h1", "h2", "label.field > span",
    ".field-note", ".message:not(:empty)", ".notice.show", ".scale-badge", ".current-folder", ".live",
    ".zoom-level", ".sheet-hint", ".sheet-readout", ".card", "#sheet-canvas", "#sheet-resize",
  ].join(",");
  const visible = [];
  for (const node of document.querySelectorAll(selector)) {
    if (node.closest("dialog") || node.closest("[hidden]")) continue;
    const style = getComputedStyle(node);
    if (style.visibility === "hidden" || style.display === "none" || Number(style.opacity) === 0) continue;
    let r = node.getBoundingClientRect();
    let box = { l: r.left, t: r.top, r: r.right, b: r.bottom };
    for (let up = node.parentElement; up && box; up = up.parentElement) {
      const o = getComputedStyle(up);
      if (o.overflowX === "visible" && o.overflowY === "visible") continue;
      const c = up.getBoundingClientRect();
      box = { l: Math.max(box.l, c.left), t: Math.max(box.t, c.top), r: Math.min(box.r, c.right), b: Math.min(box.b, c.bottom) };
      if (box.r - box.l < 1 || box.b - box.t < 1) box = null;
    }
    box = box && { l: Math.max(box.l, 0), t: Math.max(box.t, 0), r: Math.min(box.r, innerWidth), b: Math.min(box.b, innerHeight) };
    if (!box || box.r - box.l < 1 || box.b - box.t < 1) continue;
    visible.push([node, box]);
  }
  const name = (n) => n.id ? `#${n.id}` : `${n.tagName.toLowerCase()}.${[...n.classList].join(".")}"${n.textContent.trim().slice(0, 24)}"`;
  const found = [];
  for (let i = 0; i < visible.length; i++) {
    for (let j = i + 1; j < visible.length; j++) {
      const [a, p] = visible[i];
      const [b, q] = visible[j];
      if (a.contains(b) || b.contains(a)) continue;
      const w = Math.min(p.r, q.r) - Math.max(p.l, q.l);
      const h = Math.min(p.b, q.b) - Math.max(p.t, q.t);
      if (w > 1 && h > 1) found.push(`${name(a)} × ${name(b)} (${Math.round(w)}×${Math.round(h)})`);
    }
  }
  // Text that runs out of its own box into the next one.
  for (const [node] of visible) {
    if (!node.matches("label.field > span, h2, .sheet-hint, .scale-badge")) continue;
    const style = getComputedStyle(node);
    if (node.scrollWidth > node.clientWidth + 1 && style.overflowX === "visible") found.push(`${name(node)} runs out of its box`);
  }
  return found;
}

test("no visible controls overlap at 1100×760 and 1440×900, in both languages", async () => {
  for (const locale of ["en-US", "ru-RU"]) {
    const page = await openPage({ locale });
    // A field error under Descender and the passing notice, as a designer meets them.
    await page.fill('[data-key="descender"]', "5");
    await page.waitForSelector('[data-key="descender"] ~ .field-note, .field:has([data-key="descender"]) .field-note');
    await page.evaluate(() => {
      const n = document.getElementById("notice");
      n.textContent = "Sheets changed on disk: glyphs refreshed — a notice as long as they come";
      n.classList.add("show");
    });
    for (const [width, height] of [[1100, 760], [1440, 900]]) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(200);
      for (const scroll of ["top", "metrics"]) {
        if (scroll === "metrics") await page.locator('[data-key="descender"]').scrollIntoViewIfNeeded();
        assert.deepEqual(await page.evaluate(overlaps), [], `${locale} ${width}×${height}, ${scroll}`);
      }
      // Ascender and Descender stand on one line although only one has a note.
      const [asc, desc] = await Promise.all(['[data-key="ascender"]', '[data-key="descender"]'].map((s) => page.locator(s).boundingBox()));
      assert.equal(Math.round(asc.y), Math.round(desc.y), `${locale} ${width}: ascender in line with descender`);
    }
    await page.fill('[data-key="descender"]', "-220");
    await page.waitForFunction(() => !document.querySelector('.field:has([data-key="descender"]) .field-note'));
  }
});

test("the sheet view zooms, pans, resizes, follows the glyph chosen and undoes baseline moves", async () => {
  const page = await openPage();
  await page.waitForFunction(() => document.querySelectorAll("#sheet-svg .row-band").length > 0);
  const knob = () => page.locator('#sheet-svg .baseline-knob[data-row="0"]').boundingBox();
  const baseline = () => page.evaluate(() => Number(document.querySelector('#sheet-svg .baseline-line[data-row="0"]').getAttribute("y1")));
  const found = await baseline();
  async function drag(dy) {
    const k = await knob();
    assert.ok(k.width >= 12 && k.height >= 12, `the handle is ${k.width}×${k.height} px`);
    const start = await baseline();
    await page.mouse.move(k.x + k.width / 2, k.y + k.height / 2);
    await page.mouse.down();
    await page.mouse.move(k.x + k.width / 2, k.y + k.height / 2 + dy / 2, { steps: 2 });
    await page.mouse.move(k.x + k.width / 2, k.y + k.height / 2 + dy, { steps: 2 });
    await page.mouse.up();
    await waitText(page, "#sheet-status", "Row 0 saved.");
    return (await baseline()) - start;
  }

  const atFit = await drag(12);
  await page.click("#sheet-zoom-in");
  await page.click("#sheet-zoom-in");
  await page.click("#sheet-zoom-in");
  assert.equal(await page.textContent("#sheet-zoom-level"), "338 %");
  // The row's baseline brought into view, then the same drag on screen.
  await page.locator("#sheet-canvas").focus();
  await page.keyboard.press("Escape");
  await page.keyboard.press("]");
  await waitText(page, "#sheet-readout", "Row 0");
  const zoomed = await drag(12);
  assert.ok(atFit > 0 && zoomed > 0, JSON.stringify({ atFit, zoomed }));
  assert.ok(Math.abs(atFit / zoomed - 3.375) < 0.35, `12 px moved ${atFit} units at fit, ${zoomed} zoomed`);

  // Ctrl+wheel zooms at the pointer; the wheel alone pans the zoomed sheet.
  const box = await page.locator("#sheet-canvas").boundingBox();
  const viewBox = () => page.getAttribute("#sheet-svg", "viewBox");
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const before = await viewBox();
  await page.mouse.wheel(0, 120);
  await page.waitForFunction((v) => document.getElementById("sheet-svg").getAttribute("viewBox") !== v, before);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, -100);
  await page.keyboard.up("Control");
  await page.waitForFunction(() => Number(document.getElementById("sheet-pane").dataset.zoom) > 3.375);
  await page.click("#sheet-zoom-fit");
  assert.equal(await page.textContent("#sheet-zoom-level"), "100 %");

  // Two moves undone with Ctrl+Z, one redone with Ctrl+Shift+Z.
  await page.locator("#sheet-canvas").focus();
  await page.keyboard.press("Control+z");
  await page.waitForFunction((want) => Math.abs(Number(document.querySelector('#sheet-svg .baseline-line[data-row="0"]').getAttribute("y1")) - want) < 1e-6, found + atFit);
  await page.keyboard.press("Control+z");
  await page.waitForFunction((want) => Math.abs(Number(document.querySelector('#sheet-svg .baseline-line[data-row="0"]').getAttribute("y1")) - want) < 1e-6, found);
  await page.keyboard.press("Control+Shift+z");
  await page.waitForFunction((want) => Math.abs(Number(document.querySelector('#sheet-svg .baseline-line[data-row="0"]').getAttribute("y1")) - want) < 1e-6, found + atFit);
  await page.waitForFunction(() => document.querySelector("#sheet-status").textContent.includes("saved"));
  const stored = (await svc.json("/api/sheets")).sheets.find((s) => s.sheet === "en").rows[0].baseline;
  assert.ok(Math.abs(stored - (found + atFit)) < 1e-6, `the service has ${stored}`);

  // The pane's height follows its handle and is remembered.
  const canvasBefore = (await page.locator("#sheet-canvas").boundingBox()).height;
  const handle = await page.locator("#sheet-resize").boundingBox();
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
  await page.mouse.down();
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2 + 80, { steps: 4 });
  await page.mouse.up();
  const canvasAfter = (await page.locator("#sheet-canvas").boundingBox()).height;
  assert.ok(Math.abs(canvasAfter - canvasBefore - 80) <= 3, JSON.stringify({ canvasBefore, canvasAfter }));
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForFunction(() => document.querySelectorAll("#sheet-svg .row-band").length > 0);
  assert.ok(Math.abs((await page.locator("#sheet-canvas").boundingBox()).height - canvasAfter) <= 3, "the height is remembered");

  // A glyph of the other sheet switches the view there; a row chosen brings
  // its cards into the grid.
  const ru = await page.locator('.card').evaluateAll((cards) => cards.find((c) => /^[\u0400-\u04ff]$/.test(c.dataset.char))?.dataset.char);
  assert.ok(ru, "the fixtures hold Cyrillic glyphs");
  await page.locator(`.card[data-char="${ru}"]`).scrollIntoViewIfNeeded();
  await page.click(`.card[data-char="${ru}"]`);
  await page.waitForFunction(() => document.querySelector('#sheet-switch button[aria-pressed="true"]')?.dataset.sheet === "ru");
  await page.locator("#glyph-view").evaluate((v) => (v.scrollTop = 0));
  const rows = await page.locator("#sheet-svg .row-band").count();
  const last = rows - 1;
  const band = await page.locator(`#sheet-svg .row-band[data-row="${last}"]`).boundingBox();
  const canvas = await page.locator("#sheet-canvas").boundingBox();
  await page.mouse.click(canvas.x + canvas.width - 20, band.y + band.height / 2);
  await waitText(page, "#sheet-readout", `Row ${last}`);
  await page.waitForFunction(() => {
    const view = document.getElementById("glyph-view").getBoundingClientRect();
    const card = document.querySelector("#glyph-grid .card.in-row");
    if (!card) return false;
    const c = card.getBoundingClientRect();
    return c.top >= view.top - 1 && c.top < view.bottom;
  }, null, { timeout: SLOW });
  assert.deepEqual(pageErrors, []);
});
