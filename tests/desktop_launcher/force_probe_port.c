/* Preloaded into the launcher by the end-to-end test to stage the race in
 * which another process takes the probed port before the server binds it:
 * getsockname() reports the port named by KESTRELLE_TEST_PROBE_PORT (a port
 * the test holds) instead of the one the system chose. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

int getsockname(int fd, struct sockaddr* address, socklen_t* length) {
  int (*real)(int, struct sockaddr*, socklen_t*) = dlsym(RTLD_NEXT, "getsockname");
  int result = real(fd, address, length);
  const char* forced = getenv("KESTRELLE_TEST_PROBE_PORT");
  if (result == 0 && forced != NULL && address->sa_family == AF_INET) {
    ((struct sockaddr_in*)address)->sin_port = htons((unsigned short)atoi(forced));
  }
  return result;
}
