// A DNS server that never answers: binds UDP port 53 on the given loopback address, prints
// "ready" and reads and drops queries until it is killed. A resolver pointed at it waits for
// its full timeout, which is how a stuck name resolution looks to the program.
// Usage: dns_blackhole ADDRESS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dns_blackhole ADDRESS\n");
    return 64;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  if (fd < 0 || inet_pton(AF_INET, argv[1], &addr.sin_addr) != 1 ||
      bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    perror("dns_blackhole");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  char buf[512];
  for (;;) {
    if (recv(fd, buf, sizeof buf, 0) < 0) return 1;
  }
}
