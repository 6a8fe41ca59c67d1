// The desktop app: service and window in one process.
#include "desktop_launcher/launcher.h"

int main(int argc, char** argv) {
  return desktop_launcher::run_desktop_app(argc, argv);
}
