// The vocabulary every library builds on: errors and their chains, ASCII, hex, owned
// descriptors.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/hex.h"
#include "base/result.h"
#include "base/unique_fd.h"

namespace fxq {
namespace {

// What the entry point prints is the whole chain; what callers decide on is the kind, which a
// wrapping error keeps.
TEST(ErrorTest, MessageJoinsTheChainAndWrapKeepsTheKind) {
  const Error alone(ErrorKind::kTls, "certificate has expired");
  EXPECT_EQ(alone.Message(), "certificate has expired");
  // Each Wrap adds its text on the outside, so the outermost context comes first in the message,
  // while the kind comes from the innermost error.
  const Error chain = Wrap("Post \"https://x.test/\"", Wrap("reading body", alone));
  EXPECT_EQ(chain.kind, ErrorKind::kTls);
  EXPECT_EQ(chain.text, "Post \"https://x.test/\"");
  EXPECT_EQ(chain.Message(), "Post \"https://x.test/\": reading body: certificate has expired");
  EXPECT_EQ(Error("plain").kind, ErrorKind::kOther);

  // A Status without an error means success; an Error converts to a failed one and keeps its kind.
  const Status ok;
  const Status failed = alone;
  EXPECT_TRUE(ok.ok());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, ErrorKind::kTls);
}

TEST(AsciiTest, OnlyAsciiLettersChangeCase) {
  // UTF-8 bytes stay as they are whatever the locale: "É" is 0xC3 0x89.
  EXPECT_EQ(ascii::ToLower("Content-Type \xC3\x89 Z@[`{"), "content-type \xC3\x89 z@[`{");
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // The pairs "@" and "`", and the second bytes of É and é (0x89 and 0xA9), differ only in bit
  // 0x20, as the two cases of a letter do. A comparison that merely ignored that bit would call
  // them equal.
  for (const Case& c :
       {Case{"gzip", "GZip", true}, Case{"chunked", "chunked ", false}, Case{"", "", true},
        Case{"\xC3\x89", "\xC3\xA9", false}, Case{"a@", "A`", false}}) {
    EXPECT_EQ(ascii::EqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(AsciiTest, TrimsItsOwnSetOfBlanks) {
  // `blanks` is the result of removing only blanks and TABs at both ends, `space` that of also
  // removing CR, LF, VT and FF. Inner blanks stay, and so does the no-break space, which is two
  // non-ASCII bytes.
  struct Case {
    std::string_view in, blanks, space;
  };
  for (const Case& c :
       {Case{" \tgzip\t ", "gzip", "gzip"}, Case{"\r\n\v\fCST-8\n", "\r\n\v\fCST-8\n", "CST-8"},
        Case{" a b ", "a b", "a b"}, Case{" \t ", "", ""}, Case{"", "", ""},
        Case{"\xC2\xA0x", "\xC2\xA0x", "\xC2\xA0x"}}) {
    EXPECT_EQ(ascii::TrimBlanks(c.in), c.blanks) << c.in;
    EXPECT_EQ(ascii::TrimSpace(c.in), c.space) << c.in;
  }
}

TEST(HexTest, AtLeastTheDigitsAskedFor) {
  // `digits` is a minimum: 0x1F600 asked for with 4 still gets its five digits, and 0x7 with 10 is
  // padded beyond the eight a 32-bit value can need.
  struct Case {
    std::uint32_t value;
    std::size_t digits;
    hex::Case letters;
    std::string_view want;
  };
  for (const Case& c :
       {Case{0, 2, hex::Case::kUpper, "00"}, Case{0x0C, 4, hex::Case::kUpper, "000C"},
        Case{0x1F600, 4, hex::Case::kUpper, "1F600"}, Case{0xAB, 2, hex::Case::kLower, "ab"},
        Case{0x10FFFF, 8, hex::Case::kLower, "0010ffff"},
        Case{0xFFFFFFFF, 1, hex::Case::kUpper, "FFFFFFFF"},
        Case{0x7, 10, hex::Case::kUpper, "0000000007"}}) {
    // Starts non-empty to show that Append adds to the string instead of replacing it.
    std::string out = "x";
    hex::Append(out, c.value, c.digits, c.letters);
    EXPECT_EQ(out, "x" + std::string(c.want));
  }
  for (char d : std::string_view("09afAF")) EXPECT_GE(hex::DigitValue(d), 0) << d;
  // These are the direct neighbours of the digit ranges: "/" and ":" around 0-9, "@" and "G"
  // around A-F, "`" and "g" around a-f.
  for (char d : std::string_view("g/:@G`")) EXPECT_EQ(hex::DigitValue(d), -1) << d;
  EXPECT_EQ(hex::DigitValue('b'), 11);
  EXPECT_EQ(hex::DigitValue('E'), 14);
}

// F_GETFD changes nothing and fails for a closed descriptor. The answer holds only until the
// number is reused by a later open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, ClosesWhatItOwnsOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    // The inner scope makes the destructors run before the checks below; `fds` keeps the plain
    // numbers to ask about.
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    UniqueFd moved = std::move(read_end);
    EXPECT_FALSE(read_end.valid());  // NOLINT: the moved-from state is what is checked
    EXPECT_EQ(moved.get(), fds[0]);
    // release gives the descriptor up without closing it, so `write_end` has nothing left to close
    // at the end of the scope.
    const int kept = write_end.release();
    EXPECT_EQ(kept, fds[1]);
    EXPECT_FALSE(write_end.valid());
  }
  // Closed by `moved`, which had taken over ownership from `read_end`.
  EXPECT_FALSE(IsOpen(fds[0]));
  EXPECT_TRUE(IsOpen(fds[1]));  // released: the caller closes it
  // Takes ownership again, so the released descriptor doesn't leak; reset closes it at once,
  // without waiting for the destructor.
  UniqueFd last(fds[1]);
  last.reset();
  EXPECT_FALSE(IsOpen(fds[1]));
}

}  // namespace
}  // namespace fxq
