#pragma once
// Names as text. A file or object name is bytes, and the program keeps, opens,
// saves and compares it as those bytes (file_bytes.h). Where a name has to be
// shown or typed, one rule turns it into text:
//
//   a name whose bytes are valid UTF-8 is that UTF-8 text;
//   any other name is text in Windows-1251, the Cyrillic code page of the
//   files made on Windows desktops. Such names are hardly ever valid UTF-8:
//   a Cyrillic letter there is one byte from 0xC0 up, which UTF-8 allows only
//   as the lead of a sequence of continuation bytes (0x80..0xBF), and those
//   are mostly punctuation and rare letters in Windows-1251.
//
// Valid UTF-8 is RFC 3629's: no overlong forms, no surrogates (U+D800..DFFF),
// nothing above U+10FFFF, no stray or missing continuation bytes. The byte
// 0x98, which Windows-1251 leaves unassigned, shows as U+FFFD.
//
// Searching by typed text goes the other way: the text stands for every byte
// string that the rule shows as that text, which is at most two (see
// NameSearch). Names are then compared byte for byte, exactly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ts {

// True when `bytes` is valid UTF-8 (the empty name is).
bool IsUtf8(std::string_view bytes);

// The text of a name by the rule above, in UTF-8.
std::string NameText(std::string_view name);

// How many characters of a name or of a piece of a file a message quotes.
inline constexpr size_t kShownChars = 60;

// The text of `bytes` as a message shows it: by the rule above, with every
// character that cannot be shown written as the escapes of its bytes ("\x00"):
// control characters (C0, DEL, C1), the invisible characters that reorder or
// break a line of text (U+200E, U+200F, U+2028, U+2029, U+202A..U+202E,
// U+2066..U+2069, U+FEFF) and the byte 0x98, which Windows-1251 leaves
// unassigned. At most `maxChars` characters are kept, then "…"; an escape is
// never cut. A backslash stays as it is: file names from Windows hold them.
std::string ShownText(std::string_view bytes, size_t maxChars = kShownChars);

// The text of a file's name or path as a message shows it: ShownText's
// characters, cut from the middle so that the name keeps its end. When the
// whole does not fit, "…" stands for what is left out before the last
// component ("/home/…/.terrain-sandbox-bundled"), which is kept whole with its
// slash; when that component alone is longer than `maxChars`, "…" and its last
// `maxChars` characters. At most `maxChars` characters are kept.
std::string ShownName(std::string_view bytes, size_t maxChars = kShownChars);

// The text of a whole message (no limit) by the same rule.
std::string ShownMessage(std::string_view bytes);

// ShownText(bytes) in double quotes.
std::string Quoted(std::string_view bytes);

// Windows-1251 bytes as UTF-8 text (0x98 as U+FFFD).
std::string Cp1251ToUtf8(std::string_view bytes);

// UTF-8 text as Windows-1251 bytes; nothing when the text is not valid UTF-8
// or holds a character that the code page lacks (U+FFFD among them).
std::optional<std::string> Utf8ToCp1251(std::string_view text);

// The names that typed text (UTF-8) finds: those that the rule shows as
// exactly that text. They are the UTF-8 bytes of the text and, when every
// character has a Windows-1251 byte and those bytes are not valid UTF-8
// themselves, the Windows-1251 bytes (bytes that are valid UTF-8 show as
// their UTF-8 text, another text). So an ASCII text finds one name, "крыша"
// finds its UTF-8 and its Windows-1251 spelling, and "Рђ" (whose 1251 bytes
// D0 90 are the UTF-8 of "А") finds only its UTF-8 spelling.
// A `typed` that is not valid UTF-8 (no edit box gives one) is compared as the
// bytes it is.
class NameSearch {
public:
    explicit NameSearch(std::string_view typed);
    // Byte-for-byte equality with one of the spellings.
    bool Finds(std::string_view name) const {
        return name == utf8_ || (cp1251_ && name == *cp1251_);
    }

private:
    std::string utf8_;
    std::optional<std::string> cp1251_;
};

}  // namespace ts
