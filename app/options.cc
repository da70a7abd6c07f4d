/*
 * Turns the command-line words into an Options value and an outcome telling the caller to go on or
 * to stop. ParseOptions walks the words once, left to right, and stops at the first help request,
 * error or non-option. Usage and error texts go to the writer passed in, while exiting is left to
 * the caller. A rejected boolean value passes through Quote first, so control characters in it
 * reach the terminal only as escapes.
 */
#include "app/options.h"

#include <cstdint>

#include "base/hex.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "unicode/unicode.h"

namespace fxq::app {
namespace {

constexpr std::string_view kAuthor = "author";

void AppendHex(std::string& out, char32_t v, std::size_t digits) {
  hex::Append(out, static_cast<std::uint32_t>(v), digits, hex::Case::kLower);
}

// Only these exact spellings count, so "yes" or "tRUE" is refused. On false, `out` keeps its
// earlier value.
bool ParseBool(std::string_view v, bool& out) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (v == t) return out = true, true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (v == f) return out = false, true;
  }
  return false;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::Decode(text.substr(i));
    const char32_t cp = d.cp;
    const std::size_t len = d.len;
    // Must advance by one byte only, so that decoding resumes at the very next byte: a lone 0xFF
    // becomes \xff.
    if (utf8::Invalid(d)) {  // an invalid byte stands for itself
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        // Shown as it is: letters, marks, numbers, punctuation, symbols and the ASCII blank;
        // every other character (controls, format characters, separators, private use,
        // unassigned code points) is escaped, so the message shows what was typed.
        if (unicode::IsPrintable(cp)) {
          out.append(text.substr(i, len));
        } else if (cp < 0x80) {
          out += "\\x";
          AppendHex(out, cp, 2);
        } else if (cp < 0x10000) {
          out += "\\u";
          AppendHex(out, cp, 4);
        } else {
          out += "\\U";
          AppendHex(out, cp, 8);
        }
    }
    i += len;
  }
  return out + "\"";
}

std::string UsageText(std::string_view program) {
  return std::string(texts::kUsageOf) + std::string(program) + std::string(texts::kUsageFlags);
}

ParseOutcome ParseOptions(const std::vector<std::string_view>& args, Options& options,
                          Writer& err) {
  const std::string_view program = args.empty() ? std::string_view() : args[0];
  auto fail = [&](const std::string& message) {
    err.Write(message + '\n' + UsageText(program));
    return ParseOutcome::kError;
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" is shorter than two characters and so counts as a non-option.
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-option: the rest is left unread
    if (arg == "--") break;
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    // Refuses "---author" and "-=1"; a bare "--" has already ended the loop.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(std::string(texts::kBadFlagSyntax) + std::string(arg));
    }
    std::string_view value;
    bool has_value = false;
    // Splits at the first '=', so "-author=a=b" has the value "a=b", and "-author=" has an empty
    // value, which ParseBool refuses.
    if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    if (name == kAuthor) {
      if (!has_value) {
        // A repeated option overrides the earlier one: "-author -author=false" ends as false.
        options.author = true;
      } else if (!ParseBool(value, options.author)) {
        return fail(std::string(texts::kInvalidBoolean) + Quote(value) +
                    std::string(texts::kForFlag) + std::string(name) +
                    std::string(texts::kBooleanParseError));
      }
    } else if (name == "help" || name == "h") {
      // Any value is ignored here, so "-h=false" still prints the usage.
      err.Write(UsageText(program));
      return ParseOutcome::kHelp;
    } else {
      return fail(std::string(texts::kUndefinedFlag) + std::string(name));
    }
  }
  return ParseOutcome::kContinue;
}

}  // namespace fxq::app
