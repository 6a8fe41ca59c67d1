// Small page helpers: element and SVG builders, number and path text, the
// status messages and the passing notice.
//
// Every value that comes from the service or the user reaches the page as
// text (textContent, setAttribute); no markup is ever built from data.

const SVG_NS = "http://www.w3.org/2000/svg";

export const $ = (id) => document.getElementById(id);

export function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  setAttrs(node, attrs);
  for (const c of children) if (c !== null && c !== undefined) node.append(c);
  return node;
}

export function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(SVG_NS, tag);
  setAttrs(node, attrs);
  for (const c of children) if (c !== null && c !== undefined) node.append(c);
  return node;
}

function setAttrs(node, attrs) {
  for (const [k, v] of Object.entries(attrs)) {
    if (v === null || v === undefined || v === false) continue;
    node.setAttribute(k, v === true ? "" : String(v));
  }
}

export function text(v) {
  return v === null || v === undefined ? "" : String(v);
}

// A number as a person reads it: at most `digits` decimals, no trailing zeros.
export function fmt(v, digits = 2) {
  if (typeof v !== "number" || !Number.isFinite(v)) return text(v);
  const f = 10 ** digits;
  const r = Math.round(v * f) / f;
  return String(Object.is(r, -0) ? 0 : r);
}

export function clean(v) {
  return Math.round(v * 1e4) / 1e4;
}

// A path shown in a box that cuts it at the start (direction: rtl): the marks
// keep its slashes where they belong.
export function ltr(s) {
  return s ? `\u200E${s}\u200E` : s;
}

export function codeOf(ch) {
  return "U+" + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
}

export function baseName(path) {
  const s = text(path).replace(/[\\/]+$/, "");
  const i = Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\"));
  return i >= 0 ? s.slice(i + 1) : s;
}

export function dirName(path) {
  const s = text(path);
  const i = Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\"));
  return i > 0 ? s.slice(0, i) : "";
}

// The node keeps its own classes (its place in the layout); only the kind changes.
export function showMessage(node, message, kind = "") {
  node.textContent = message;
  node.classList.remove("ok", "error", "busy");
  node.classList.add("message");
  if (kind) node.classList.add(kind);
}

export function debounce(fn, ms) {
  let timer = null;
  const wrapped = (...args) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      fn(...args);
    }, ms);
  };
  wrapped.flush = (...args) => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    fn(...args);
  };
  return wrapped;
}

let noticeTimer = null;
export function notice(message) {
  const node = $("notice");
  node.textContent = message;
  node.classList.add("show");
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => node.classList.remove("show"), 4000);
}

export function isEditable(node) {
  if (!node || node === document.body) return false;
  const tag = node.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || node.isContentEditable;
}
