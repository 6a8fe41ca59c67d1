// The page's own geometry (resources/static/geometry.js) under node: the
// preview redrawn for a new adjustment must be the drawing the service would
// make, and the coverage must count letters the way the font's character map
// folds them.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { REPO } from "./harness.mjs";

const geo = await import(pathToFileURL(path.join(REPO, "resources", "static", "geometry.js")).href);

test("rounding goes to the even neighbour on ties", () => {
  for (const [v, want] of [[2.5, 2], [3.5, 4], [-2.5, -2], [-3.5, -4], [772.5, 772], [0.4, 0], [1.6, 2], [-1.6, -2]])
    assert.equal(geo.roundHalfEven(v), want, String(v));
});

// A glyph as the service lists it: segments drawn with the service's
// formulas for the adjustment `t`.
const SEGMENTS = [
  ["M", [[110, 50]]],
  ["L", [[130, 50]]],
  ["C", [[140, 60], [140, 140], [130, 150]]],
  ["L", [[100, 150]]],
  ["Z", []],
];
const GLYPH = { bbox: [100, 50, 140, 150], baseline: 150 };
const LIST = { scale: 5, metrics: { ascender: 780, descender: -220, left_bearing: 40, right_bearing: 30, tracking: -4 } };

function drawn(t) {
  const [xmin, ymin, xmax, ymax] = GLYPH.bbox;
  const { s, ox, oy } = geo.thumbnailFrame(GLYPH.bbox);
  const S = LIST.scale;
  const L = LIST.metrics.left_bearing + t.lsb_delta;
  const A = LIST.metrics.ascender;
  const write = (fn) =>
    SEGMENTS.map(([cmd, pts]) => cmd + pts.map(([x, y]) => fn(x, y).map((v) => v.toFixed(2)).join(",")).join(" ")).join(" ");
  return {
    ...GLYPH,
    x_shift_svg: t.x_shift,
    y_shift_svg: t.y_shift,
    scale_mul: t.scale,
    lsb_delta: t.lsb_delta,
    rsb_delta: t.rsb_delta,
    preview_d: write((x, y) => [((x - xmin) * t.scale + t.x_shift) * s + ox, ((y - ymin) * t.scale - t.y_shift) * s + oy]),
    font_preview_d: write((x, y) => [((x - xmin) * t.scale + t.x_shift) * S + L, A - (GLYPH.baseline - y + t.y_shift) * t.scale * S]),
    xmax,
    ymax,
  };
}

function close(a, b, tolerance, what) {
  const na = a.match(/-?\d+\.\d+/g).map(Number);
  const nb = b.match(/-?\d+\.\d+/g).map(Number);
  assert.equal(a.replace(/[-\d.,]+/g, "#"), b.replace(/[-\d.,]+/g, "#"), `${what}: same commands`);
  na.forEach((v, i) => assert.ok(Math.abs(v - nb[i]) <= tolerance, `${what}: ${v} vs ${nb[i]} at ${i}`));
}

test("a preview redrawn for a new adjustment is the service's drawing of it", () => {
  const neutral = { ...geo.NEUTRAL };
  const worked = { x_shift: 2, y_shift: 3, scale: 1.5, lsb_delta: 0, rsb_delta: 0 };
  // The placement rule's worked example: (110, 50) lands at x 125, y 772.5 above the baseline.
  assert.ok(drawn(worked).font_preview_d.startsWith(`M125.00,${(780 - 772.5).toFixed(2)} `));
  const cases = [
    [neutral, worked],
    [worked, neutral],
    [{ x_shift: -7.25, y_shift: -12, scale: 0.8, lsb_delta: 15, rsb_delta: -5 }, { x_shift: 3, y_shift: 4.5, scale: 2, lsb_delta: -20.5, rsb_delta: 9 }],
  ];
  for (const [from, to] of cases) {
    const entry = drawn(from);
    const want = drawn(to);
    const what = `${JSON.stringify(from)} -> ${JSON.stringify(to)}`;
    // Two decimals in, two decimals out: the error grows with the ratio of the scales.
    const tolerance = 0.011 * Math.max(1, to.scale / from.scale) + 1e-9;
    close(geo.fontPreviewFor(entry, to, LIST), want.font_preview_d, tolerance, `in-font ${what}`);
    close(geo.thumbnailFor(entry, to), want.preview_d, tolerance, `thumbnail ${what}`);
  }
});

test("measures and the metric lines follow the adjustment", () => {
  const entry = drawn(geo.NEUTRAL);
  // Width 40 × 5 × 1.25 = 250; advance 250 + 40 + 30 − 4 + 2.5 − 1 (deltas unrounded).
  const t = { x_shift: 0, y_shift: 0, scale: 1.25, lsb_delta: 2.5, rsb_delta: -1 };
  assert.deepEqual(geo.measuresFor(entry, t, LIST), { font_width: 250, font_height: 625, advance: 317.5 });
  // 100 units high at scale 5 reach 500; raised by 60 units they pass 780.
  const cases = [
    [{ ...geo.NEUTRAL }, { above: false, below: false }],
    [{ ...geo.NEUTRAL, y_shift: 57 }, { above: true, below: false }],
    [{ ...geo.NEUTRAL, y_shift: -45 }, { above: false, below: true }],
    [{ ...geo.NEUTRAL, y_shift: -40 }, { above: false, below: false }],
  ];
  for (const [adj, want] of cases) assert.deepEqual(geo.outsideMetrics(entry, adj, 5, 780, -220), want, JSON.stringify(adj));
});

test("coverage counts a letter drawn in either case, as the character map folds it", () => {
  const cps = new Set([..."AbЁж5"].map((c) => c.codePointAt(0)));
  const [latin, cyrillic, digits] = geo.coverage(cps);
  assert.equal(latin.present, 2);
  assert.ok(!latin.missing.includes("A") && !latin.missing.includes("B") && latin.missing.includes("C"));
  assert.equal(cyrillic.total, 33);
  assert.deepEqual([cyrillic.present, cyrillic.missing.includes("Ё"), cyrillic.missing.includes("Ж")], [2, false, false]);
  assert.deepEqual([digits.present, digits.missing.length], [1, 9]);

  for (const [ch, has] of [["a", true], ["B", true], ["ё", true], ["Ж", true], ["é", false], ["6", false], [" ", true]])
    assert.equal(geo.fontHasCodePoint(cps, ch.codePointAt(0)), has, ch);

  const both = new Set([..."AaНнЁёZ"].map((c) => c.codePointAt(0)));
  assert.deepEqual(geo.doublyDrawn(both), [["A", "a"], ["Ё", "ё"], ["Н", "н"]]);

  for (const [ch, script] of [["A", "latin"], ["ž", "latin"], ["Ж", "cyrillic"], ["ё", "cyrillic"], ["7", "digits"], [".", "other"], ["×", "other"]])
    assert.equal(geo.scriptOf(ch.codePointAt(0)), script, ch);
});
