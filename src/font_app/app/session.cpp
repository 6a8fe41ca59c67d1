#include "font_app/app/session.h"

namespace app {

EditorSession::EditorSession(std::shared_ptr<ServiceLifetime> lifetime)
    : lifetime_(std::move(lifetime)) {
  store_.on_saved([this] { events_.publish_config_changed(); });
  lifetime_->on_stop([this] { events_.wake_all(); });
}

}  // namespace app
