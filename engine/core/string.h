// vzString: the text type of the engine. UTF-16 code units, compared by value.
// Narrow text converts through Windows-1252 (the ANSI code page the game's files use).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class vzString : public std::u16string {
public:
    using std::u16string::basic_string;
    vzString() = default;
    vzString(const std::u16string& s) : std::u16string(s) {}
    vzString(std::u16string&& s) : std::u16string(std::move(s)) {}

    // Narrow text up to its terminating zero, converted from the ANSI code page.
    static vzString FromNarrow(const char* narrow);
    void InitFromNarrow(const char* narrow);

    bool Equals(const vzString& other) const { return *this == other; }
    bool NotEquals(const vzString& other) const { return *this != other; }
    bool StartsWith(const std::u16string_view other) const;
    bool EndsWith(const std::u16string_view other) const;

    // Index of the n-th occurrence (n from 1) from the start; length() when there is none.
    int32_t FindChar(char16_t c, int32_t n = 1) const;
    // Index of the n-th occurrence counted from the end; -1 when there is none.
    int32_t FindLastChar(char16_t c, int32_t n = 1) const;
    // Overlapping occurrences count. length() when none or when this string is empty.
    int32_t Find(std::u16string_view sub, int32_t n = 1) const;
    int32_t FindLast(std::u16string_view sub, int32_t n = 1) const;

    vzString Mid(int32_t start, int32_t count) const;
    vzString Tail(int32_t start) const;
    vzString TrimLeft() const;
    vzString TrimRight() const;
    vzString Trim() const;
    // In place; a-z only (C locale).
    void ToUpper();
    vzString Upper() const;

    int32_t ToInt(int32_t start = 0) const;
    float ToFloat(int32_t start = 0) const;
    uint32_t ToHex() const;

    // Characters before the first zero character of the storage.
    int32_t ZeroTerminatedLength() const;

    int32_t Length() const { return static_cast<int32_t>(size()); }
};

// Conversions through the ANSI code page (Windows-1252).
vzString WideFromNarrow(const char* narrow, int32_t length = -1);
std::string NarrowFromWide(std::u16string_view wide);
std::string NarrowFromWideRange(const char16_t* begin, const char16_t* end);
char16_t WideFromAnsiByte(uint8_t byte);
// '?' where the code page has no such character.
uint8_t AnsiByteFromWide(char16_t c);

// UTF-8, the spelling of names on the file system. A surrogate without its partner becomes
// U+FFFD. Ill-formed UTF-8 gives one U+FFFD for each maximal ill-formed part (the Unicode
// standard's recommended practice: a bad lead byte, or a sequence cut short, takes one), and
// nothing past the view's end is ever read.
std::string Utf8FromWide(std::u16string_view wide);
vzString WideFromUtf8(std::string_view utf8);

// C conversions on UTF-16 text.
int32_t WideToInt(const char16_t* text);
double WideToDouble(const char16_t* text);

// ---------------------------------------------------------------------------------------------
// printf-style formatting into a 1024-unit buffer: a result longer than 1023 units is empty.
// "%s" takes wide text (vzString, const char16_t*); narrow text is widened as well.

namespace vzfmt {

struct Arg {
    enum Kind : uint8_t { Int, UInt, Double, Wide, Narrow, Pointer } kind;
    union {
        int64_t i;
        uint64_t u;
        double d;
        const char16_t* w;
        const char* n;
        const void* p;
    };
};

template <class T>
Arg MakeArg(const T& v) {
    Arg a{};
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, vzString> || std::is_same_v<D, std::u16string>) {
        a.kind = Arg::Wide;
        a.w = v.c_str();
    } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
        a.kind = Arg::Wide;
        a.w = v;
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        a.kind = Arg::Narrow;
        a.n = v;
    } else if constexpr (std::is_same_v<D, std::string>) {
        a.kind = Arg::Narrow;
        a.n = v.c_str();
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = Arg::Double;
        a.d = static_cast<double>(v);
    } else if constexpr (std::is_same_v<D, bool>) {
        a.kind = Arg::Int;
        a.i = v ? 1 : 0;
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        if constexpr (std::is_signed_v<D> || std::is_enum_v<D>) {
            a.kind = Arg::Int;
            a.i = static_cast<int64_t>(v);
        } else {
            a.kind = Arg::UInt;
            a.u = static_cast<uint64_t>(v);
        }
    } else if constexpr (std::is_pointer_v<D>) {
        a.kind = Arg::Pointer;
        a.p = static_cast<const void*>(v);
    } else {
        static_assert(sizeof(T) == 0, "unsupported format argument");
    }
    return a;
}

constexpr int kBufferUnits = 1024;

// Formats into out; false (and out empty) when the result needs 1024 units or more.
bool Format(vzString& out, std::u16string_view format, const Arg* args, int count);

}  // namespace vzfmt

template <class... A>
void FormatStringWide(vzString& out, std::u16string_view format, const A&... args) {
    const vzfmt::Arg list[sizeof...(A) + 1] = {vzfmt::MakeArg(args)..., vzfmt::Arg{}};
    vzfmt::Format(out, format, list, static_cast<int>(sizeof...(A)));
}

template <class... A>
void FormatString(vzString& out, const char* format, const A&... args) {
    FormatStringWide(out, WideFromNarrow(format), args...);
}

// Convenience forms returning the result.
template <class... A>
vzString Format(const char* format, const A&... args) {
    vzString s;
    FormatString(s, format, args...);
    return s;
}

// Literal helper: u"text" as a vzString.
inline vzString operator""_vz(const char16_t* s, size_t n) { return vzString(s, n); }

template <>
struct std::hash<vzString> {
    size_t operator()(const vzString& s) const noexcept { return std::hash<std::u16string>()(s); }
};
