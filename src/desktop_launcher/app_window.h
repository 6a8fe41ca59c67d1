// The native window with a web view, behind an interface so that nothing else
// in the launcher sees the toolkit.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace desktop_launcher {

struct WindowSpec {
  std::string title;
  std::string url;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// The window cannot be created, for instance because there is no display.
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AppWindow {
 public:
  virtual ~AppWindow() = default;

  // Runs `handler` when the window closes (once, whichever way it closes:
  // the window manager's close button or the window being destroyed). The
  // handler does not keep the window open. An exception from a handler ends
  // the event loop and comes out of run().
  virtual void add_closing_handler(std::function<void()> handler) = 0;

  // Shows the window with the page and runs the event loop on the calling
  // thread until the window has closed. Developer tools (the web view's
  // inspector) are available exactly when `developer_tools` is true.
  virtual void run(bool developer_tools) = 0;
};

// Creates the window (not shown yet). Must be called on the thread that will
// run the event loop. Throws WindowError when the display cannot be opened.
std::unique_ptr<AppWindow> create_app_window(const WindowSpec& spec);

// WebKit runs its web processes inside a bubblewrap sandbox. Where bubblewrap
// cannot create its namespaces (some containers) or is missing, the web view
// shows nothing; then the sandbox is switched off for this process, with a
// warning on standard error, unless the user chose a setting already. Call
// before any other thread starts. Returns true when it switched it off.
bool disable_web_sandbox_if_unusable();

}  // namespace desktop_launcher
