#include "font_app/app/session.h"

namespace app {

EditorSession::EditorSession(std::shared_ptr<ServiceLifetime> lifetime)
    : lifetime_(std::move(lifetime)),
      live_font_([this] { return build_live_ttf(store_.load(), glyphs_); },
                 [this](std::uint64_t version) { events_.publish_font_ready(version); }) {
  // Every change announced asks for a new live font.
  events_.on_change([this] { live_font_.request(); });
  store_.on_saved([this] { events_.publish_config_changed(); });
  lifetime_->on_stop([this] { events_.wake_all(); });
}

}  // namespace app
