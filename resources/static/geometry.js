// Glyph preview geometry, the same formulas the service uses for the glyph
// list, so the page can redraw a glyph at once while an adjustment is on its
// way to the service. Pure functions: no DOM, no state.

export const NEUTRAL = Object.freeze({ x_shift: 0, y_shift: 0, scale: 1, lsb_delta: 0, rsb_delta: 0 });
export const TRANSFORM_KEYS = Object.freeze(["x_shift", "y_shift", "scale", "lsb_delta", "rsb_delta"]);

// The adjustment a glyph entry was drawn with.
export function transformOf(entry) {
  return {
    x_shift: entry.x_shift_svg,
    y_shift: entry.y_shift_svg,
    scale: entry.scale_mul,
    lsb_delta: entry.lsb_delta,
    rsb_delta: entry.rsb_delta,
  };
}

// True when the service would store no record for these values.
export function isNeutral(t) {
  return (
    Math.abs(t.x_shift) < 1e-9 &&
    Math.abs(t.y_shift) < 1e-9 &&
    Math.abs(t.scale - 1) < 1e-9 &&
    Math.abs(t.lsb_delta) < 1e-9 &&
    Math.abs(t.rsb_delta) < 1e-9
  );
}

export function sameTransform(a, b, tolerance = 1e-6) {
  return TRANSFORM_KEYS.every((k) => Math.abs(a[k] - b[k]) <= tolerance);
}

// Rounding to the nearest integer with ties to the even neighbour, as the
// service rounds.
export function roundHalfEven(v) {
  const r = Math.round(v);
  if (Math.abs(v % 1) === 0.5 && r % 2 !== 0) return r - 1;
  return r;
}

// Path text of the service: "M", "L", "C" with "x,y" points and "Z",
// separated by blanks. Returns [{cmd, pts: [[x, y], ...]}].
export function parsePath(d) {
  const out = [];
  for (const part of String(d || "").trim().split(/\s+(?=[MLCZ])/)) {
    if (!part) continue;
    const cmd = part[0];
    const nums = part.slice(1).match(/-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?/g) || [];
    const pts = [];
    for (let i = 0; i + 1 < nums.length; i += 2) pts.push([Number(nums[i]), Number(nums[i + 1])]);
    out.push({ cmd, pts });
  }
  return out;
}

function num(v) {
  return v.toFixed(2);
}

export function writePath(segments) {
  return segments
    .map((s) => s.cmd + s.pts.map(([x, y]) => `${num(x)},${num(y)}`).join(" "))
    .join(" ");
}

function mapPath(d, fn) {
  return writePath(
    parsePath(d).map((s) => ({ cmd: s.cmd, pts: s.pts.map(([x, y]) => fn(x, y)) })),
  );
}

// The thumbnail frame of a glyph: factor and offsets from its bounds alone.
export function thumbnailFrame(bbox) {
  const w = bbox[2] - bbox[0];
  const h = bbox[3] - bbox[1];
  if (w > 0 && h > 0) {
    const s = Math.min(90 / w, 90 / h);
    return { s, ox: (100 - w * s) / 2, oy: (100 - h * s) / 2 };
  }
  return { s: 1, ox: 5, oy: 5 };
}

// The in-font preview of `entry` redrawn for the adjustment `t`. The entry's
// path is taken back to sheet units (relative to the glyph's left edge and
// its baseline) with the adjustment it was drawn with, then placed again.
// `list` is the glyph list reply (its scale and metrics).
export function fontPreviewFor(entry, t, list) {
  const t0 = transformOf(entry);
  const S = list.scale;
  const A = list.metrics.ascender;
  const lb = list.metrics.left_bearing;
  const L0 = lb + t0.lsb_delta;
  const L1 = lb + t.lsb_delta;
  return mapPath(entry.font_preview_d, (px, py) => {
    const u = ((px - L0) / S - t0.x_shift) / t0.scale;
    const w = (A - py) / (t0.scale * S) - t0.y_shift;
    return [(u * t.scale + t.x_shift) * S + L1, A - (w + t.y_shift) * t.scale * S];
  });
}

// The thumbnail of `entry` redrawn for the adjustment `t`.
export function thumbnailFor(entry, t) {
  const t0 = transformOf(entry);
  const { s, ox, oy } = thumbnailFrame(entry.bbox);
  return mapPath(entry.preview_d, (X, Y) => {
    const u = ((X - ox) / s - t0.x_shift) / t0.scale;
    const v = ((Y - oy) / s + t0.y_shift) / t0.scale;
    return [(u * t.scale + t.x_shift) * s + ox, (v * t.scale - t.y_shift) * s + oy];
  });
}

// The measures of `entry` under the adjustment `t`, as the glyph list
// computes them.
export function measuresFor(entry, t, list) {
  const S = list.scale;
  const m = list.metrics;
  const [xmin, ymin, xmax] = entry.bbox;
  const fontWidth = roundHalfEven((xmax - xmin) * S * t.scale);
  const fontHeight = roundHalfEven((entry.baseline - ymin) * S * t.scale);
  const advance =
    fontWidth + m.left_bearing + m.right_bearing + m.tracking + t.lsb_delta + t.rsb_delta;
  return { font_width: fontWidth, font_height: fontHeight, advance };
}

// Where the outline's top and bottom land, in font units above the baseline.
export function verticalExtent(entry, t, scale) {
  const [, ymin, , ymax] = entry.bbox;
  return {
    top: (entry.baseline - ymin + t.y_shift) * t.scale * scale,
    bottom: (entry.baseline - ymax + t.y_shift) * t.scale * scale,
  };
}

// Which metric lines an outline crosses: above the ascender, below the
// descender. Half a unit of slack absorbs the rounding of the reply.
export function outsideMetrics(entry, t, scale, ascender, descender) {
  const { top, bottom } = verticalExtent(entry, t, scale);
  return { above: top > ascender + 0.5, below: bottom < descender - 0.5 };
}

// The view box of an in-font preview: 0..advance wide, 0..ascender−descender
// high. A width of 0 or less still gets a sliver so the guides show.
export function fontViewBox(advance, ascender, descender) {
  const width = advance > 0 ? advance : 1;
  const height = ascender - descender > 0 ? ascender - descender : 1;
  return { x: 0, y: 0, width, height };
}

// ---- Scripts and coverage ----

export function scriptOf(cp) {
  if (cp >= 0x30 && cp <= 0x39) return "digits";
  if (
    (cp >= 0x41 && cp <= 0x5a) ||
    (cp >= 0x61 && cp <= 0x7a) ||
    cp === 0xaa ||
    cp === 0xba ||
    (cp >= 0xc0 && cp <= 0x24f && cp !== 0xd7 && cp !== 0xf7) ||
    (cp >= 0x1e00 && cp <= 0x1eff)
  )
    return "latin";
  if ((cp >= 0x400 && cp <= 0x52f) || (cp >= 0x1c80 && cp <= 0x1c8f) || (cp >= 0xa640 && cp <= 0xa69f))
    return "cyrillic";
  return "other";
}

// The other case of a letter as the font's character map folds it (basic
// Latin, basic Cyrillic, Ё/ё); null for every other character.
export function foldedPartner(cp) {
  if (cp >= 0x41 && cp <= 0x5a) return cp + 32;
  if (cp >= 0x61 && cp <= 0x7a) return cp - 32;
  if (cp >= 0x410 && cp <= 0x42f) return cp + 32;
  if (cp >= 0x430 && cp <= 0x44f) return cp - 32;
  if (cp === 0x451) return 0x401;
  if (cp === 0x401) return 0x451;
  return null;
}

// True when the font answers the code point: its own glyph, or the glyph of
// its folded partner. The space always has a glyph.
export function fontHasCodePoint(codePoints, cp) {
  if (cp === 0x20 || codePoints.has(cp)) return true;
  const partner = foldedPartner(cp);
  return partner !== null && codePoints.has(partner);
}

function range(from, to) {
  const out = [];
  for (let cp = from; cp <= to; cp++) out.push(cp);
  return out;
}

// The letter sets a text face is expected to cover, each letter named by its
// capital (digits by themselves).
export const COVERAGE_GROUPS = Object.freeze([
  { id: "latin", label: "Latin A–Z", codePoints: range(0x41, 0x5a) },
  {
    id: "cyrillic",
    label: "Cyrillic А–Я, Ё",
    codePoints: [...range(0x410, 0x415), 0x401, ...range(0x416, 0x42f)],
  },
  { id: "digits", label: "Digits 0–9", codePoints: range(0x30, 0x39) },
]);

// For every group: how many of its letters the glyphs cover, counting a
// letter drawn in either case, and which are missing.
export function coverage(codePoints) {
  return COVERAGE_GROUPS.map((g) => {
    const missing = g.codePoints.filter((cp) => !fontHasCodePoint(codePoints, cp));
    return {
      id: g.id,
      label: g.label,
      total: g.codePoints.length,
      present: g.codePoints.length - missing.length,
      missing: missing.map((cp) => String.fromCodePoint(cp)),
    };
  });
}

// Letters drawn in both cases: each case keeps its own drawing in the
// character map (a letter drawn in one case only serves both).
export function doublyDrawn(codePoints) {
  const out = [];
  for (const cp of codePoints) {
    const partner = foldedPartner(cp);
    if (partner !== null && cp < partner && codePoints.has(partner))
      out.push([String.fromCodePoint(cp), String.fromCodePoint(partner)]);
  }
  return out.sort((a, b) => a[0].codePointAt(0) - b[0].codePointAt(0));
}
