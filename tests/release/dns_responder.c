// A name server for one name: binds UDP port 53 on 127.0.0.1, prints "ready", then answers
// each query for NAME (any letter case) with 127.0.0.1 (type A) or ::1 (type AAAA), and every
// other name with NXDOMAIN. Each query is logged on standard output as "TYPE NAME" (TYPE as a
// number), so a test can show that the resolver asked it.
// Usage: dns_responder NAME
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>

enum { kTypeA = 1, kTypeAAAA = 28, kClassIn = 1, kHeader = 12 };

// Reads the question's name at q[0..len) as dotted text into `name`; returns the bytes it took,
// 0 if malformed (compression is not expected in a question).
static size_t read_name(const unsigned char* q, size_t len, char* name, size_t cap) {
  size_t at = 0, out = 0;
  while (at < len) {
    size_t label = q[at++];
    if (label == 0) {
      name[out] = '\0';
      return at;
    }
    if (label > 63 || at + label > len || out + label + 2 > cap) return 0;
    if (out > 0) name[out++] = '.';
    memcpy(name + out, q + at, label);
    out += label;
    at += label;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dns_responder NAME\n");
    return 64;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    perror("dns_responder");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    unsigned char msg[512 + 64];
    struct sockaddr_storage peer;
    socklen_t peer_len = sizeof peer;
    ssize_t n = recvfrom(fd, msg, 512, 0, (struct sockaddr*)&peer, &peer_len);
    if (n < 0) return 1;
    if (n < kHeader || (msg[2] & 0x80) || msg[4] != 0 || msg[5] != 1) continue;  // one question
    char name[256];
    size_t name_len = read_name(msg + kHeader, (size_t)n - kHeader, name, sizeof name);
    size_t question_end = kHeader + name_len + 4;
    if (name_len == 0 || question_end > (size_t)n) continue;
    unsigned type = (unsigned)msg[question_end - 4] << 8 | msg[question_end - 3];
    unsigned klass = (unsigned)msg[question_end - 2] << 8 | msg[question_end - 1];
    printf("%u %s\n", type, name);
    fflush(stdout);
    int known = strcasecmp(name, argv[1]) == 0;
    // The reply: the query's id and question; QR, RD as asked, RA; NOERROR or NXDOMAIN.
    size_t len = question_end;
    msg[2] = (unsigned char)(0x80 | (msg[2] & 0x01));
    msg[3] = known ? 0x80 : 0x83;
    msg[6] = msg[7] = msg[8] = msg[9] = msg[10] = msg[11] = 0;
    if (known && klass == kClassIn && (type == kTypeA || type == kTypeAAAA)) {
      static const unsigned char v4[4] = {127, 0, 0, 1};
      static const unsigned char v6[16] = {[15] = 1};
      size_t rd = type == kTypeA ? 4 : 16;
      unsigned char* a = msg + len;
      a[0] = 0xc0, a[1] = kHeader;              // the name: a pointer to the question's
      a[2] = 0, a[3] = (unsigned char)type;     // type
      a[4] = 0, a[5] = kClassIn;                // class
      a[6] = 0, a[7] = 0, a[8] = 0, a[9] = 60;  // TTL
      a[10] = 0, a[11] = (unsigned char)rd;     // data length
      memcpy(a + 12, type == kTypeA ? v4 : v6, rd);
      len += 12 + rd;
      msg[7] = 1;  // one answer
    }
    sendto(fd, msg, len, 0, (struct sockaddr*)&peer, peer_len);
  }
}
