// Build-time tool: reads a PEM root bundle as the program's trust store reads it and writes a C++
// source holding the resulting root table, so the program starts without decoding, checking or
// sorting the bundle.
//   fxq_compile_roots BUNDLE.pem OUTPUT.cc NAMESPACE FUNCTION
// defines `fxq::quotes::RootTableView NAMESPACE::FUNCTION()`.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "quotes/root_table.h"

namespace {

std::string Source(const fxq::quotes::RootTable& table, const std::string& ns,
                   const std::string& func) {
  std::string out =
      "// Made from the root bundle when the program was built. Do not edit.\n"
      "#include \"quotes/root_table.h\"\n\nnamespace {\n";
  char hex[8];
  out += "const unsigned char kBytes[" + std::to_string(table.bytes.size() + 1) + "] = {";
  for (std::size_t i = 0; i < table.bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(table.bytes[i]));
    out += (i % 16 == 0 ? "\n" : "") + std::string(hex);
  }
  out += "\n0x00};\n";
  if (!table.entries.empty()) {
    out += "// Certificate offset and size, subject offset and size.\n";
    out += "const fxq::quotes::RootEntry kEntries[] = {\n";
    for (const fxq::quotes::RootEntry& e : table.entries) {
      out += "    {" + std::to_string(e.der_offset) + ", " + std::to_string(e.der_size) + ", " +
             std::to_string(e.subject_offset) + ", " + std::to_string(e.subject_size) + "},\n";
    }
    out += "};\n";
  }
  out += "}  // namespace\n\nnamespace " + ns + " {\nfxq::quotes::RootTableView " + func +
         "() {\n  return {{reinterpret_cast<const char*>(kBytes), " +
         std::to_string(table.bytes.size()) + "}, " + (table.entries.empty() ? "{}" : "kEntries") +
         "};\n}\n}  // namespace " + ns + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fxq_compile_roots BUNDLE.pem OUTPUT.cc NAMESPACE FUNCTION\n");
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "fxq_compile_roots: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string source = Source(fxq::quotes::ParseRootBundle(pem), argv[3], argv[4]);
  // Written under another name first: an interrupted run leaves no half source behind.
  const std::string tmp = std::string(argv[2]) + ".tmp";
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out || std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "fxq_compile_roots: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
