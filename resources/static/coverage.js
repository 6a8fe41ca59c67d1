// The coverage panel: the character groups, glyphs outside the ascender /
// descender, and letters drawn in both cases.

import * as geo from "./geometry.js";
import { select } from "./grid.js";
import { $, el } from "./helpers.js";
import { setTab } from "./sample.js";
import { metrics, on, outsideOf, state, viewOf } from "./store.js";
import { t } from "./i18n.js";

// "a, b, c and 7 more"
function listed(items, max) {
  if (items.length <= max) return items.join(", ");
  return t("{list} and {n} more", { list: items.slice(0, max).join(", "), n: items.length - max });
}

export function renderCoverage() {
  const root = $("coverage");
  if (!state.list) return;
  const codePoints = new Set(state.order.map((ch) => ch.codePointAt(0)));
  // The font holds the composed letters too.
  const inFont = new Set([...codePoints, ...[...state.composed.keys()].map((ch) => ch.codePointAt(0))]);
  const parts = [];
  for (const g of geo.coverage(inFont)) {
    const complete = !g.missing.length;
    const meter = el("div", { class: "meter" + (complete ? "" : " partial") }, el("span"));
    meter.firstChild.style.width = `${(100 * g.present) / g.total}%`;
    const group = el("div", { class: "coverage-group", "data-group": g.id },
      el("div", { class: "coverage-head" },
        el("span", { class: "name" }, t(g.label)),
        el("span", { class: "tally" + (complete ? " complete" : "") }, complete ? `${g.present}/${g.total} ✓` : `${g.present}/${g.total}`)),
      meter);
    if (!complete) {
      const chips = el("div", { class: "chips", "aria-label": t("Missing from {group}", { group: t(g.label) }) });
      for (const c of g.missing) chips.append(el("span", { class: "chip missing", title: t("{char} is missing in both cases", { char: c }) }, c));
      group.append(chips);
    }
    parts.push(group);
  }

  const m = metrics();
  const outside = [];
  for (const ch of state.order) {
    const view = viewOf(ch);
    const o = outsideOf(view);
    if (o.above || o.below) outside.push([ch, o]);
  }
  const outGroup = el("div", { class: "coverage-group", "data-group": "outside" },
    el("div", { class: "coverage-head" },
      el("span", { class: "name" }, t("Outside ascender / descender")),
      el("span", { class: "tally" + (outside.length ? "" : " complete") }, outside.length ? String(outside.length) : t("none ✓"))));
  if (outside.length) {
    const chips = el("div", { class: "chips" });
    for (const [ch, o] of outside) {
      const chip = el("button", { type: "button", class: "chip", title: o.above && o.below ? t("{char} reaches above the ascender ({ascender}) and below the descender ({descender})", { char: ch, ascender: m.ascender, descender: m.descender }) : o.above ? t("{char} reaches above the ascender ({ascender})", { char: ch, ascender: m.ascender }) : t("{char} reaches below the descender ({descender})", { char: ch, descender: m.descender }) },
        ch, el("small", {}, (o.above ? "↑" : "") + (o.below ? "↓" : "")));
      chip.addEventListener("click", () => {
        setTab("glyphs");
        select(ch, { focus: true, scroll: true });
      });
      chips.append(chip);
    }
    outGroup.append(chips);
  }
  parts.push(outGroup);

  const doubles = geo.doublyDrawn(codePoints);
  if (doubles.length) {
    parts.push(el("div", { class: "coverage-group", "data-group": "both-cases" },
      el("div", { class: "coverage-head" },
        el("span", { class: "name" }, t("Drawn in both cases")),
        el("span", { class: "tally" }, String(doubles.length))),
      el("p", { class: "coverage-note", title: doubles.map((p) => p.join("/")).join(" ") },
        t("{list}. Each case keeps its own drawing in the font.", { list: listed(doubles.map((p) => p.join("/")), 10) }))));
  }
  root.replaceChildren(...parts);
}

on("glyphs", renderCoverage);
on("transform", () => renderCoverage());
