/*
 * Turns a redirect's reference into an absolute target. ResolveReference percent-encodes the
 * reference, splits it and the base URL into views, decides for each part whether the reference or
 * the base supplies it, and copies the outcome into a ResolvedUrl that owns its strings. Dot
 * segments are removed from the path except where the base's path is taken over unchanged. Host
 * and Text then work from those stored parts.
 */
#include "quotes/internal/url_resolve.h"

#include <optional>

#include "base/ascii.h"
#include "base/hex.h"
#include "base/texts.h"

namespace fxq::quotes::internal {
namespace {

// Views into the text given to Split, which must outlive them. An absent part differs from an
// empty one: "x?" has an empty query, "x" has none.
struct Parts {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
};

// Splits a URI reference into its parts (the generic split; the fragment is cut off). Fails
// when a ':' before any '/', '?' or '#' ends something that is not a scheme.
std::optional<Parts> Split(std::string_view s) {
  if (std::size_t hash = s.find('#'); hash != std::string_view::npos) s = s.substr(0, hash);
  Parts p;
  // Whichever of ':', '/' and '?' comes first decides: in "a/b:c" it is the slash, so the colon
  // belongs to the path.
  std::size_t colon = s.find_first_of(":/?");
  if (colon != std::string_view::npos && s[colon] == ':') {
    std::string_view scheme = s.substr(0, colon);
    if (scheme.empty() || !ascii::IsAlpha(scheme[0])) return std::nullopt;
    for (char c : scheme) {
      if (!ascii::IsAlpha(c) && !ascii::IsDigit(c) && c != '+' && c != '-' && c != '.') {
        return std::nullopt;
      }
    }
    p.scheme = scheme;
    s.remove_prefix(colon + 1);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    std::size_t end = s.find_first_of("/?");
    p.authority = s.substr(0, end);
    s.remove_prefix(end == std::string_view::npos ? s.size() : end);
  }
  std::size_t q = s.find('?');
  p.path = s.substr(0, q);
  if (q != std::string_view::npos) p.query = s.substr(q + 1);
  return p;
}

// '%' passes through, so escapes already present are not encoded twice; a space becomes "%20".
std::string PercentEncodeUnsafe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7f) {
      out += '%';
      hex::Append(out, b, 2);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Copies one segment with its leading slash at a time. For "/a/b/../c" the output grows to "/a/b",
// shrinks to "/a" at "/../" and ends as "/a/c"; a ".." with nothing left to drop leaves it empty.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  auto drop_last_segment = [&out] {
    std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  std::size_t i = 0;
  while (i < in.size()) {
    std::string_view rest = in.substr(i);
    if (rest.starts_with("../")) {
      i += 3;
    } else if (rest.starts_with("./")) {
      i += 2;
    } else if (rest.starts_with("/./")) {
      i += 2;  // leaves the "/" in the input
    } else if (rest == "/.") {
      out += '/';
      break;
    } else if (rest.starts_with("/../")) {
      i += 3;  // leaves the "/" in the input
      drop_last_segment();
    } else if (rest == "/..") {
      drop_last_segment();
      out += '/';
      break;
    } else if (rest == "." || rest == "..") {
      break;
    } else {
      std::size_t end = in.find('/', i + 1);
      if (end == std::string_view::npos) end = in.size();
      out.append(in.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

Result<ResolvedUrl> ResolveReference(std::string_view base_url, std::string_view ref_text) {
  const std::string encoded = PercentEncodeUnsafe(ref_text);
  std::optional<Parts> ref = Split(encoded);
  std::optional<Parts> base = Split(base_url);
  // Requiring a scheme in the base keeps the dereference of t.scheme below valid in both branches.
  if (!ref || !base || !base->scheme) {
    return Error(ErrorKind::kHttp, std::string(texts::kBadLocation));
  }

  Parts t;
  std::string path;
  if (ref->scheme) {
    t = *ref;
    path = RemoveDotSegments(ref->path);
  } else {
    t.scheme = base->scheme;
    if (ref->authority) {
      t.authority = ref->authority;
      path = RemoveDotSegments(ref->path);
      t.query = ref->query;
    } else {
      t.authority = base->authority;
      // A bare "?" still replaces the base's query, because its own query is present though empty.
      if (ref->path.empty()) {
        path = std::string(base->path);
        t.query = ref->query ? ref->query : base->query;
      } else {
        if (ref->path.starts_with('/')) {
          path = RemoveDotSegments(ref->path);
        } else if (base->authority && base->path.empty()) {
          path = RemoveDotSegments("/" + std::string(ref->path));
        } else {
          std::size_t slash = base->path.rfind('/');
          // Keeps the base path through its last slash: "/a/b" with "c" merges to "/a/c"; without
          // a slash nothing is kept.
          std::string merged(base->path.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
          merged += ref->path;
          path = RemoveDotSegments(merged);
        }
        t.query = ref->query;
      }
    }
  }
  ResolvedUrl out;
  out.scheme = std::string(*t.scheme);
  if (t.authority) out.authority = std::string(*t.authority);
  out.path = std::move(path);
  if (t.query) out.query = std::string(*t.query);
  return out;
}

std::string_view ResolvedUrl::Host() const {
  if (!authority) return {};
  std::string_view host(*authority);
  if (std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // An IPv6 literal contains colons, so it is cut after ']' instead: "[::1]:443" gives "[::1]".
  // Without a ']', npos + 1 wraps to 0 and the host is empty.
  if (host.starts_with('[')) return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

std::string ResolvedUrl::Text() const {
  std::string out = scheme + ':';
  if (authority) {
    out += "//";
    out += *authority;
  } else if (path.starts_with("//")) {
    out += "/.";
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  return out;
}

}  // namespace fxq::quotes::internal
