/*
 * Switches the interface between Chinese and English by removing or installing one shared
 * translator, and remembers which is in force.
 */
#include "gui/Language.h"

#include "foundation/UiText.h"
#include "gui/QtText.h"

#include <QCoreApplication>
#include <QTranslator>

namespace kestrin::gui {

namespace {

UiLanguage current = UiLanguage::Chinese;

QTranslator& English() {
    static QTranslator translator;
    return translator;
}

// Qt's translation is safe to ask from any thread.
UnicodeString TranslateBelowTheWindow(const char* Context, const char* Source) {
    return FromQString(QCoreApplication::translate(Context, Source));
}

} // namespace

UiLanguage LanguageOfCode(std::string_view Code) {
    // The match is exact: "EN" or "en_US" gives Chinese.
    return Code == "en" ? UiLanguage::English : UiLanguage::Chinese;
}

std::string_view CodeOfLanguage(UiLanguage Language) {
    return Language == UiLanguage::English ? "en" : "";
}

bool ApplyLanguage(UiLanguage Language) {
    // Comes before the early return, so a first call for the language already in force still
    // routes the lower layer's texts.
    SetTextTranslator(&TranslateBelowTheWindow);
    if (Language == current)
        return true;
    if (Language == UiLanguage::English) {
        // Loaded once and then kept; a failed load returns before current is changed.
        if (English().isEmpty() && !English().load(QStringLiteral(":/i18n/kestrin_en.qm")))
            return false;
        QCoreApplication::installTranslator(&English());
    } else {
        QCoreApplication::removeTranslator(&English());
    }
    current = Language;
    return true;
}

UiLanguage CurrentLanguage() {
    return current;
}

} // namespace kestrin::gui
