// The sheet folder: typed, or picked in the system's folder dialog.

import { api } from "./api.js";
import { refreshGlyphs } from "./glyphs.js";
import { $, baseName, dirName, showMessage } from "./helpers.js";
import { applyConfig } from "./settings.js";
import { state } from "./store.js";
import { t } from "./i18n.js";

async function useFolder(kind) {
  const message = $("folder-message");
  const buttons = [$("folder-use"), $("folder-choose")];
  const folder = $("folder-input").value;
  buttons.forEach((b) => (b.disabled = true));
  showMessage(message, kind === "dialog" ? t("Waiting for the folder dialog…") : t("Reading the folder…"), "busy");
  try {
    const reply = kind === "dialog" ? await api.chooseFolder() : await api.useFolder(folder);
    const cfg = { ...state.config };
    for (const key of ["svg_en", "svg_ru", "svg_dir"]) if (key in reply) cfg[key] = reply[key];
    if (typeof reply.svg_dir === "string") $("folder-input").value = reply.svg_dir;
    applyConfig(cfg);
    const found = [reply.svg_en, reply.svg_ru]
      .filter((p) => typeof p === "string" && dirName(p) === reply.svg_dir)
      .map(baseName);
    showMessage(message, found.length ? t("Using {files}.", { files: found.join(t(" and ")) }) : t("Folder saved."), "ok");
    await refreshGlyphs();
  } catch (err) {
    // The service's message, in the page's language (api.js).
    showMessage(message, err.message, err.status === 400 && kind === "dialog" ? "" : "error");
  } finally {
    buttons.forEach((b) => (b.disabled = false));
  }
}

export function bindFolder() {
  $("folder-form").addEventListener("submit", (e) => {
    e.preventDefault();
    useFolder("typed");
  });
  $("folder-choose").addEventListener("click", () => useFolder("dialog"));
}
