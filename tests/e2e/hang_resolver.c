/* Preloaded into the program under test: name resolution that never answers in time. */
#include <netdb.h>
#include <unistd.h>

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** res) {
  (void)node;
  (void)service;
  (void)hints;
  (void)res;
  sleep(60);
  return EAI_AGAIN;
}
