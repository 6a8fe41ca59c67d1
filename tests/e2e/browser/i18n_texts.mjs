// The texts of the editor page that are shown to people, as written in
// English: the t("…") / tr("…") calls of resources/static/*.js and the text
// and translated attributes of resources/index.html (values filled in by the
// template, and texts without letters, left out).
import fs from "node:fs";
import path from "node:path";

export function scriptTexts(staticDir) {
  const out = new Map(); // text -> file
  for (const name of fs.readdirSync(staticDir)) {
    if (!name.endsWith(".js") || name.startsWith("i18n")) continue;
    const source = fs.readFileSync(path.join(staticDir, name), "utf8");
    for (const m of source.matchAll(/\b(?:t|tr)\(\s*"((?:[^"\\]|\\.)*)"/g)) out.set(JSON.parse(`"${m[1]}"`), name);
  }
  return out;
}

const ATTRIBUTES = ["title", "placeholder", "aria-label", "data-empty", "alt"];

export function pageTexts(html) {
  const body = html.replace(/<(script|style|title)\b[\s\S]*?<\/\1>/g, "").replace(/<!--[\s\S]*?-->/g, "");
  const texts = new Set();
  const add = (raw) => {
    const s = raw.replace(/&amp;/g, "&").replace(/\s+/g, " ").trim();
    if (s && /\p{L}/u.test(s) && !s.includes("{{")) texts.add(s);
  };
  for (const m of body.matchAll(/>([^<>]+)</g)) add(m[1]);
  for (const a of ATTRIBUTES) for (const m of body.matchAll(new RegExp(`\\s${a}="([^"]*)"`, "g"))) add(m[1]);
  return texts;
}
