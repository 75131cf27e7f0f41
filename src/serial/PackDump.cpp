/*
 * Turns the bytes of a pack into indented text lines in one pass over its little-endian 32-bit
 * markers, with a counter of open objects in place of recursion. DumpPack gives its result to a
 * PackWalker, whose Run loop takes a marker and what belongs to it, then emits a line or records a
 * failure and stops. Lines emitted before a failure stay in the result. Field values go to
 * AppendValue, which tries UTF-16, then UTF-8, and falls back to hex.
 */
#include "serial/PackDump.h"

#include <algorithm>
#include <cstdio>

namespace kestrin {

namespace {

// Markers are compared as signed numbers; -3 stands in the file as the bytes fd ff ff ff.
constexpr int32_t kObjectStart = -3;
constexpr int32_t kFieldRecord = -2;
constexpr int32_t kObjectEnd = -1;

// A value is shown whole up to this many characters; a longer one keeps kKeptWhenCut and gets "...".
constexpr std::size_t kMaxShown = 80;
// 77 characters and the three dots make 80, the width of the longest value shown whole.
constexpr std::size_t kKeptWhenCut = 77;

// Level 32 means 64 spaces, the widest indent a line gets.
constexpr uint64_t kMaxIndentLevel = 32;

// End is a clean end of the value, Bad means the bytes are no text in the reader's encoding. The
// code point is meaningful only after Ok.
enum class Step { Ok, End, Bad };

// The units between the start of a value and its terminating zero unit, one code point at a time.
class Utf16Reader {
public:
    // The division would drop an odd last byte; AppendValue passes even lengths only.
    explicit Utf16Reader(std::string_view bytes) : bytes_(bytes), units_(bytes.size() / 2) {}

    Step Next(char32_t& cp) {
        if (i_ == units_)
            return Step::End;
        const char32_t unit = Unit(i_++);
        // A low surrogate is valid only behind a high one, and the pair branch below consumes it
        // there.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return Step::Bad;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i_ == units_)
                return Step::Bad;
            const char32_t low = Unit(i_);
            if (low < 0xDC00 || low > 0xDFFF)
                return Step::Bad;
            ++i_;
            // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            return Step::Ok;
        }
        cp = unit;
        return Step::Ok;
    }

private:
    char32_t Unit(std::size_t i) const {
        // The casts matter where char is signed: a byte of 0x80 or more would be sign-extended and
        // set all the higher bits of the unit.
        return static_cast<unsigned char>(bytes_[2 * i]) | (static_cast<unsigned char>(bytes_[2 * i + 1]) << 8);
    }

    std::string_view bytes_;
    std::size_t units_;
    std::size_t i_ = 0;
};

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are not text, so a binary value that
// happens to end in a zero byte is shown as hex rather than as a string with replacement characters.
class Utf8Reader {
public:
    explicit Utf8Reader(std::string_view bytes) : bytes_(bytes) {}

    Step Next(char32_t& cp) {
        if (i_ == bytes_.size())
            return Step::End;
        const auto lead = static_cast<unsigned char>(bytes_[i_]);
        if (lead < 0x80) {
            cp = lead;
            ++i_;
            return Step::Ok;
        }
        std::size_t len = 0;
        // The smallest code point that needs a sequence of this length. C0 80 decodes to 0, which
        // is below 0x80, and is refused as overlong.
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            len = 2;
            cp = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3;
            cp = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4;
            cp = lead & 0x07;
            least = 0x10000;
        } else {
            return Step::Bad;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // value never indexes past it.
        if (bytes_.size() - i_ < len)
            return Step::Bad;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes_[i_ + k]);
            if ((b & 0xC0) != 0x80)
                return Step::Bad;
            cp = (cp << 6) | (b & 0x3F);
        }
        // ED A0 80 passes the length and continuation checks but decodes to 0xD800, a surrogate,
        // and is refused here.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return Step::Bad;
        i_ += len;
        return Step::Ok;
    }

private:
    std::string_view bytes_;
    std::size_t i_ = 0;
};

// DEL and the C1 range count as well: printed raw they could drive the terminal the dump is read on.
// The zero code point falls in here too, which keeps values with an inner zero out of the string forms.
bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Writes cp as UTF-8, with a backslash before a quote or a backslash. It checks nothing itself and
// relies on the readers for a valid code point. U+20AC takes the three-byte branch and becomes E2
// 82 AC.
void AppendEscaped(std::string& out, char32_t cp) {
    if (cp == U'"' || cp == U'\\') {
        out += '\\';
        out += static_cast<char>(cp);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Appends the quoted text when every code point is printable text; otherwise leaves line as it was.
// The whole value is checked, but only the shown part is ever copied.
template <class Reader> bool AppendQuoted(std::string& line, Reader reader, std::string_view open) {
    // Collected apart from line, because a bad code point may come last and line must then be
    // unchanged for the next form AppendValue tries.
    std::string text;
    std::size_t count = 0;
    std::size_t cutAt = 0;
    char32_t cp = 0;
    for (;;) {
        const Step step = reader.Next(cp);
        if (step == Step::End)
            break;
        if (step == Step::Bad || IsControl(cp))
            return false;
        ++count;
        if (count <= kMaxShown)
            AppendEscaped(text, cp);
        // The cut is kept as a byte position, since escapes and multi-byte characters make bytes
        // and code points differ. It is used only if an 81st code point turns up; a value of
        // exactly 80 is shown whole.
        if (count == kKeptWhenCut)
            cutAt = text.size();
    }
    line += open;
    if (count > kMaxShown) {
        line.append(text, 0, cutAt);
        line += "\"...";
    } else {
        line += text;
        line += '"';
    }
    return true;
}

void AppendHex(std::string& line, std::string_view value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits a byte: 40 bytes make 80 digits and stay whole, 41 bytes are cut.
    const bool cut = static_cast<uint64_t>(value.size()) * 2 > kMaxShown;
    // 77 digits end in the middle of a byte, so 39 bytes are written as 78 digits and the resize
    // below takes the last digit off again.
    const std::size_t shownBytes = cut ? (kKeptWhenCut + 1) / 2 : value.size();
    for (std::size_t i = 0; i < shownBytes; ++i) {
        const auto b = static_cast<unsigned char>(value[i]);
        line += kDigits[b >> 4];
        line += kDigits[b & 0x0F];
    }
    if (cut) {
        line.resize(line.size() - (2 * shownBytes - kKeptWhenCut));
        line += "...";
    }
}

void AppendValue(std::string& line, std::string_view value) {
    const std::size_t n = value.size();
    // The terminator is removed before the reader sees the value. The bytes 41 00 00 00 read as
    // u"A", and 61 62 00 has an odd length and reads as "ab". Two zero bytes alone give u"", a
    // single one gives "". A value that fails both readers goes on to hex with its terminator
    // included.
    if (n >= 2 && n % 2 == 0 && value[n - 2] == 0 && value[n - 1] == 0 &&
        AppendQuoted(line, Utf16Reader(value.substr(0, n - 2)), "u\""))
        return;
    if (n >= 1 && value[n - 1] == 0 && AppendQuoted(line, Utf8Reader(value.substr(0, n - 1)), "\""))
        return;
    AppendHex(line, value);
}

std::string MarkerText(uint32_t raw) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", raw);
    // A raw value of 0xfffffffe reads "-2 (0xfffffffe)".
    return std::to_string(static_cast<int32_t>(raw)) + " (" + hex + ")";
}

class PackWalker {
public:
    // The lookup and the result are held by reference and must outlive the walker.
    PackWalker(std::string_view bytes, const PackClassNameLookup& nameOf, PackDumpResult& result)
        : bytes_(bytes), size_(bytes.size()), nameOf_(nameOf), result_(result), indent_(2 * kMaxIndentLevel, ' ') {}

    void Run() {
        if (size_ == 0) {
            Fail(0, "empty input");
            return;
        }
        uint64_t pos = 0;
        uint64_t open = 0; // objects started and not yet ended; it also is the level of the next line
        do {
            if (pos == size_) {
                Fail(size_,
                     "data ends with " + std::to_string(open) + (open == 1 ? " object" : " objects") + " still open");
                return;
            }
            // A fault within an item is reported at the offset of the item's marker, not at the
            // part that is missing or wrong.
            const uint64_t at = pos;
            uint32_t raw = 0;
            if (!Take(pos, raw)) {
                Fail(at, CutShort("marker", pos));
                return;
            }
            // This check also protects the counter: the first marker raises open to 1 and the loop
            // ends once it is back at 0, so an object end always finds open above zero and the
            // unsigned value cannot wrap.
            if (at == 0 && static_cast<int32_t>(raw) != kObjectStart) {
                Fail(0, "the pack starts with marker " + MarkerText(raw) + ", not with an object start");
                return;
            }
            switch (static_cast<int32_t>(raw)) {
            case kObjectStart: {
                uint32_t classId = 0;
                if (!Take(pos, classId)) {
                    Fail(at, CutShort("class id", pos));
                    return;
                }
                // Emitted before open is raised, so an object's line stands one level above its
                // records.
                EmitObject(open, classId);
                ++open;
                break;
            }
            case kFieldRecord: {
                uint32_t tag = 0;
                uint32_t length = 0;
                if (!Take(pos, tag)) {
                    Fail(at, CutShort("record tag", pos));
                    return;
                }
                if (!Take(pos, length)) {
                    Fail(at, CutShort("record length", pos));
                    return;
                }
                // Compared with the bytes left rather than by adding length to pos; pos never
                // passes size_, so the subtraction cannot wrap. A length equal to the rest is
                // accepted here, and the next round then reports the objects still open.
                if (length > size_ - pos) {
                    Fail(at, "record length " + std::to_string(length) + " exceeds the " + std::to_string(size_ - pos) +
                                 " bytes left");
                    return;
                }
                EmitField(open, tag, bytes_.substr(static_cast<std::size_t>(pos), length));
                pos += length;
                break;
            }
            case kObjectEnd:
                // An end marker gives no line of its own; it only moves the following lines one
                // level out.
                --open;
                break;
            default:
                Fail(at, "unknown marker " + MarkerText(raw));
                return;
            }
        } while (open > 0);
        // Bytes behind the root mark the result as damaged, but the root's lines are complete by
        // then.
        if (pos < size_)
            Fail(pos, std::to_string(size_ - pos) + (size_ - pos == 1 ? " byte" : " bytes") +
                          " after the end of the root object");
    }

private:
    // Leaves pos where it was when fewer than four bytes are left, so the caller can tell how many there were.
    bool Take(uint64_t& pos, uint32_t& value) const {
        if (size_ - pos < 4)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos);
        value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
                (static_cast<uint32_t>(p[3]) << 24);
        pos += 4;
        return true;
    }

    std::string CutShort(std::string_view what, uint64_t pos) const {
        return std::string(what) + " cut short: only " + std::to_string(size_ - pos) + " of its 4 bytes are present";
    }

    // Lines are built in one buffer each: a deep pack gives a line per byte or so, and temporaries add up.
    std::string LineStart(uint64_t level, std::size_t rest) const {
        std::string line;
        line.reserve(2 * kMaxIndentLevel + 24 + rest);
        // Level 3 gets 6 spaces. Level 40 gets 64 spaces and then "[40] ".
        line.append(indent_, 0, 2 * std::min(level, kMaxIndentLevel));
        if (level > kMaxIndentLevel) {
            line += '[';
            line += std::to_string(level);
            line += "] ";
        }
        return line;
    }

    void EmitObject(uint64_t level, uint32_t classId) {
        // Calling an empty std::function throws, so a missing lookup is treated like an unknown
        // class and shows "?".
        const std::string name = nameOf_ ? nameOf_(classId) : std::string();
        std::string line = LineStart(level, 20 + name.size());
        line += "object ";
        line += std::to_string(classId);
        line += ' ';
        line += name.empty() ? "?" : name;
        result_.Lines.push_back(std::move(line));
    }

    void EmitField(uint64_t level, uint32_t tag, std::string_view value) {
        // The reservation is capped because at most 80 characters of a value are shown, each up to
        // four bytes in UTF-8; a value of many megabytes must not reserve its own size.
        std::string line = LineStart(level, 40 + std::min<std::size_t>(value.size(), 4 * kMaxShown));
        line += "field ";
        line += std::to_string(tag);
        line += " len=";
        line += std::to_string(value.size());
        if (!value.empty()) {
            line += ' ';
            AppendValue(line, value);
        }
        result_.Lines.push_back(std::move(line));
    }

    // Called at most once in a run, since Run returns after each failure.
    void Fail(uint64_t offset, std::string reason) {
        result_.Damaged = true;
        result_.DamageOffset = offset;
        result_.Reason = std::move(reason);
    }

    std::string_view bytes_;
    uint64_t size_;
    const PackClassNameLookup& nameOf_;
    PackDumpResult& result_;
    const std::string indent_;
};

} // namespace

PackDumpResult DumpPack(std::string_view bytes, const PackClassNameLookup& nameOf) {
    PackDumpResult result;
    PackWalker(bytes, nameOf, result).Run();
    return result;
}

} // namespace kestrin
