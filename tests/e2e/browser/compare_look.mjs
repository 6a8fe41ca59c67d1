// A look by eye at suggested spacing and kerning: builds a font from sheets
// drawn from a real font (tools/draw_font_sheets.py) with the suggestions
// applied and sets the same text in it and in the real font.
//   node compare_look.mjs SHEET_DIR REAL_FONT CAP_HEIGHT X_HEIGHT OUT.png
// LOOK_TEXT="line|line" sets other lines.
import fs from "node:fs";
import path from "node:path";

import { launchBrowser, startService } from "./harness.mjs";

const [sheets, realFont, cap, xh, out] = process.argv.slice(2);
const svc = await startService({ sheets });
const browser = await launchBrowser({ width: 1400, height: 900 });
try {
  const post = async (p, body) => {
    const res = await svc.request("POST", p, body || {});
    if (res.status !== 200) throw new Error(`${p}: ${res.status} ${res.body}`);
    return JSON.parse(res.body.toString("utf8"));
  };
  await post("/api/svg-folder", { folder: svc.sheets });
  await post("/api/config", { family_name: "Look", scale_basis: "capitals", cap_height: Number(cap), x_height: Number(xh) });
  await post("/api/suggest-spacing");
  await post("/api/suggest-kerning");
  const gen = await post("/api/generate");
  const ttf = path.resolve(svc.output, gen.files.ttf);
  const dir = fs.mkdtempSync("/tmp/look-");
  fs.copyFileSync(ttf, path.join(dir, "built.ttf"));
  fs.copyFileSync(realFont, path.join(dir, "real" + path.extname(realFont)));
  const text = process.env.LOOK_TEXT
    ? process.env.LOOK_TEXT.split("|")
    : [
        "Hamburgefonstiv AVATAR To. LT Pack my box with five dozen liquor jugs.",
        "The quick brown fox jumps over the lazy dog. 0123456789",
        "Съешь же ещё этих мягких французских булок, да выпей чаю. ГОРОД",
      ];
  const block = (family, label) =>
    `<div class=l>${label}</div>` + text.map((t) => `<p style="font-family:${family}">${t}</p>`).join("");
  fs.writeFileSync(path.join(dir, "index.html"), `<!doctype html><meta charset=utf-8><style>
    @font-face{font-family:Built;src:url(built.ttf)} @font-face{font-family:Real;src:url(real${path.extname(realFont)})}
    body{margin:20px;background:#fff} p{font-size:34px;margin:4px 0;white-space:nowrap} .l{font:13px sans-serif;color:#888;margin-top:14px}
  </style>${block("Real", "real font")}${block("Built", "sheets + suggested spacing and kerning")}`);
  const page = await browser.context.newPage();
  await page.goto("file://" + path.join(dir, "index.html"));
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(300);
  await page.screenshot({ path: out, fullPage: true });
} finally {
  await browser.close();
  await svc.stop();
}
