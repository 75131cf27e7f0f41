#pragma once
// Colours for the code panes, light or dark as the palette is.

#include "app/SmaliLexer.h"
#include "code/CodePrinter.h"

#include <QColor>

class QPalette;

namespace kestrin::gui {

// One colour per kind of piece, chosen to read on the palette's base colour, light or dark.
class CodeColours {
public:
    explicit CodeColours(const QPalette& Palette);
    QColor Of(TCodeSpanKind Kind) const;
    QColor Of(SmaliTokenKind Kind) const;

private:
    bool dark_ = false;
};

} // namespace kestrin::gui
