#pragma once
// Colours for the code panes, and their lazy application: a pane's lines are coloured as they come
// into view, so that a class of tens of thousands of lines shows at once.

#include "app/SmaliLexer.h"
#include "code/CodePrinter.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QTextLayout>

#include <functional>
#include <vector>

class QPalette;
class QPlainTextEdit;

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

class LazyHighlighter : public QObject {
public:
    // The formats of one line (0-based) of the pane's text.
    using LineFormats = std::function<QList<QTextLayout::FormatRange>(int Line, const QString& Text)>;

    LazyHighlighter(QPlainTextEdit* Pane, LineFormats Formats, QObject* Parent = nullptr);

    // The pane's text is about to change: nothing is coloured until Reset.
    void Forget() { done_.clear(); }
    // The pane holds new text: nothing of it is coloured yet.
    void Reset();
    // Colours the lines in view that are not yet; the pane calls it whenever it repaints.
    void ColourVisible();

private:
    QPlainTextEdit* pane_;
    LineFormats formats_;
    std::vector<bool> done_;
    bool busy_ = false;
};

} // namespace kestrin::gui
