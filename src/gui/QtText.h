#pragma once
// Text between the model's strings and Qt's.

#include "platform/Text.h"

#include <QString>

namespace kestrin::gui {

inline QString ToQString(std::u16string_view Text) {
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
}

inline UnicodeString FromQString(const QString& Text) {
    return UnicodeString(reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<size_t>(Text.size()));
}

// Blanks and control characters off both ends, as the path box and the search text are read.
inline QString TrimmedText(const QString& Text) {
    qsizetype begin = 0, end = Text.size();
    while (begin < end && Text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && Text[end - 1].unicode() <= u' ')
        --end;
    return Text.mid(begin, end - begin);
}

} // namespace kestrin::gui
