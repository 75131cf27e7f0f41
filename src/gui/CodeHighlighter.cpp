/*
 * Picks text colours for code from a palette. The constructor decides once whether the background
 * is dark, and both lookups depend on that flag, so a palette change needs a new object. Smali
 * tokens have no colours of their own: each is mapped to a span kind and looked up there, which
 * keeps both kinds of text in one scheme.
 */
#include "gui/CodeHighlighter.h"

#include <QPalette>

namespace kestrin::gui {

// Lightness runs from 0 to 255, so a white base (255) picks the light set and a base of 40 the
// dark one.
CodeColours::CodeColours(const QPalette& Palette) : dark_(Palette.color(QPalette::Base).lightness() < 128) {}

QColor CodeColours::Of(TCodeSpanKind Kind) const {
    // Pairs of a colour for light and one for dark backgrounds.
    switch (Kind) {
    case TCodeSpanKind::Keyword:
        return dark_ ? QColor(0xcc, 0x99, 0xff) : QColor(0x7b, 0x1f, 0xa2);
    case TCodeSpanKind::TypeName:
        return dark_ ? QColor(0x66, 0xcc, 0xcc) : QColor(0x00, 0x6d, 0x77);
    case TCodeSpanKind::MethodName:
        return dark_ ? QColor(0x99, 0xcc, 0xff) : QColor(0x1f, 0x4e, 0x9e);
    case TCodeSpanKind::FieldName:
        return dark_ ? QColor(0xff, 0xcc, 0x66) : QColor(0x8a, 0x4b, 0x00);
    case TCodeSpanKind::StringLiteral:
        return dark_ ? QColor(0x99, 0xdd, 0x77) : QColor(0x2e, 0x7d, 0x32);
    case TCodeSpanKind::Number:
        return dark_ ? QColor(0xff, 0x99, 0x88) : QColor(0xb7, 0x1c, 0x1c);
    case TCodeSpanKind::Label:
        return dark_ ? QColor(0xdd, 0xbb, 0x88) : QColor(0x6d, 0x4c, 0x41);
    case TCodeSpanKind::Untranslated:
        return dark_ ? QColor(0x90, 0x90, 0x90) : QColor(0x80, 0x80, 0x80);
    // Kinds without a case get an invalid QColor, which callers can tell from black by isValid().
    default:
        return {};
    }
}

QColor CodeColours::Of(SmaliTokenKind Kind) const {
    switch (Kind) {
    case SmaliTokenKind::Directive:
        return Of(TCodeSpanKind::Keyword);
    case SmaliTokenKind::Opcode:
        return Of(TCodeSpanKind::MethodName);
    case SmaliTokenKind::Register:
        return Of(TCodeSpanKind::FieldName);
    case SmaliTokenKind::Type:
        return Of(TCodeSpanKind::TypeName);
    case SmaliTokenKind::String:
        return Of(TCodeSpanKind::StringLiteral);
    case SmaliTokenKind::Label:
        return Of(TCodeSpanKind::Label);
    case SmaliTokenKind::Number:
        return Of(TCodeSpanKind::Number);
    case SmaliTokenKind::Comment:
        return Of(TCodeSpanKind::Untranslated);
    }
    return {};
}

} // namespace kestrin::gui
