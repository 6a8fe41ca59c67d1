// Screenshots of the editor page for a look by eye and for the README:
//   node screenshots.mjs [output folder] [sheet folder]
// Starts kestrelle-serve with the shipped sheets (or the sheet folder given),
// adjusts one glyph, moves the baseline of its row in the sheet view,
// generates the font and takes the page at the window's minimum size
// (1100×760) and at 1600×1000: glyph grid with the sheet view, the metrics,
// and the sample text. KESTRELLE_LOCALE=ru-RU takes the page in Russian.
import fs from "node:fs";
import path from "node:path";

import { REPO, launchBrowser, startService } from "./harness.mjs";

const out = path.resolve(process.argv[2] || path.join(REPO, "build", "screenshots"));
const sheets = process.argv[3] ? path.resolve(process.argv[3]) : null;
fs.mkdirSync(out, { recursive: true });

const svc = await startService();
const browser = await launchBrowser({ width: 1100, height: 760, locale: process.env.KESTRELLE_LOCALE || "en-US" });
try {
  if (sheets) {
    const res = await svc.request("POST", "/api/svg-folder", { folder: sheets });
    if (res.status !== 200) throw new Error(`the sheet folder was refused: ${res.body}`);
  }
  const page = await browser.context.newPage();
  await page.goto(svc.url + "/");
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector("#glyph-grid .card");
  await page.fill('[data-key="family_name"]', "Vantor Sans");
  await page.fill('[data-key="designer"]', "A. Designer");

  const glyph = (await page.locator('.card[data-char="g"]').count()) ? "g" : await page.locator(".card").first().getAttribute("data-char");
  await page.click(`.card[data-char="${glyph}"]`);
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await page.waitForFunction(() => /^(Saved|Сохран)/.test(document.querySelector("#adjust-status").textContent));
  await page.locator(`.card[data-char="${glyph}"]`).scrollIntoViewIfNeeded();
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "editor-1100x760.png") });

  // The sheet view with the glyph's row selected and its baseline moved up.
  const row = await page.locator(`.card[data-char="${glyph}"]`).evaluate((c) => c.querySelector(".row-no").dataset.row);
  const band = await page.locator(`#sheet-svg .row-band[data-row="${row}"]`).boundingBox();
  // A band reaches beyond the pane on both sides (for panning): click in the
  // label gutter at the pane's left edge.
  const pane = await page.locator("#sheet-canvas").boundingBox();
  await page.mouse.click(Math.max(band.x, pane.x) + 6, band.y + band.height / 2);
  for (let i = 0; i < 3; i++) await page.keyboard.press("Shift+ArrowUp");
  await page.waitForFunction(() => /saved|сохран/i.test(document.querySelector("#sheet-status").textContent));
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(out, "sheet-1100x760.png") });

  await page.setViewportSize({ width: 1600, height: 1000 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "editor-1600x1000.png") });
  await page.locator("#sheet-pane").screenshot({ path: path.join(out, "sheet-pane-1600x1000.png") });

  // The row back where it was found, for the metrics and the sample text.
  await page.click("#sheet-reset-row");
  await page.waitForFunction(() => document.querySelector("#sheet-status").textContent.match(/reset|сброш|возвращ/i));
  await page.setViewportSize({ width: 1100, height: 760 });
  await page.locator("#stated-heights").scrollIntoViewIfNeeded();
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "metrics-1100x760.png") });
  await page.setViewportSize({ width: 1600, height: 1000 });

  await page.click("#generate");
  await page.waitForSelector("#sample-view:not([hidden]) #sample-body:not([hidden])", { timeout: 120_000 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "sample-1600x1000.png") });
  await page.setViewportSize({ width: 1100, height: 760 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "sample-1100x760.png") });
  console.log(`screenshots in ${out}`);
} finally {
  await browser.close();
  await svc.stop();
}
