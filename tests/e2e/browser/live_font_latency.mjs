// The live font's latency on the default sheets: from a kerning key press,
// and from a sheet saved on disk, to the Sample showing the new font.
//
//   node tests/e2e/browser/live_font_latency.mjs [ROUNDS]
//
// Prints the median, the slowest and every time, in milliseconds.
import path from "node:path";

import { REPO, launchBrowser, startService } from "./harness.mjs";
import { changeSheetOnDisk, pressAndWaitForFont } from "./live_font_steps.mjs";

const rounds = Number(process.argv[2]) || 10;
const svc = await startService({ sheets: path.join(REPO, "resources/svg") });
const browser = await launchBrowser({ width: 1100, height: 760 });
try {
  const res = await svc.request("POST", "/api/svg-folder", { folder: svc.sheets });
  if (res.status !== 200) throw new Error(res.body.toString());
  const page = await browser.context.newPage();
  await page.goto(svc.url + "/");
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForFunction(() => Number(document.body.dataset.liveVersion) > 0);
  await page.click("#tab-sample");
  await page.fill("#kern-pair", "AV");
  const report = (what, times) => {
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`${what}: median ${sorted[Math.floor(sorted.length / 2)]} ms, slowest ${sorted.at(-1)} ms (${times.join(" ")})`);
  };
  const keys = [];
  for (let i = 0; i < rounds; ++i) {
    keys.push(await pressAndWaitForFont(page, i % 2 ? "ArrowRight" : "ArrowLeft"));
    await new Promise((r) => setTimeout(r, 200));
  }
  report("key press to Sample", keys);
  const saves = [];
  for (let i = 0; i < rounds; ++i) {
    saves.push(await changeSheetOnDisk(page, path.join(svc.sheets, i % 2 ? "ru.svg" : "en.svg")));
    await new Promise((r) => setTimeout(r, 200));
  }
  report("sheet saved to Sample", saves);
  const timing = await svc.request("GET", "/api/live-font");
  console.log(`one in-memory build: ${timing.headers["x-build-milliseconds"]} ms, ${timing.body.length} bytes`);
} finally {
  await browser.close();
  await svc.stop();
}
