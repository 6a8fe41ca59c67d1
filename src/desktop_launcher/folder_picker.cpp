#include "desktop_launcher/folder_picker.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace desktop_launcher {

int run_folder_picker(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrelle-folder-picker PROMPT\n");
    return 2;
  }
  const std::string prompt = argv[1];

  // Without a session bus the chooser's settings cannot be stored anyway, and
  // each attempt would print a warning into the error text the service reads.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
  }

  int gtk_argc = 1;
  char** gtk_argv = argv;
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "cannot open display%s%s\n", display && *display ? " " : "",
                 display ? display : "");
    return 2;
  }

  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      prompt.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  // Open in the home folder rather than the (folder-less) recent files list.
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // No parent window in this process: keep the chooser in front of the app.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  int status = 1;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* folder = gtk_file_chooser_get_filename(chooser);
    if (folder != nullptr) {
      std::printf("%s\n", folder);
      std::fflush(stdout);
      g_free(folder);
      status = 0;
    } else {
      std::fprintf(stderr, "the chosen folder is not a local folder\n");
      status = 2;
    }
  } else {
    std::fprintf(stderr, "-128 cancelled\n");
  }
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return status;
}

}  // namespace desktop_launcher
