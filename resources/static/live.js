// Live refresh: the service's event stream reports changed sheets and a
// changed configuration; the badge in the top bar shows whether it is open.

import { refreshGlyphs } from "./glyphs.js";
import { $, debounce, notice } from "./helpers.js";
import { loadLiveFont, markLiveUpdating } from "./sample.js";
import { refreshConfig } from "./settings.js";
import { emit } from "./store.js";
import { t } from "./i18n.js";

let events = null;

function setLive(stateName, title) {
  const node = $("live");
  node.dataset.state = stateName;
  $("live-text").textContent = { live: t("Live"), connecting: t("Connecting"), offline: t("Not watching") }[stateName];
  node.title = title;
}

export function connectEvents() {
  if (!("EventSource" in window)) return;
  events = new EventSource("/api/events");
  events.addEventListener("open", () => {
    setLive("live", t("Watching the sheets: the grid follows every saved change."));
    loadLiveFont(); // whatever was built while the stream was closed
  });
  events.addEventListener("error", () => {
    if (events.readyState === EventSource.CLOSED) {
      setLive("offline", t("Not watching the sheets. Retrying…"));
      events = null;
      setTimeout(connectEvents, 5000);
    } else {
      setLive("connecting", t("Reconnecting to the service…"));
    }
  });
  events.addEventListener("font-ready", (e) => {
    let version = null;
    try {
      version = JSON.parse(e.data).version;
    } catch {
      // a malformed event: fetch the newest anyway
    }
    loadLiveFont(typeof version === "number" ? version : undefined);
  });
  events.addEventListener("sheets-changed", () => {
    markLiveUpdating();
    notice(t("Sheets changed on disk: glyphs refreshed"));
    emit("sheets-changed");
    refreshGlyphs();
  });
  events.addEventListener("config-changed", () => {
    markLiveUpdating();
    onConfigChanged();
  });
}

const onConfigChanged = debounce(() => {
  refreshConfig();
  refreshGlyphs();
}, 150);
