// The desktop app: the editor service on a free loopback port, shown in a
// native window, stopped cleanly when the window closes or a signal arrives.
#pragma once

namespace desktop_launcher {

inline constexpr const char* APP_TITLE = "Kestrelle Font Converter";
inline constexpr int APP_MIN_WIDTH = 1100;
inline constexpr int APP_MIN_HEIGHT = 760;
inline constexpr int APP_WIDTH = 1280;
inline constexpr int APP_HEIGHT = 860;
inline constexpr const char* HOST = "127.0.0.1";

// main() of `kestrelle`. Returns the exit status: 0 after a normal run, 2 for
// a rejected command line, 1 for any other failure.
int run_desktop_app(int argc, char** argv);

}  // namespace desktop_launcher
