// Asking the operating system for a free TCP port on the loopback address.
#pragma once

namespace desktop_launcher {

// Binds an IPv4 TCP socket to 127.0.0.1 port 0, reads the port the system
// chose and closes the socket again (on every path). The port is free at that
// moment; another process may take it before the caller binds it. Throws
// std::system_error when a step fails.
int find_free_port();

}  // namespace desktop_launcher
