// The keyboard shortcuts of the page (listed in the help dialog).
//
// Another part of the page adds its own keys with addShortcut(handler): the
// handler gets every key pressed outside a text field while no dialog is
// open (Ctrl+Enter always generates), before the keys below. It returns true
// when it took the key, after calling preventDefault as needed; the keys
// below are then skipped.

import { nudge, scaleBy, undo } from "./adjust.js";
import { generate } from "./generate.js";
import { renderGrid, select, step } from "./grid.js";
import { $, isEditable } from "./helpers.js";
import { setTab } from "./sample.js";
import { state } from "./store.js";

const shortcuts = [];

export function addShortcut(handler) {
  shortcuts.push(handler);
}

function onKeyDown(event) {
  if (document.querySelector("dialog[open]")) return;
  const mod = event.ctrlKey || event.metaKey;
  if (mod && event.key === "Enter") {
    event.preventDefault();
    generate();
    return;
  }
  const target = event.target;
  if (isEditable(target)) {
    if (event.key === "Escape") {
      if (target.id === "filter-text" && target.value) {
        target.value = "";
        renderGrid();
      } else {
        target.blur();
      }
    }
    return;
  }
  for (const handler of shortcuts) if (handler(event)) return;
  if (mod && (event.key === "z" || event.key === "Z")) {
    event.preventDefault();
    undo(event.shiftKey);
    return;
  }
  if (mod && (event.key === "y" || event.key === "Y")) {
    event.preventDefault();
    undo(true);
    return;
  }
  if (mod || (event.altKey && !event.key.startsWith("Arrow"))) return;
  if (target.closest && target.closest(".sample-view")) return;

  const amount = event.shiftKey ? 10 : event.altKey ? 0.1 : 1;
  switch (event.key) {
    case "ArrowLeft":
    case "ArrowRight":
    case "ArrowUp":
    case "ArrowDown": {
      if (state.selected === null || $("glyph-view").hidden) return;
      event.preventDefault();
      const dx = event.key === "ArrowLeft" ? -amount : event.key === "ArrowRight" ? amount : 0;
      const dy = event.key === "ArrowUp" ? amount : event.key === "ArrowDown" ? -amount : 0;
      nudge(dx, dy);
      return;
    }
    case "[":
      event.preventDefault();
      step(-1);
      return;
    case "]":
      event.preventDefault();
      step(1);
      return;
    case "/":
      event.preventDefault();
      setTab("glyphs");
      $("filter-text").focus();
      $("filter-text").select();
      return;
    case "?":
      event.preventDefault();
      $("help-dialog").showModal();
      return;
    case "Escape":
      if ($("filter-text").value) {
        $("filter-text").value = "";
        renderGrid();
      }
      return;
    case "Enter":
    case " ": {
      const card = target.closest && target.closest(".card");
      if (card) {
        event.preventDefault();
        select(card.dataset.char);
      }
      return;
    }
    default:
      break;
  }
  if (event.key === "+" || event.key === "=") {
    event.preventDefault();
    scaleBy(0.01);
  } else if (event.key === "-" || event.key === "−") {
    event.preventDefault();
    scaleBy(-0.01);
  }
}

export function bindKeyboard() {
  $("help-button").addEventListener("click", () => $("help-dialog").showModal());
  document.addEventListener("keydown", onKeyDown);
}
