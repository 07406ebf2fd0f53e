#include "content/text_reader.h"

#include <charconv>

#include "world/errors.h"
#include "world/file_bytes.h"

namespace ts::content {

TextReader::TextReader(const std::string& file, const FileKind& kind)
    : file_(file), data_(ReadFileBytes(file, kind)) {
    if (data_.size() >= 2 && ((data_[0] == '\xFF' && data_[1] == '\xFE') ||
                              (data_[0] == '\xFE' && data_[1] == '\xFF')))
        throw FileError(file_, "is UTF-16 text (it starts with a UTF-16 byte order mark); "
                               "save it as UTF-8 or Windows-1251 text");
    // A UTF-8 byte order mark (EF BB BF: Windows Notepad writes one before
    // "UTF-8" text) is no part of the text: the file reads as it would without
    // it. Its bytes stay in the data, so that a byte number in a message is
    // the file's.
    if (data_.size() >= 3 && data_[0] == '\xEF' && data_[1] == '\xBB' && data_[2] == '\xBF') pos_ = 3;
    // Lines ended by CR alone: a file with no LF at all is read with CR as
    // its line end. (A file with any LF keeps LF as its line end, CR LF too.)
    if (data_.find('\n') == std::string::npos)
        for (char& ch : data_)
            if (ch == '\r') ch = '\n';
}

void TextReader::RefuseZeroByteInLine1() const {
    const size_t lf = data_.find('\n');
    const size_t zero = std::string_view(data_).substr(0, lf).find('\0');
    if (zero != std::string::npos)
        throw FileError(file_, "line 1 holds a zero byte (at byte " + std::to_string(zero + 1) +
                                   "), which no text file holds; save it as UTF-8 or "
                                   "Windows-1251 text");
}

bool TextReader::ReadLine(std::string& line) {
    if (AtEnd()) return false;
    const size_t lf = data_.find('\n', pos_);
    const size_t end = lf == std::string::npos ? data_.size() : lf;
    size_t stop = end;
    if (stop > pos_ && data_[stop - 1] == '\r') --stop;
    line.assign(data_, pos_, stop - pos_);
    if (lf == std::string::npos) {
        pos_ = data_.size();
    } else {
        pos_ = lf + 1;
        ++line_;
    }
    return true;
}

void TextReader::SkipRestOfLine() {
    const size_t lf = data_.find('\n', pos_);
    if (lf == std::string::npos) {
        pos_ = data_.size();
    } else {
        pos_ = lf + 1;
        ++line_;
    }
}

bool TextReader::SkipBlanks() {
    while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) <= 32) {
        if (data_[pos_] == '\n') ++line_;
        ++pos_;
    }
    return !AtEnd();
}

std::string_view TextReader::Token() {
    const size_t start = pos_;
    while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) > 32) ++pos_;
    return std::string_view(data_).substr(start, pos_ - start);
}

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Length of the run of digits of `s` starting at `i`.
size_t Digits(std::string_view s, size_t i) {
    size_t n = 0;
    while (i + n < s.size() && IsDigit(s[i + n])) ++n;
    return n;
}

}  // namespace

bool ParseReal(std::string_view text, Extended& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t body = i;
    const size_t whole = Digits(text, i);
    i += whole;
    size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = Digits(text, i);
        i += fraction;
    }
    if (whole + fraction == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t exponent = Digits(text, i);
        if (exponent == 0) return false;
        i += exponent;
    }
    if (i != text.size()) return false;
    // from_chars takes no leading "+" and is independent of the locale.
    const char* first = text.data() + body;
    const char* last = text.data() + text.size();
    long double parsed = 0;
    const auto [ptr, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (ec != std::errc() || ptr != last) return false;
    value = negative ? -parsed : parsed;
    return true;
}

bool ParseInt(std::string_view text, int32_t& value) {
    size_t i = 0;
    if (!text.empty() && text[0] == '+') i = 1;
    if (i == text.size()) return false;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (i == 1 && *first == '-') return false;  // "+-5"
    int32_t parsed = 0;
    const auto [ptr, ec] = std::from_chars(first, last, parsed, 10);
    if (ec != std::errc() || ptr != last) return false;
    value = parsed;
    return true;
}

}  // namespace ts::content
