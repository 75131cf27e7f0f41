/*
 * Expands printf-like format strings into UTF-16 text. Format scans the string once, copies
 * literal text and parses each directive into alignment, width, precision and type. It hands the
 * next unused argument to Convert, which applies the precision, and AppendPadded then applies the
 * width. The argument's own kind decides how its value is read, so a mismatched directive still
 * prints something. DateTimeToStr and IntToStr are thin layers over Format.
 */
#include "foundation/Format.h"

#include <charconv>

namespace kestrin {

namespace {

// Widens char by char without a code page, so it suits only ASCII such as the digits passed here.
void AppendAscii(UnicodeString& out, std::string_view text) {
    out.append(text.begin(), text.end());
}

std::string Digits(uint64_t value, int base, bool upper) {
    // 64 bits need at most 20 decimal or 16 hexadecimal digits, so the conversion cannot run out
    // of room.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, base);
    std::string s(buf, end);
    if (upper)
        for (char& c : s)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Applies width (spaces, right-aligned unless leftAlign) to one converted directive.
void AppendPadded(UnicodeString& out, std::u16string_view text, int width, bool leftAlign) {
    const int pad = width > static_cast<int>(text.size()) ? width - static_cast<int>(text.size()) : 0;
    if (!leftAlign)
        out.append(static_cast<size_t>(pad), u' ');
    out.append(text);
    if (leftAlign)
        out.append(static_cast<size_t>(pad), u' ');
}

// Precision counts digits only, since the sign is added after the zeros: -5 with precision 4 gives
// "-0005". A precision of -1 adds nothing.
UnicodeString NumberText(bool negative, std::string digits, int precision) {
    if (precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    UnicodeString text;
    if (negative)
        text += u'-';
    AppendAscii(text, digits);
    return text;
}

UnicodeString Convert(char16_t type, const FormatArg& arg, int precision) {
    switch (type) {
    case u'd': {
        if (arg.kind() == FormatArg::Kind::Signed) {
            const int64_t v = arg.AsSigned();
            // Negating in unsigned arithmetic keeps the lowest int64_t valid, whose positive value
            // has no signed form.
            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            return NumberText(v < 0, Digits(magnitude, 10, false), precision);
        }
        return NumberText(false, Digits(arg.AsUnsigned(), 10, false), precision);
    }
    case u'u':
        return NumberText(false, Digits(arg.AsUnsigned(), 10, false), precision);
    case u'x':
    case u'X': {
        uint64_t v = arg.AsUnsigned();
        // A negative 32-bit number shows its 32-bit pattern, as on the system the formats come from.
        if (arg.kind() == FormatArg::Kind::Signed && arg.AsSigned() < 0 && arg.AsSigned() >= INT32_MIN)
            v &= 0xFFFFFFFFu;
        return NumberText(false, Digits(v, 16, true), precision);
    }
    case u'p':
        // Two digits per pointer byte, zero-padded; a precision in the directive is ignored here.
        return NumberText(false, Digits(arg.AsUnsigned(), 16, true), static_cast<int>(sizeof(void*) * 2));
    case u's':
    default: {
        UnicodeString text;
        switch (arg.kind()) {
        case FormatArg::Kind::Wide:
            text.assign(arg.wide());
            break;
        case FormatArg::Kind::Narrow:
            text = platform::AnsiToUnicode(arg.narrow());
            break;
        case FormatArg::Kind::Signed:
        case FormatArg::Kind::Unsigned:
            // The precision is dropped because for "%s" it means a maximum length, while for a
            // number it would mean a minimum digit count.
            return Convert(u'd', arg, -1);
        case FormatArg::Kind::Pointer:
            return Convert(u'p', arg, -1);
        }
        if (precision >= 0 && static_cast<size_t>(precision) < text.size())
            text.resize(static_cast<size_t>(precision));
        return text;
    }
    }
}

} // namespace

UnicodeString Format(std::u16string_view format, std::initializer_list<FormatArg> args) {
    UnicodeString out;
    out.reserve(format.size() + 16 * args.size());
    auto next = args.begin();
    size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i];
        // A "%" that ends the string is ordinary text.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            ++i;
            continue;
        }
        const size_t start = i++;
        if (format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        bool leftAlign = false;
        if (format[i] == u'-') {
            leftAlign = true;
            ++i;
        }
        int width = 0;
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9')
            width = width * 10 + (format[i++] - u'0');
        // -1 means no precision was given. A bare "." means 0, so "%.s" prints an empty string for
        // text.
        int precision = -1;
        if (i < format.size() && format[i] == u'.') {
            precision = 0;
            ++i;
            while (i < format.size() && format[i] >= u'0' && format[i] <= u'9')
                precision = precision * 10 + (format[i++] - u'0');
        }
        if (i >= format.size()) {
            // The string ended inside a directive, so its text is copied as written, from the "%"
            // on.
            out.append(format.substr(start));
            break;
        }
        const char16_t type = format[i++];
        if (type != u'd' && type != u'u' && type != u'x' && type != u'X' && type != u'p' && type != u's') {
            // An unknown type letter is copied with its whole directive and uses up no argument,
            // so later directives keep theirs.
            out.append(format.substr(start, i - start));
            continue;
        }
        // With the arguments used up, a directive prints nothing, not even its width, and the
        // literal text after it still appears.
        if (next == args.end())
            continue;
        AppendPadded(out, Convert(type, *next++, precision), width, leftAlign);
    }
    return out;
}

UnicodeString DateTimeToStr(int Year, int Month, int Day, int Hour, int Minute, int Second) {
    // The zeros come from the precision, as the "0" before the "." is read as a width of 0: month
    // 3 becomes "03".
    return Format(u"%0.4d-%0.2d-%0.2d %0.2d:%0.2d:%0.2d", {Year, Month, Day, Hour, Minute, Second});
}

UnicodeString IntToStr(int64_t value) {
    return Format(u"%d", {static_cast<long long>(value)});
}

} // namespace kestrin
