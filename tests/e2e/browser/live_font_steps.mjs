// Steps the live font test and the latency script share. Times are taken in
// the page: from the key press (or from the file's write, on the same clock)
// to the first frame drawn after the Sample took the new font.
import fs from "node:fs";

// The width in pixels of `text` within the largest sample line.
export function sampleWidth(page, text) {
  return page.evaluate((t) => {
    const node = document.querySelector('.sample-text[data-size="56"]').firstChild;
    const i = node.textContent.indexOf(t);
    const range = document.createRange();
    range.setStart(node, i);
    range.setEnd(node, i + t.length);
    return range.getBoundingClientRect().width;
  }, text);
}

// Resolves in the page, with Date.now(), at the first frame after the
// Sample's font family changed from `before`.
function waitForNewFontInPage(page, before) {
  return page.evaluate(
    (prev) =>
      new Promise((resolve) => {
        const check = () => {
          if ((document.body.dataset.sampleFont || "") !== prev)
            requestAnimationFrame(() => resolve(Date.now()));
          else setTimeout(check, 2);
        };
        check();
      }),
    before,
  );
}

// Presses `key` in the kerning preview (from inside the page) and returns
// the milliseconds until the Sample shows a new font.
export async function pressAndWaitForFont(page, key, { shiftKey = false } = {}) {
  await page.waitForFunction(() => document.body.dataset.liveFont !== "updating");
  const before = await page.evaluate(() => document.body.dataset.sampleFont || "");
  await page.focus("#kern-context");
  const started = await page.evaluate(
    ([k, shift]) => {
      const t = Date.now();
      document.getElementById("kern-context").dispatchEvent(
        new KeyboardEvent("keydown", { key: k, shiftKey: shift, bubbles: true, cancelable: true }),
      );
      return t;
    },
    [key, shiftKey],
  );
  const shown = await waitForNewFontInPage(page, before);
  return shown - started;
}

// Saves `sheet` again (same drawing, new modification time) and returns the
// milliseconds until the Sample shows a new font.
export async function changeSheetOnDisk(page, sheet) {
  await page.waitForFunction(() => document.body.dataset.liveFont !== "updating");
  const before = await page.evaluate(() => document.body.dataset.sampleFont || "");
  const waiting = waitForNewFontInPage(page, before);
  const text = fs.readFileSync(sheet);
  const started = Date.now();
  fs.writeFileSync(sheet, text);
  return (await waiting) - started;
}
