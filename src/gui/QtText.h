#pragma once
// What passes between the model and Qt's widgets: text, and the element an item stands for.

#include "platform/Path.h"
#include "platform/Text.h"
#include "smali/unitSmaliClasses.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace kestrin::gui {

inline QString ToQString(std::u16string_view Text) {
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
}

inline UnicodeString FromQString(const QString& Text) {
    return UnicodeString(reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<size_t>(Text.size()));
}

// The file: URL of a local path, built from the name's bytes: a name that is not UTF-8 still names
// its file.
inline QUrl LocalFileUrl(std::u16string_view Path) {
    const QByteArray bytes = QByteArray::fromStdString(platform::NativePath(Path));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding(QByteArrayLiteral("/")));
}

// The item data role that holds the element a list or tree item stands for.
inline constexpr int ElementRole = Qt::UserRole;

inline QVariant ElementValue(TSmaliBase* Element) {
    return QVariant::fromValue(static_cast<void*>(Element));
}

inline TSmaliBase* ElementOf(const QVariant& Value) {
    return static_cast<TSmaliBase*>(Value.value<void*>());
}

// Blanks and control characters off both ends, as the search text is read.
inline QString TrimmedText(const QString& Text) {
    qsizetype begin = 0, end = Text.size();
    while (begin < end && Text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && Text[end - 1].unicode() <= u' ')
        --end;
    return Text.mid(begin, end - begin);
}

} // namespace kestrin::gui
