/*
 * Converts text between UTF-16, Windows-1252 and UTF-8, searches, slices and parses it, and
 * expands printf-style formats. Windows-1252 conversion goes one unit to one byte through a single
 * table, while the UTF-8 pair decodes to whole code points and re-encodes them. Searches and
 * slices accept out-of-range positions and answer with a fixed value instead of throwing. The
 * formatter walks the format once, parsing each directive, taking arguments in order and writing
 * through a sink with a length cap; numbers are handed to the C library, and the caller's string
 * is filled only on success.
 */
#include "engine/core/string.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the
// control characters of the same value, as the system converter does.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Space and the range tab to carriage return (9 to 13). Zero is not a space, so the skipping loops
// in the number parsers stop at the terminator.
bool IsCSpace(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Only 0x80 to 0x9F differ from their Unicode value: byte 0x85 reads entry 5 and gives 0x2026,
// while 0xE9 stays 0x00E9.
char16_t WideFromAnsiByte(uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

// Inverse of WideFromAnsiByte. The table entries are distinct and lie outside the ranges passed
// straight through, so every byte survives a trip to wide and back.
uint8_t AnsiByteFromWide(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
    // A unit from 0x80 to 0x9F comes here too, and matches only if the table maps a byte to that
    // same value: 0x0081 gives byte 0x81, but 0x0080 gives '?'.
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == c) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

// A negative length means the text is zero-terminated; otherwise length is an upper bound and an
// earlier zero still ends the text. Null gives an empty string.
vzString WideFromNarrow(const char* narrow, int32_t length) {
    vzString out;
    if (!narrow) return out;
    const size_t n = length < 0 ? std::strlen(narrow) : strnlen(narrow, static_cast<size_t>(length));
    out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = WideFromAnsiByte(static_cast<uint8_t>(narrow[i]));
    return out;
}

// The range is half open and begin must not lie after end, since the difference is cast to an
// unsigned size. Each unit is converted alone, so a surrogate pair becomes two '?' bytes.
std::string NarrowFromWideRange(const char16_t* begin, const char16_t* end) {
    std::string out;
    out.reserve(static_cast<size_t>(end - begin));
    for (const char16_t* p = begin; p < end; ++p) out.push_back(static_cast<char>(AnsiByteFromWide(*p)));
    return out;
}

std::string NarrowFromWide(std::u16string_view wide) {
    return NarrowFromWideRange(wide.data(), wide.data() + wide.size());
}

namespace {

// Fits in one UTF-16 unit, which lets WideFromUtf8 append it directly without AppendUtf16.
constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes six bits per trailing byte, with the lead byte telling the length. For 0x20AC the
// three-byte branch gives 0xE0|0x2, 0x80|0x02 and 0x80|0x2C, that is E2 82 AC. Callers replace
// lone surrogates first; they are not checked here.
void AppendUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf16(uint32_t c, vzString& out) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The 20 bits left after the subtraction are split in two halves of ten. 0x1F600 becomes
        // 0xF600, whose halves 0x3D and 0x200 give D83D DE00. The code point must not exceed
        // 0x10FFFF, or the first half would leave the high surrogate range.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

}  // namespace

std::string Utf8FromWide(std::u16string_view wide) {
    std::string out;
    // A lower bound only: units from 0x80 up take more than one byte, and the string then grows.
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            // The increment consumes the low half, so the loop does not meet it again as a lone
            // surrogate. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacement;
        }
        AppendUtf8(c, out);
    }
    return out;
}

vzString WideFromUtf8(std::string_view utf8) {
    vzString out;
    // Enough for any input, because no sequence yields more units than it has bytes: four bytes
    // make at most two units.
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = static_cast<uint8_t>(utf8[i++]);
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        }
        // The sequence length and the range its second byte must lie in (which rules out
        // overlong forms, encoded surrogates and values past U+10FFFF); later bytes are 80..BF.
        int extra;
        uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out.push_back(kReplacement);  // a continuation byte or a byte no sequence begins with
            continue;
        }
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
        // three trailing bytes.
        uint32_t c = lead & (0x3Fu >> extra);
        bool complete = true;
        for (int k = 0; k < extra; ++k) {
            const uint8_t b = i < n ? static_cast<uint8_t>(utf8[i]) : 0;
            // The index is left on the offending byte, so the outer loop reads it afresh: E2 82 41
            // gives one U+FFFD and then 'A'. Running out of input ends the sequence the same way.
            if (i >= n || b < low || b > high) {
                complete = false;  // the byte that does not fit starts the next character
                break;
            }
            c = (c << 6) | (b & 0x3Fu);
            ++i;
            // The narrowed range applies to the second byte only; from the third on, the full
            // continuation range is valid again.
            low = 0x80;
            high = 0xBF;
        }
        if (complete)
            AppendUtf16(c, out);
        else
            out.push_back(kReplacement);
    }
    return out;
}

vzString vzString::FromNarrow(const char* narrow) { return WideFromNarrow(narrow, -1); }

void vzString::InitFromNarrow(const char* narrow) { *this = WideFromNarrow(narrow, -1); }

// The size test comes first so that a longer argument fails at once. An empty argument matches
// every string. The view makes the comparison without copying text.
bool vzString::StartsWith(std::u16string_view other) const {
    return other.size() <= size() && std::u16string_view(*this).substr(0, other.size()) == other;
}

bool vzString::EndsWith(std::u16string_view other) const {
    // Without the size test the unsigned subtraction would wrap for a longer argument, and substr
    // would throw.
    return other.size() <= size() && std::u16string_view(*this).substr(size() - other.size()) == other;
}

// Counts n down on each match; values below 1 are taken as 1. In "a.b.c" the second '.' is at 3.
// Test a failed search against Length() here, not against -1 as with FindLastChar.
int32_t vzString::FindChar(char16_t c, int32_t n) const {
    if (n < 1) n = 1;
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i] == c && --n == 0) return static_cast<int32_t>(i);
    return Length();
}

int32_t vzString::FindLastChar(char16_t c, int32_t n) const {
    if (n < 1) n = 1;
    // The test runs before the decrement, so the body sees size()-1 down to 0 and an empty string
    // ends the loop at once, without the unsigned index wrapping inside the body.
    for (size_t i = size(); i-- > 0;)
        if ((*this)[i] == c && --n == 0) return static_cast<int32_t>(i);
    return -1;
}

int32_t vzString::Find(std::u16string_view sub, int32_t n) const {
    if (empty() || sub.empty() || sub.size() > size()) return Length();
    if (n < 1) n = 1;
    const std::u16string_view self(*this);
    // Moves on by one unit even after a match, so matches may overlap: the second "aa" in "aaa" is
    // at 1. The bound is written as a sum to avoid an unsigned subtraction.
    for (size_t i = 0; i + sub.size() <= size(); ++i)
        if (self.substr(i, sub.size()) == sub && --n == 0) return static_cast<int32_t>(i);
    return Length();
}

int32_t vzString::FindLast(std::u16string_view sub, int32_t n) const {
    if (sub.empty() || sub.size() > size()) return -1;
    if (n < 1) n = 1;
    const std::u16string_view self(*this);
    // Starts at the last position where sub still fits. For "ab" in "abab" that is 2, which is the
    // first match; n = 2 goes on to 0. The size test above keeps the subtraction from wrapping.
    for (size_t i = size() - sub.size() + 1; i-- > 0;)
        if (self.substr(i, sub.size()) == sub && --n == 0) return static_cast<int32_t>(i);
    return -1;
}

vzString vzString::Mid(int32_t start, int32_t count) const {
    // A negative start moves to 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc". A
    // count running past the end is clipped by substr.
    if (start < 0) start = 0;
    if (count <= 0 || start >= Length()) return vzString();
    return vzString(substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

vzString vzString::Tail(int32_t start) const {
    if (start < 0) start = 0;
    // Checked before substr, which throws for a start beyond the end.
    if (start >= Length()) return vzString();
    return vzString(substr(static_cast<size_t>(start)));
}

// Removes spaces and zero units only; tabs and line breaks stay, unlike in the number parsers. If
// nothing else is left, substr gets the full size as its start, which is valid and gives an empty
// string.
vzString vzString::TrimLeft() const {
    size_t i = 0;
    while (i < size() && ((*this)[i] == u' ' || (*this)[i] == 0)) ++i;
    return vzString(substr(i));
}

vzString vzString::TrimRight() const {
    size_t n = size();
    while (n > 0 && ((*this)[n - 1] == u' ' || (*this)[n - 1] == 0)) --n;
    return vzString(substr(0, n));
}

vzString vzString::Trim() const { return TrimLeft().TrimRight(); }

void vzString::ToUpper() {
    for (char16_t& c : *this)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
}

vzString vzString::Upper() const {
    vzString s(*this);
    s.ToUpper();
    return s;
}

// Parses optional spaces, one sign and decimal digits, and stops at the first other character. No
// digits give 0, and values outside 32 bits are clamped to the nearest limit. The text must be
// non-null and zero-terminated.
int32_t WideToInt(const char16_t* text) {
    const char16_t* p = text;
    while (IsCSpace(*p)) ++p;
    bool negative = false;
    // Steps over either sign but sets the flag only for a minus.
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    int64_t value = 0;
    while (*p >= u'0' && *p <= u'9') {
        // Stops accumulating once past 2147483648, so the 64-bit value cannot overflow however
        // many digits follow; the rest are merely skipped. The limit is one above INT32_MAX so
        // that "-2147483648" is still held exactly.
        if (value <= int64_t{INT32_MAX} + 1) value = value * 10 + (*p - u'0');
        ++p;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Copies the leading ASCII part into a narrow buffer, at most 127 characters, because from_chars
// does not read UTF-16. The decimal point is '.' whatever the locale, and parsing ends at the
// first character that does not fit: "12px" gives 12.
double WideToDouble(const char16_t* text) {
    const char16_t* p = text;
    while (IsCSpace(*p)) ++p;
    // The number's characters are ASCII; anything else ends it.
    char buffer[128];
    size_t n = 0;
    while (n + 1 < sizeof buffer && p[n] > 0 && p[n] < 0x80) {
        buffer[n] = static_cast<char>(p[n]);
        ++n;
    }
    buffer[n] = 0;
    const char* first = buffer;
    bool negative = false;
    // The sign is taken off by hand because from_chars rejects a leading plus.
    if (*first == '+' || *first == '-') negative = *first++ == '-';
    // from_chars does accept a minus, so without this test "+-5" would be read as -5.
    if (*first == '+' || *first == '-') return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(first, buffer + n, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    return negative ? -value : value;
}

int32_t vzString::ToInt(int32_t start) const {
    // A start outside the string gives 0, which the caller cannot tell from a parsed zero. Parsing
    // also ends at a zero unit inside the string.
    if (start < 0 || start >= Length()) return 0;
    return WideToInt(c_str() + start);
}

float vzString::ToFloat(int32_t start) const {
    if (start < 0 || start >= Length()) return 0.0f;
    return static_cast<float>(WideToDouble(c_str() + start));
}

// Works on an uppercase copy, so one prefix test and one letter range cover both cases. Leading
// spaces are not skipped, and the first non-hex character ends the number: "0x1Fg" gives 31.
uint32_t vzString::ToHex() const {
    const vzString up = Upper();
    size_t i = 0;
    if (up.size() >= 2 && up[0] == u'0' && up[1] == u'X') i = 2;
    uint32_t value = 0;
    for (; i < up.size(); ++i) {
        const char16_t c = up[i];
        uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // Unsigned arithmetic wraps, so only the last eight digits count: "123456789" gives
        // 0x23456789.
        value = value * 16 + digit;
    }
    return value;
}

// Differs from Length() only when the string holds a zero unit inside its counted size.
int32_t vzString::ZeroTerminatedLength() const {
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i] == 0) return static_cast<int32_t>(i);
    return Length();
}

// ---------------------------------------------------------------------------------------------
// The formatter: printf conversions on UTF-16 text. "%s" and "%c" take wide text; "%S" and "%C"
// take narrow text (either kind of argument is accepted by both). "%n" is not supported.

namespace vzfmt {
namespace {

// One parsed '%' directive. A width or precision of -1 means it was not given, which differs from
// 0: "%.0f" asks for no decimals, "%f" for the default.
struct Directive {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

// Sink that bounds the result: units past kBufferUnits are dropped, so a huge width cannot make
// the string grow without limit.
class Out {
public:
    explicit Out(vzString& s) : s_(s) {}
    void Put(char16_t c) {
        if (s_.size() < static_cast<size_t>(kBufferUnits))
            s_.push_back(c);
        else
            overflow_ = true;
    }
    void Put(std::u16string_view text) {
        for (char16_t c : text) Put(c);
    }
    void Pad(int count, char16_t c) {
        for (int i = 0; i < count; ++i) Put(c);
    }
    // The string may fill up to 1024 units, but reaching that size already counts as overflow, so
    // 1023 is the longest accepted result.
    bool Overflow() const { return overflow_ || s_.size() >= static_cast<size_t>(kBufferUnits); }

private:
    vzString& s_;
    bool overflow_ = false;
};

// Pads text with spaces only; the zero flag has no effect here. A body longer than the width is
// written whole.
void PutPadded(Out& out, const Directive& dir, std::u16string_view body) {
    const int pad = dir.width > static_cast<int>(body.size()) ? dir.width - static_cast<int>(body.size()) : 0;
    if (!dir.left) out.Pad(pad, u' ');
    out.Put(body);
    if (dir.left) out.Pad(pad, u' ');
}

// Numbers are formatted by the C library in the "C" notation and widened (pure ASCII).
void PutNumber(Out& out, const Directive& dir, const Arg& arg, char length) {
    char format[32];
    char* f = format;
    *f++ = '%';
    if (dir.left) *f++ = '-';
    if (dir.plus) *f++ = '+';
    if (dir.space) *f++ = ' ';
    if (dir.alt) *f++ = '#';
    if (dir.zero) *f++ = '0';
    // Clipping to 4096 keeps the rebuilt format and the output within their buffers. It changes no
    // accepted result, since such a width exceeds the 1024-unit cap anyway.
    if (dir.width >= 0) f += std::snprintf(f, 12, "%d", dir.width > 4096 ? 4096 : dir.width);
    if (dir.precision >= 0) f += std::snprintf(f, 12, ".%d", dir.precision > 4096 ? 4096 : dir.precision);

    char buffer[8192];
    const char c = dir.conversion;
    if (c == 'd' || c == 'i') {
        int64_t v = arg.kind == Arg::Double ? static_cast<int64_t>(arg.d) : arg.i;
        // Without a 64-bit modifier the value is cut to 32 bits. The unsigned branch needs this
        // too: an int of -1 is stored sign-extended, and "%x" must give ffffffff, not sixteen
        // digits.
        if (length != 'L') v = static_cast<int32_t>(v);
        *f++ = 'l', *f++ = 'l', *f++ = c, *f = 0;
        std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(v));
    } else if (c == 'u' || c == 'x' || c == 'X' || c == 'o') {
        uint64_t v = arg.kind == Arg::Double ? static_cast<uint64_t>(arg.d) : arg.u;
        if (length != 'L') v = static_cast<uint32_t>(v);
        *f++ = 'l', *f++ = 'l', *f++ = c, *f = 0;
        std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long long>(v));
    } else if (c == 'p') {
        *f++ = 'p', *f = 0;
        const void* p = arg.kind == Arg::Pointer ? arg.p : reinterpret_cast<const void*>(static_cast<uintptr_t>(arg.u));
        std::snprintf(buffer, sizeof buffer, format, p);
    } else {
        // Integers are converted, so "%f" with 3 prints 3.000000. Reading the union as a double
        // without checking kind would reinterpret the bits.
        double v = arg.kind == Arg::Double ? arg.d
                   : arg.kind == Arg::Int  ? static_cast<double>(arg.i)
                   : arg.kind == Arg::UInt ? static_cast<double>(arg.u)
                                           : 0.0;
        *f++ = c, *f = 0;
        std::snprintf(buffer, sizeof buffer, format, v);
    }
    for (const char* p = buffer; *p; ++p) out.Put(static_cast<char16_t>(static_cast<uint8_t>(*p)));
}

// Narrow text is widened into scratch and the returned view points there, so scratch must outlive
// the view. Wide text is viewed in place up to its first zero. An argument that is not text gives
// an empty view.
std::u16string_view TextOf(const Arg& arg, vzString& scratch) {
    if (arg.kind == Arg::Wide) return arg.w ? std::u16string_view(arg.w) : std::u16string_view(u"(null)");
    if (arg.kind == Arg::Narrow) {
        scratch = arg.n ? WideFromNarrow(arg.n) : vzString(u"(null)");
        return scratch;
    }
    return {};
}

}  // namespace

// Arguments carry pointers to the caller's text, not copies. As result is cleared before they are
// read, neither they nor the format may point into it.
bool Format(vzString& result, std::u16string_view format, const Arg* args, int count) {
    result.clear();
    vzString s;
    s.reserve(256);
    Out out(s);
    int next = 0;
    // Hands out the arguments in order. When none are left it leaves the target unchanged, so
    // callers must supply their own default.
    auto take = [&](Arg* arg) {
        if (next < count) {
            *arg = args[next++];
            return true;
        }
        return false;
    };

    for (size_t i = 0; i < format.size(); ++i) {
        const char16_t ch = format[i];
        if (ch != u'%') {
            out.Put(ch);
            continue;
        }
        if (++i >= format.size()) break;
        if (format[i] == u'%') {
            out.Put(u'%');
            continue;
        }
        Directive dir;
        for (;; ++i) {
            if (i >= format.size()) return false;
            const char16_t f = format[i];
            if (f == u'-')
                dir.left = true;
            else if (f == u'+')
                dir.plus = true;
            else if (f == u' ')
                dir.space = true;
            else if (f == u'#')
                dir.alt = true;
            else if (f == u'0')
                dir.zero = true;
            else
                break;
        }
        // Shared by the '*' width, the '*' precision and the value itself, each taking the next
        // argument in turn.
        Arg arg{};
        if (i < format.size() && format[i] == u'*') {
            ++i;
            dir.width = take(&arg) ? static_cast<int>(arg.i) : 0;
            // As in C, a negative '*' width means left-aligned with the positive width.
            if (dir.width < 0) {
                dir.left = true;
                dir.width = -dir.width;
            }
        } else {
            while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
                // The first digit replaces the -1 marker: "12" goes from -1 to 1 to 12. The cap
                // below keeps the next multiplication within int.
                dir.width = (dir.width < 0 ? 0 : dir.width) * 10 + (format[i++] - u'0');
                if (dir.width > 100000) dir.width = 100000;
            }
        }
        if (i < format.size() && format[i] == u'.') {
            ++i;
            // A dot with no digits means precision 0, while a negative '*' precision counts as not
            // given.
            dir.precision = 0;
            if (i < format.size() && format[i] == u'*') {
                ++i;
                dir.precision = take(&arg) ? static_cast<int>(arg.i) : 0;
                if (dir.precision < 0) dir.precision = -1;
            } else {
                while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
                    dir.precision = dir.precision * 10 + (format[i++] - u'0');
                    if (dir.precision > 100000) dir.precision = 100000;
                }
            }
        }
        // Length modifiers: h, hh, l, ll, L, I32, I64, z, j, t.
        char length = 0;
        // Only the 64-bit modifiers leave a trace, as 'L' in length. A single l, h, I32 and even a
        // literal L are skipped and keep 32 bits, so "%ld" prints 32 bits and "%lld" 64.
        while (i < format.size()) {
            const char16_t f = format[i];
            if (f == u'h' || f == u'l' || f == u'z' || f == u'j' || f == u't' || f == u'L' || f == u'q') {
                if (f == u'l' && i + 1 < format.size() && format[i + 1] == u'l')
                    length = 'L', ++i;
                else if (f == u'z' || f == u'j' || f == u't' || f == u'q')
                    length = 'L';
                ++i;
            } else if (f == u'I' && i + 2 < format.size() && format[i + 1] == u'6' && format[i + 2] == u'4') {
                length = 'L';
                i += 3;
            } else if (f == u'I' && i + 2 < format.size() && format[i + 1] == u'3' && format[i + 2] == u'2') {
                i += 3;
            } else {
                break;
            }
        }
        if (i >= format.size()) break;
        const char16_t conv = format[i];
        if (conv > 0x7F) continue;
        dir.conversion = static_cast<char>(conv);
        switch (dir.conversion) {
        case 's':
        case 'S': {
            vzString scratch;
            std::u16string_view text;
            if (take(&arg)) text = TextOf(arg, scratch);
            // Precision limits the UTF-16 units written, but the text has already been measured to
            // its end, so it must be zero-terminated even when a precision is given.
            if (dir.precision >= 0 && static_cast<size_t>(dir.precision) < text.size())
                text = text.substr(0, static_cast<size_t>(dir.precision));
            PutPadded(out, dir, text);
            break;
        }
        case 'c':
        case 'C': {
            char16_t c = 0;
            if (take(&arg)) {
                if (arg.kind == Arg::Int || arg.kind == Arg::UInt) c = static_cast<char16_t>(arg.u);
            }
            // The view has an explicit length of 1, so a zero character is written as a unit and
            // not taken as an empty text.
            PutPadded(out, dir, std::u16string_view(&c, 1));
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
        case 'p':
            // The reset matters after a '*': with "%*d" and the single argument 5, arg still holds
            // the width, and the result must be a padded 0, not 5.
            if (!take(&arg)) arg = Arg{};
            if (arg.kind == Arg::Wide || arg.kind == Arg::Narrow) {
                // A text where a number belongs: its address, as the C library would see it.
                const void* p = arg.kind == Arg::Wide ? static_cast<const void*>(arg.w) : arg.n;
                arg.kind = Arg::Pointer;
                arg.p = p;
                if (dir.conversion != 'p') {
                    arg.kind = Arg::UInt;
                    arg.u = reinterpret_cast<uintptr_t>(p);
                }
            }
            PutNumber(out, dir, arg, length);
            break;
        // No argument is taken either, so the next directive receives the one meant for this.
        default:
            // Unknown conversion (including %n): nothing is written.
            break;
        }
        if (out.Overflow()) return false;
    }
    // Plain characters and "%%" skip the check inside the loop, so overflow caused by trailing
    // text is caught here.
    if (out.Overflow()) return false;
    result = std::move(s);
    return true;
}

}  // namespace vzfmt
