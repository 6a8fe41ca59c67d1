// GTK 3 and WebKitGTK behind AppWindow. Every call here runs on the main
// thread: the event loop, the closing handlers and the signal sources all
// belong to the default main context.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "desktop_launcher/app_window.h"

namespace desktop_launcher {
namespace {

class GtkAppWindow final : public AppWindow {
 public:
  explicit GtkAppWindow(const WindowSpec& spec) : url_(spec.url) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);

    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    // Font downloads from the page ask where to save, as a browser does.
    g_signal_connect(webkit_web_view_get_context(view_), "download-started",
                     G_CALLBACK(on_download_started), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  }

  ~GtkAppWindow() override {
    if (!destroyed_) gtk_widget_destroy(window_);
    g_object_unref(window_);
  }

  void add_closing_handler(std::function<void()> handler) override {
    handlers_.push_back(std::move(handler));
  }

  void run(bool developer_tools) override {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, developer_tools ? TRUE : FALSE);
    webkit_web_view_load_uri(view_, url_.c_str());
    gtk_widget_show_all(window_);
    gtk_main();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  }

  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name,
                                        gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        "Save font", GTK_WINDOW(window->window_), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    gtk_file_chooser_set_current_folder(chooser, folder ? folder : g_get_home_dir());
    if (suggested_name && *suggested_name)
      gtk_file_chooser_set_current_name(chooser, suggested_name);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      gchar* uri = gtk_file_chooser_get_uri(chooser);
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, uri);
      g_free(uri);
    } else {
      webkit_download_cancel(download);
    }
    gtk_widget_destroy(dialog);
    return TRUE;
  }

  // The window manager's close button: closing goes ahead.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkAppWindow*>(self)->closing();
    return FALSE;
  }

  // Also reached when another client destroys the window directly.
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    window->destroyed_ = true;
    window->closing();
    gtk_main_quit();
  }

  void closing() {
    if (closing_done_) return;
    closing_done_ = true;
    for (auto& handler : handlers_) {
      try {
        handler();
      } catch (...) {
        if (!failure_) failure_ = std::current_exception();
      }
    }
    if (failure_ && gtk_main_level() > 0) gtk_main_quit();
  }

  std::string url_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<std::function<void()>> handlers_;
  std::exception_ptr failure_;
  bool closing_done_ = false;
  bool destroyed_ = false;
};

}  // namespace

std::unique_ptr<AppWindow> create_app_window(const WindowSpec& spec) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    throw WindowError(std::string("cannot open display") +
                      (display && *display ? std::string(" ") + display : std::string()) +
                      ": the desktop window needs a graphical session (DISPLAY); "
                      "kestrelle-serve runs the service without a window");
  }
  return std::make_unique<GtkAppWindow>(spec);
}

bool disable_web_sandbox_if_unusable() {
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) return false;
  // The same kind of sandbox WebKit builds for its web processes.
  const char* argv[] = {"bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/",
                        "true",  nullptr};
  gint status = 0;
  GError* error = nullptr;
  gboolean spawned =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                            G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, nullptr, &status, &error);
  if (error) g_error_free(error);
  if (spawned && g_spawn_check_wait_status(status, nullptr)) return false;
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  std::cerr << "Warning: the web view's sandbox (bubblewrap) cannot run here; "
               "the page runs without it"
            << std::endl;
  return true;
}

}  // namespace desktop_launcher
