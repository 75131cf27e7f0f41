#pragma once
// Text formatting in the style of C's format strings: "%s", "%d", "%u", "%x", "%p" with an
// optional "-", width and ".precision" ("%0.4d" gives at least four digits, zero-padded).
// 8-bit arguments are read as text in the 8-bit code page. Arguments that do not fit their
// directive are printed as well as they can be; formatting never fails.

#include "platform/Text.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace kestrin {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Pointer, Wide, Narrow };

    FormatArg(int v) : kind_(Kind::Signed), signed_(v) {}
    FormatArg(long v) : kind_(Kind::Signed), signed_(v) {}
    FormatArg(long long v) : kind_(Kind::Signed), signed_(v) {}
    FormatArg(unsigned v) : kind_(Kind::Unsigned), unsigned_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Unsigned), unsigned_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::Unsigned), unsigned_(v) {}
    FormatArg(const void* p) : kind_(Kind::Pointer), unsigned_(reinterpret_cast<uintptr_t>(p)) {}
    FormatArg(const char16_t* s) : kind_(Kind::Wide), wide_(s ? s : u"") {}
    FormatArg(std::u16string_view s) : kind_(Kind::Wide), wide_(s) {}
    FormatArg(const UnicodeString& s) : kind_(Kind::Wide), wide_(s) {}
    FormatArg(const char* s) : kind_(Kind::Narrow), narrow_(s ? s : "") {}
    FormatArg(std::string_view s) : kind_(Kind::Narrow), narrow_(s) {}
    FormatArg(const AnsiString& s) : kind_(Kind::Narrow), narrow_(s) {}

    Kind kind() const { return kind_; }
    int64_t AsSigned() const { return kind_ == Kind::Signed ? signed_ : static_cast<int64_t>(unsigned_); }
    uint64_t AsUnsigned() const { return kind_ == Kind::Signed ? static_cast<uint64_t>(signed_) : unsigned_; }
    std::u16string_view wide() const { return wide_; }
    std::string_view narrow() const { return narrow_; }

private:
    Kind kind_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    std::u16string_view wide_;
    std::string_view narrow_;
};

UnicodeString Format(std::u16string_view format, std::initializer_list<FormatArg> args);

// A date and time as "yyyy-mm-dd hh:nn:ss".
UnicodeString DateTimeToStr(int Year, int Month, int Day, int Hour, int Minute, int Second);

// The decimal text of a number.
UnicodeString IntToStr(int64_t value);

} // namespace kestrin
