#ifndef FXQ_BASE_TEXTS_H_
#define FXQ_BASE_TEXTS_H_

// Every fixed text the program shows: the error line and its causes, the usage, the about
// block, the table's column titles and the notes. Scripts and users rely on these exact texts,
// so a change here changes the program's interface. They are used in three libraries (quotes,
// report, app); base is the one place all three reach.

#include <array>
#include <cstddef>
#include <string_view>

namespace fxq::texts {

// The error report line: "<date> <time> " kReportLine "<message>\r\n".
inline constexpr std::string_view kReportLine = "获取Zelvora牌价错误：";

// Usage: kUsageOf "<program>" kUsageFlags.
inline constexpr std::string_view kUsageOf = "Usage of ";
inline constexpr std::string_view kUsageFlags = ":\n  -author\n    \t\n";
// Command-line errors, each followed by the usage.
inline constexpr std::string_view kBadFlagSyntax = "bad flag syntax: ";
inline constexpr std::string_view kUndefinedFlag = "flag provided but not defined: -";
// kInvalidBoolean "<quoted value>" kForFlag "<name>" kBooleanParseError.
inline constexpr std::string_view kInvalidBoolean = "invalid boolean value ";
inline constexpr std::string_view kForFlag = " for -";
inline constexpr std::string_view kBooleanParseError = ": parse error";

// The about block: a welcome line, a rule, three labelled lines, a rule.
inline constexpr std::string_view kWelcome = "welcome to our website ";
inline constexpr std::size_t kAboutRuleWidth = 40;
inline constexpr std::string_view kAboutName = "软件名称：";
inline constexpr std::string_view kAboutQq = "腾讯扣扣：";
inline constexpr std::string_view kAboutEmail = "电子邮箱：";

// The quote table and the notes under it.
inline constexpr std::array<std::string_view, 7> kColumnTitles = {
    "币种", "缩写", "现汇买入价", "现钞买入价", "现汇卖出价", "现钞卖出价", "发布时间"};
inline constexpr std::array<std::string_view, 3> kNotes = {
    "备注：",
    "1. 单位：人民币/100外币。",
    "2. 本牌价展示的汇率仅供参考，成交价以各地分行实际交易汇率为准。",
};

// Errors. Before the reply header was read, an error names the method and the URL
// (`Post "url": cause`); afterwards the cause follows kReadingBody.
inline constexpr std::string_view kOutOfMemory = "out of memory";
inline constexpr std::string_view kReadingBody = "reading body";
inline constexpr std::string_view kParse = "parse ";  // then the quoted URL
inline constexpr std::string_view kNoTransport = "no transport";
inline constexpr std::string_view kCurlInitFailed =
    "libcurl could not make a handle (curl_easy_init failed)";
inline constexpr std::string_view kCurlRefused = "libcurl refused ";  // then the option's name
inline constexpr std::string_view kTimeLimitReached = "time limit reached";
// The remarks that end a time-out cause, before and after the reply header.
inline constexpr std::string_view kAwaitingHeadersRemark =
    " (client time limit exceeded while awaiting headers)";
inline constexpr std::string_view kReadingBodyRemark =
    " (client time limit or cancellation struck while reading body)";
inline constexpr std::string_view kEndedInsideHeader = "reply ended inside its header";
inline constexpr std::string_view kNoCloseNotify =
    "connection closed without TLS close_notify, the body may be cut";
// kUnreadableHeader and what could be read two ways.
inline constexpr std::string_view kUnreadableHeader = "unreadable reply header: ";
inline constexpr std::string_view kLineWithoutEnd = "a line without its end";
inline constexpr std::string_view kNulByte = "a NUL byte";
inline constexpr std::string_view kCrInsideLine = "a CR inside a line";
inline constexpr std::string_view kFoldWithoutField = "a folded line without a field before it";
inline constexpr std::string_view kFieldWithoutColon = "a field line without a colon";
// These two are followed by the start of the line, quoted.
inline constexpr std::string_view kNameNotToken = "a field name that is not a token";
inline constexpr std::string_view kMalformedStatusLine = "malformed status line ";
inline constexpr std::string_view kUnrequestedSwitch = "an unrequested switch of protocols (101)";
inline constexpr std::string_view kLengthNotNumber = " is not one plain number";  // after the field
inline constexpr std::string_view kConflictingLengths = "conflicting Content-Length values";
inline constexpr std::string_view kLengthAndCoding = "both Content-Length and Transfer-Encoding";
inline constexpr std::string_view kMalformedCoding = "malformed Transfer-Encoding";
inline constexpr std::string_view kChunkedNotLast = "chunked is not the last transfer coding";
inline constexpr std::string_view kCodingNotChunked = "a transfer coding other than chunked";
inline constexpr std::string_view kFoldedFraming = "a folded ";             // then the field's name
inline constexpr std::string_view kStatusTwoWays = "status read two ways";  // (ours, libcurl's)
inline constexpr std::string_view kLengthTwoWays = "body length read two ways";
inline constexpr std::string_view kHeaderLineTooLarge =
    "reply header line larger than the limit of ";
inline constexpr std::string_view kHeaderTooLarge = "reply header larger than the limit of ";
inline constexpr std::string_view kBodyTooLarge = "body larger than the limit of ";
inline constexpr std::string_view kBytes = " bytes";
inline constexpr std::string_view kHeaderReadFault = "internal error while reading the header";
inline constexpr std::string_view kBodyReadFault = "internal error while reading the body";
inline constexpr std::string_view kGzipFailedBefore = "gzip: stream already failed";
inline constexpr std::string_view kGzipOutOfMemory = "gzip: out of memory";
inline constexpr std::string_view kGzip = "gzip: ";  // then zlib's message
inline constexpr std::string_view kGzipInvalid = "invalid compressed data";
inline constexpr std::string_view kGzipCut = "gzip: unexpected end of compressed data";
inline constexpr std::string_view kTlsVerificationFailed = "TLS verification failed: ";
inline constexpr std::string_view kRenegotiationRefused =
    "the server asked to renegotiate TLS, which this client refuses";
inline constexpr std::string_view kUnknownAuthority = "certificate signed by unknown authority";
inline constexpr std::string_view kNotValidNow = "certificate has expired or is not yet valid";
inline constexpr std::string_view kWrongHost = "certificate is not valid for this host name";
inline constexpr std::string_view kFailedToFollow = "failed to follow redirect";
inline constexpr std::string_view kBadLocation = "bad Location field";
inline constexpr std::string_view kNonHttpsRedirect = "refusing redirect to non-HTTPS URL ";
inline constexpr std::string_view kTooManyRedirects = "stopped after 10 redirects";
// A redirect URL holding a password that could not be masked.
inline constexpr std::string_view kUrlWithPassword = "(a URL holding a password)";
// kServiceCode "<code>" kServiceBody "<the reply's body>".
inline constexpr std::string_view kServiceCode = "resp code is ";
inline constexpr std::string_view kServiceBody = ", body is ";
inline constexpr std::string_view kDecodeOutOfMemory = "out of memory while decoding the reply";
// A reply that is not JSON: kParseErrorAt "<line>" kColumn "<column>" kSyntaxError "<what was
// being read> - <what was wrong>" kLastRead "<the token>'" kExpected "<what may stand there>".
// The decoder words the middle parts from the JSON grammar.
inline constexpr std::string_view kParseErrorAt = "parse error at line ";
inline constexpr std::string_view kColumn = ", column ";
inline constexpr std::string_view kSyntaxError = ": syntax error while parsing ";
inline constexpr std::string_view kLastRead = "; last read: '";
inline constexpr std::string_view kExpected = "; expected ";
// JSON of the wrong type: kCannotDecode "<JSON type>" kInto "<field>" kOfType "<type>", and for
// the code, kOutOfRange or kNotWhole after ": ".
inline constexpr std::string_view kCannotDecode = "cannot decode JSON ";
inline constexpr std::string_view kInto = " into ";
inline constexpr std::string_view kOfType = " of type ";
inline constexpr std::string_view kOutOfRange = "out of range";
inline constexpr std::string_view kNotWhole = "not a whole number";
// The fields' names in these messages ("GetLatestData.CashBuy") are in the reply decoder's
// table of fields, one row per field with its key.

// The reply decoder's words for the middle parts, from the JSON grammar.
namespace json {
// What was being read.
inline constexpr std::string_view kValue = "value";
inline constexpr std::string_view kObjectKey = "object key";
inline constexpr std::string_view kObjectSeparator = "object separator";
inline constexpr std::string_view kObject = "object";
inline constexpr std::string_view kArray = "array";
// What was wrong.
inline constexpr std::string_view kInvalidString = "invalid string";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kInvalidLiteral = "invalid literal";
inline constexpr std::string_view kUnexpectedEnd = "unexpected end of input";
inline constexpr std::string_view kUnexpected = "unexpected ";  // then the character, quoted
inline constexpr std::string_view kIllFormedUtf8 = "ill-formed UTF-8 byte";
inline constexpr std::string_view kBadEscape = "forbidden character after backslash";
inline constexpr std::string_view kShortUnicodeEscape = "'\\u' must be followed by 4 hex digits";
// kControlCharacter "<hex> (<name>" kMustBeEscaped.
inline constexpr std::string_view kControlCharacter = "control character U+";
inline constexpr std::string_view kMustBeEscaped = ") must be escaped";
// What may stand there.
inline constexpr std::string_view kValueOrClose = "'[', '{', ']', or a literal";
inline constexpr std::string_view kAnyValue = "'[', '{', or a literal";
inline constexpr std::string_view kKeyOrClose = "string literal or '}'";
inline constexpr std::string_view kKey = "string literal";
inline constexpr std::string_view kColon = "':'";
inline constexpr std::string_view kEndOfInput = "end of input";
inline constexpr std::string_view kCommaOrBrace = "',' or '}'";
inline constexpr std::string_view kCommaOrBracket = "',' or ']'";
inline constexpr std::string_view kClosingQuote = "'\"'";
inline constexpr std::string_view kEscapeLetter =
    "'\"', '\\', '/', 'b', 'f', 'n', 'r', 't', or 'u'";
inline constexpr std::string_view kHexDigit = "hex digit";
inline constexpr std::string_view kDigitAfterMinus = "digit after '-'";
inline constexpr std::string_view kDigitAfterPoint = "digit after '.'";
inline constexpr std::string_view kDigitAfterSign = "digit after exponent sign";
inline constexpr std::string_view kSignOrDigit = "'+', '-', or digit after exponent";
inline constexpr std::string_view kLeadByte = "ASCII or a UTF-8 lead byte 0xC2..0xF4";
inline constexpr std::string_view kContinuation = "a UTF-8 continuation byte 0x80..0xBF";
inline constexpr std::string_view kAfterE0 = "a UTF-8 continuation byte 0xA0..0xBF after 0xE0";
inline constexpr std::string_view kAfterED = "a UTF-8 continuation byte 0x80..0x9F after 0xED";
inline constexpr std::string_view kAfterF0 = "a UTF-8 continuation byte 0x90..0xBF after 0xF0";
inline constexpr std::string_view kAfterF4 = "a UTF-8 continuation byte 0x80..0x8F after 0xF4";
// The JSON types a value may have, as kCannotDecode names them.
inline constexpr std::array<std::string_view, 5> kTypes = {"object", "array", "string", "number",
                                                           "boolean"};
}  // namespace json

}  // namespace fxq::texts

#endif  // FXQ_BASE_TEXTS_H_
