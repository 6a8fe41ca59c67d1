// The folder picker child started by the service: kestrelle-folder-picker PROMPT.
#include "desktop_launcher/folder_picker.h"

int main(int argc, char** argv) {
  return desktop_launcher::run_folder_picker(argc, argv);
}
