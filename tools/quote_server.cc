// A local stand-in for the quotation service: HTTPS on 127.0.0.1 with a throwaway root CA.
//
//   quote_server --ca-dir DIR [--ca-only] [--port N] [--name HOST]... [--data FILE]
//                [--tls-max 1.1] [--silent] [--gzip] [--delay-body MS]
//
// Creates DIR/ca.pem and DIR/ca.key when missing (reused otherwise); --ca-only stops there.
// Otherwise serves POST /exchanges/ns/getLatest with the bytes of FILE, prints
// "listening on PORT" once ready, and runs until SIGTERM or SIGINT. --gzip labels those bytes
// (already compressed) Content-Encoding: gzip; --delay-body sends the header first and the body
// MS milliseconds later.

#include <openssl/ssl.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testserver/https_server.h"
#include "tools/testserver/pki.h"

namespace ts = fxq::testserver;

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

int Usage() {
  std::cerr << "usage: quote_server --ca-dir DIR [--ca-only] [--port N] [--name HOST]... "
               "[--data FILE] [--tls-max 1.1] [--silent] [--gzip] [--delay-body MS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) try {
  std::filesystem::path ca_dir, data_file;
  bool ca_only = false;
  bool gzip = false;
  std::chrono::milliseconds delay_body{0};
  std::vector<std::string> names = {"localhost"};
  ts::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--ca-dir")
      ca_dir = next();
    else if (a == "--ca-only")
      ca_only = true;
    else if (a == "--port")
      options.port = static_cast<std::uint16_t>(std::stoi(next()));
    else if (a == "--name")
      names.push_back(next());
    else if (a == "--data")
      data_file = next();
    else if (a == "--tls-max") {
      if (next() != "1.1") return Usage();
      options.max_tls_version = TLS1_1_VERSION;
    } else if (a == "--silent")
      options.silent = true;
    else if (a == "--gzip")
      gzip = true;
    else if (a == "--delay-body")
      delay_body = std::chrono::milliseconds(std::stoi(next()));
    else
      return Usage();
  }
  if (ca_dir.empty()) return Usage();
  std::filesystem::create_directories(ca_dir);
  ts::Credential ca;
  if (std::filesystem::exists(ca_dir / "ca.pem") && std::filesystem::exists(ca_dir / "ca.key")) {
    ca = ts::LoadCredential(ReadFile(ca_dir / "ca.pem"), ReadFile(ca_dir / "ca.key"));
    if (!ca.cert || !ca.key) throw std::runtime_error("unreadable CA in " + ca_dir.string());
  } else {
    ca = ts::MakeRootCa("fxquote local test root");
    WriteFile(ca_dir / "ca.key", ca.KeyPem());
    WriteFile(ca_dir / "ca.pem", ca.CertPem());
  }
  if (ca_only) return 0;

  std::string body =
      data_file.empty() ? R"({"code":0,"message":"ok","data":[]})" : ReadFile(data_file);
  ts::Credential leaf = ts::IssueLeaf(ca, names, {"127.0.0.1"});

  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  ts::HttpsServer server(
      leaf,
      [&](const ts::HttpRequest& req) {
        ts::Reply r;
        if (req.method == "POST" && req.target == "/exchanges/ns/getLatest") {
          r.fields = {{"Content-Type", "application/json; charset=utf-8"}};
          if (gzip) r.fields.emplace_back("Content-Encoding", "gzip");
          r.body = body;
          r.delay_body = delay_body;
        } else {
          r.status = 404;
          r.body = "not found\n";
        }
        return r;
      },
      options);
  std::printf("listening on %u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  server.Stop();
  return 0;
} catch (const std::exception& e) {
  std::cerr << "quote_server: " << e.what() << "\n";
  return 1;
}
