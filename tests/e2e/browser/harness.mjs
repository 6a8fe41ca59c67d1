// What the page tests and the screenshot script share: a kestrelle-serve of
// its own on a free loopback port, with a temporary home and a copy of the
// fixture sheets, and headless Chromium with a fresh profile.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(here, "../../..");
export const CHROMIUM = process.env.KESTRELLE_CHROMIUM || "/usr/bin/chromium";
export const FIXTURES = path.join(here, "fixtures");

// Generous: the machine is shared and Chromium starts slowly under load.
export const SLOW = 60_000;

export function servePath() {
  return process.env.KESTRELLE_SERVE || path.join(REPO, "build", "kestrelle-serve");
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A plain GET or POST on the loopback service, path sent as written (no
// normalisation of "..", unlike fetch).
export function request(port, method, rawPath, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? null : Buffer.from(JSON.stringify(body));
    const req = http.request(
      {
        host: "127.0.0.1",
        port,
        method,
        path: rawPath,
        headers: { ...(data ? { "Content-Type": "application/json", "Content-Length": data.length } : {}), ...headers },
      },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () =>
          resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }),
        );
      },
    );
    req.on("error", reject);
    req.setTimeout(SLOW, () => req.destroy(new Error(`${method} ${rawPath}: no answer`)));
    if (data) req.write(data);
    req.end();
  });
}

export async function waitUntil(check, what, timeoutMs = SLOW) {
  const end = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < end) {
    try {
      if (await check()) return;
    } catch (err) {
      last = err;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

// Starts kestrelle-serve. `sheets`: a folder whose en.svg/ru.svg are copied
// into the temporary sheet folder (the fixtures by default).
export async function startService({ sheets = FIXTURES, env = {} } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelle-page-"));
  const home = path.join(root, "home");
  const sheetDir = path.join(root, "sheets");
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(sheetDir, { recursive: true });
  for (const name of ["en.svg", "ru.svg"]) {
    const from = path.join(sheets, name);
    if (fs.existsSync(from)) fs.copyFileSync(from, path.join(sheetDir, name));
  }
  const port = await freePort();
  const log = [];
  const child = spawn(servePath(), [], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: path.join(home, "data"),
      KESTRELLE_RESOURCE_DIR: process.env.KESTRELLE_RESOURCE_DIR || path.join(REPO, "resources"),
      PORT: String(port),
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  child.stdout.on("data", (d) => log.push(d.toString()));
  child.stderr.on("data", (d) => log.push(d.toString()));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  let gone = null;
  exited.then((r) => (gone = r));
  await waitUntil(async () => {
    if (gone) throw new Error(`kestrelle-serve exited (${JSON.stringify(gone)}): ${log.join("")}`);
    const res = await request(port, "GET", "/api/config");
    return res.status === 200;
  }, "kestrelle-serve to answer");

  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    port,
    root,
    home,
    sheets: sheetDir,
    output: path.join(home, "data", "Kestrelle Font Converter", "output"),
    log,
    request: (method, p, body, headers) => request(port, method, p, body, headers),
    async json(p) {
      const res = await request(port, "GET", p);
      if (res.status !== 200) throw new Error(`GET ${p}: ${res.status} ${res.body}`);
      return JSON.parse(res.body.toString("utf8"));
    },
    async stop() {
      if (!gone) {
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), SLOW);
        await exited;
        clearTimeout(timer);
      }
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Chromium with a fresh --user-data-dir, removed again by close(); `locale`
// sets the browser's language (navigator.languages).
export async function launchBrowser({ width = 1100, height = 760, locale = "en-US" } = {}) {
  const { chromium } = await import("playwright-core");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelle-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width, height },
    locale,
    acceptDownloads: true,
    timeout: SLOW * 2,
  });
  context.setDefaultTimeout(SLOW);
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The set-up the page tests share: a service on the sheets of `sheets`
// with that folder chosen, and one page of the editor open in Chromium and
// ready, showing the card of `card` when it names one. close() ends both
// and prints the service's log when a test failed. Uncaught page errors
// are collected in `pageErrors`.
export async function openEditor({ sheets = FIXTURES, width = 1100, height = 760, locale, card = "A" } = {}) {
  const svc = await startService({ sheets });
  let browser = null;
  const close = async () => {
    if (browser) await browser.close();
    if (process.exitCode) console.log(svc.log.join(""));
    await svc.stop();
  };
  try {
    const res = await svc.request("POST", "/api/svg-folder", { folder: svc.sheets });
    if (res.status !== 200) throw new Error(`choosing the sheet folder: ${res.status} ${res.body}`);
    browser = await launchBrowser({ width, height, ...(locale ? { locale } : {}) });
    const page = await browser.context.newPage();
    const pageErrors = [];
    page.on("pageerror", (e) => pageErrors.push(e.message));
    await page.goto(svc.url + "/");
    await page.waitForSelector('body[data-ready="true"]');
    if (card) await page.waitForSelector(`.card[data-char="${card}"]`);
    return { svc, browser, page, pageErrors, close };
  } catch (err) {
    await close();
    throw err;
  }
}
