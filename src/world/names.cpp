#include "world/names.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ts {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1251, bytes 0x80..0xBF; 0xC0..0xFF are А..я (U+0410..U+044F) and
// 0x00..0x7F ASCII. 0 marks the unassigned 0x98.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80 Ђ Ѓ ‚ ѓ „ … † ‡
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88 € ‰ Љ ‹ Њ Ќ Ћ Џ
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90 ђ ‘ ’ “ ” • – —
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98 -- ™ љ › њ ќ ћ џ
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0 nbsp Ў ў Ј ¤ Ґ ¦ §
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8 Ё © Є « ¬ shy ® Ї
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0 ° ± І і ґ µ ¶ ·
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8 ё № є » ј Ѕ ѕ ї
};

char32_t Cp1251Char(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);
    const char16_t c = kHigh[b - 0x80];
    return c == 0 ? kReplacement : c;
}

// The byte of `c` in Windows-1251, or nothing.
std::optional<unsigned char> Cp1251Byte(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    if (c >= 0x0410 && c <= 0x044F) return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] != 0 && kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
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

// Decodes the UTF-8 sequence at s[i], advancing i; nothing when it is not a
// valid one (RFC 3629).
std::optional<char32_t> NextUtf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t n = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 1, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 2, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 3, c = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;  // a continuation byte, C0, C1 or F5..FF
    }
    if (s.size() - i <= n) return std::nullopt;  // cut short
    for (size_t k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    i += n + 1;
    return c;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();)
        if (!NextUtf8(bytes, i)) return false;
    return true;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) AppendUtf8(out, Cp1251Char(static_cast<unsigned char>(b)));
    return out;
}

std::optional<std::string> Utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = NextUtf8(text, i);
        if (!c) return std::nullopt;
        const std::optional<unsigned char> b = Cp1251Byte(*c);
        if (!b) return std::nullopt;
        out.push_back(static_cast<char>(*b));
    }
    return out;
}

std::string NameText(std::string_view name) {
    return IsUtf8(name) ? std::string(name) : Cp1251ToUtf8(name);
}

namespace {

bool Unshowable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || c == 0x2028 ||
           c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF;
}

void AppendEscapes(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += "\\x";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
}

// The characters of a name as a message shows them, walked over by their
// bytes: a name is valid UTF-8 or Windows-1251 as a whole (the rule above).
class ShownChars {
public:
    explicit ShownChars(std::string_view bytes) : bytes_(bytes), utf8_(IsUtf8(bytes)) {}

    size_t size() const { return bytes_.size(); }

    // The end of the character that begins at `at`.
    size_t After(size_t at) const {
        if (!utf8_) return at + 1;
        (void)NextUtf8(bytes_, at);
        return at;
    }
    // The beginning of the character that ends at `end` (> 0).
    size_t Before(size_t end) const {
        --end;
        while (utf8_ && end > 0 && (static_cast<unsigned char>(bytes_[end]) & 0xC0) == 0x80) --end;
        return end;
    }
    // How many characters the one at `at` shows as: 1, or 4 for each byte of
    // its escapes.
    size_t Width(size_t at) const {
        const size_t end = After(at);
        return Unshowable(Char(at)) ? 4 * (end - at) : 1;
    }
    // The characters from `at` on that fit in `room`: where they end.
    size_t FittingFrom(size_t at, size_t limit, size_t room) const {
        for (size_t used = 0; at < limit;) {
            const size_t w = Width(at);
            if (used + w > room) break;
            used += w;
            at = After(at);
        }
        return at;
    }
    // The characters before `end` that fit in `room`: where they begin.
    size_t FittingBefore(size_t end, size_t limit, size_t room) const {
        for (size_t used = 0; end > limit;) {
            const size_t at = Before(end);
            const size_t w = Width(at);
            if (used + w > room) break;
            used += w;
            end = at;
        }
        return end;
    }
    // The bytes [from, to) as shown.
    void Append(std::string& out, size_t from, size_t to) const {
        for (size_t at = from; at < to;) {
            const size_t end = After(at);
            const char32_t c = Char(at);
            if (Unshowable(c)) {
                AppendEscapes(out, bytes_.substr(at, end - at));
            } else {
                AppendUtf8(out, c);
            }
            at = end;
        }
    }

private:
    char32_t Char(size_t at) const {
        if (utf8_) return *NextUtf8(bytes_, at);
        const auto b = static_cast<unsigned char>(bytes_[at]);
        return b == 0x98 ? 0x98 : Cp1251Char(b);  // 0x98: unassigned, escaped
    }

    std::string_view bytes_;
    bool utf8_;
};

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // …

std::string Shown(std::string_view bytes, size_t maxChars) {
    const ShownChars chars(bytes);
    const size_t kept = chars.FittingFrom(0, chars.size(), maxChars);
    std::string out;
    chars.Append(out, 0, kept);
    if (kept < chars.size()) out += kEllipsis;
    return out;
}

}  // namespace

std::string ShownName(std::string_view bytes, size_t maxChars) {
    const ShownChars chars(bytes);
    std::string out;
    if (chars.FittingFrom(0, chars.size(), maxChars) == chars.size()) {
        chars.Append(out, 0, chars.size());
        return out;
    }
    // The last component begins at the last slash with a name after it
    // ("a/b/" ends in "/b/"); the slash goes with it. A slash is one byte in
    // both encodings and never part of another character.
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == '/') --end;
    const size_t slash = end == 0 ? std::string_view::npos : bytes.rfind('/', end - 1);
    if (slash != std::string_view::npos && slash > 0 &&
        chars.FittingBefore(chars.size(), slash, maxChars) == slash) {
        size_t tailWidth = 0;
        for (size_t at = slash; at < chars.size(); at = chars.After(at)) tailWidth += chars.Width(at);
        chars.Append(out, 0, chars.FittingFrom(0, slash, maxChars - tailWidth));
        out += kEllipsis;
        chars.Append(out, slash, chars.size());
        return out;
    }
    // The last component alone is longer than the bound: its end.
    out += kEllipsis;
    chars.Append(out, chars.FittingBefore(chars.size(), 0, maxChars), chars.size());
    return out;
}

std::string ShownText(std::string_view bytes, size_t maxChars) { return Shown(bytes, maxChars); }

std::string ShownMessage(std::string_view bytes) { return Shown(bytes, SIZE_MAX); }

std::string Quoted(std::string_view bytes) { return "\"" + ShownText(bytes) + "\""; }

NameSearch::NameSearch(std::string_view typed) : utf8_(typed) {
    std::optional<std::string> bytes = Utf8ToCp1251(typed);
    if (bytes && !IsUtf8(*bytes)) cp1251_ = std::move(bytes);
}

}  // namespace ts
