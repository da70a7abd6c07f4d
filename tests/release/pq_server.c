// A small HTTPS service for the key-exchange checks, built against the release OpenSSL (3.5,
// which knows ML-KEM). It answers every request with the bytes of FILE and prints, for each
// connection, what the client offered and what was agreed (group numbers in decimal, as on the
// wire):
//   hello supported_groups=4588,29,23,24,25 key_shares=4588,29
//   agreed group=X25519MLKEM768 hellos=1
// "hellos" counts the ClientHellos of the handshake: 2 means a HelloRetryRequest was needed.
// Prints "listening on PORT" once ready; runs until killed.
// Usage: pq_server PORT CERT KEY GROUPS FILE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int hellos;

static void print_u16_list(const char* name, const unsigned char* p, size_t n) {
  printf(" %s=", name);
  for (size_t i = 0; i + 1 < n; i += 2)
    printf("%s%u", i ? "," : "", (unsigned)(p[i] << 8 | p[i + 1]));
}

// Reads supported_groups (10) and the groups of key_share (51) from each ClientHello.
static int on_client_hello(SSL* ssl, int* alert, void* arg) {
  (void)alert;
  (void)arg;
  const unsigned char* ext;
  size_t len;
  ++hellos;
  printf("hello");
  if (SSL_client_hello_get0_ext(ssl, 10, &ext, &len) == 1 && len >= 2) {
    print_u16_list("supported_groups", ext + 2, len - 2);
  }
  if (SSL_client_hello_get0_ext(ssl, 51, &ext, &len) == 1 && len >= 2) {
    unsigned char ids[64];
    size_t n = 0;
    for (size_t i = 2; i + 4 <= len && n + 2 <= sizeof ids;) {
      size_t klen = (size_t)(ext[i + 2] << 8 | ext[i + 3]);
      ids[n++] = ext[i];
      ids[n++] = ext[i + 1];
      i += 4 + klen;
    }
    print_u16_list("key_shares", ids, n);
  }
  printf("\n");
  return SSL_CLIENT_HELLO_SUCCESS;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: pq_server PORT CERT KEY GROUPS FILE\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  FILE* f = fopen(argv[5], "rb");
  if (!f) {
    perror(argv[5]);
    return 1;
  }
  static char body[1 << 20];
  size_t body_len = fread(body, 1, sizeof body, f);
  fclose(f);

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, argv[2]) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, argv[3], SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_set1_groups_list(ctx, argv[4]) != 1) {
    ERR_print_errors_fp(stderr);
    return 1;
  }
  SSL_CTX_set_client_hello_cb(ctx, on_client_hello, NULL);

  int fd = socket(AF_INET, SOCK_STREAM, 0), one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((unsigned short)atoi(argv[1]));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (struct sockaddr*)&a, sizeof a) != 0 || listen(fd, 8) != 0) {
    perror("bind");
    return 1;
  }
  printf("listening on %s\n", argv[1]);
  for (;;) {
    int c = accept(fd, NULL, NULL);
    if (c < 0) continue;
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, c);
    hellos = 0;
    if (SSL_accept(ssl) == 1) {
      printf("agreed group=%s hellos=%d\n", SSL_get0_group_name(ssl), hellos);
      char req[8192];
      size_t have = 0;
      while (have < sizeof req - 1) {
        int n = SSL_read(ssl, req + have, (int)(sizeof req - 1 - have));
        if (n <= 0) break;
        have += (size_t)n;
        req[have] = 0;
        if (strstr(req, "\r\n\r\n")) break;
      }
      char head[256];
      int hn = snprintf(head, sizeof head,
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Content-Length: %zu\r\nConnection: close\r\n\r\n",
                        body_len);
      SSL_write(ssl, head, hn);
      SSL_write(ssl, body, (int)body_len);
      SSL_shutdown(ssl);
    } else {
      printf("handshake failed hellos=%d\n", hellos);
      ERR_print_errors_fp(stdout);
    }
    SSL_free(ssl);
    close(c);
  }
}
