#pragma once
// The pseudo-source pane and the smali pane beside it, kept in step: the line under the cursor in
// one highlights the lines that stand for it in the other and brings them into view.

#include "app/CodeLineMap.h"
#include "code/CodePrinter.h"
#include "gui/CodeHighlighter.h"

#include <QObject>
#include <QString>

#include <vector>

class QPlainTextEdit;

namespace kestrin::gui {

class CodePanes : public QObject {
public:
    CodePanes(QPlainTextEdit* Code, QPlainTextEdit* Smali, QObject* Parent = nullptr);

    // Shows a document in the code pane and the smali text it was printed from in the other.
    void Show(TCodeDocument Document, const QString& SmaliText);
    void Clear();
    // Brings the line that declares the element (a method's or field's head, a class's) into view
    // in both panes; false when the document has none.
    bool ShowElement(const TDoubleDirLinkListItem* Element);

    const TCodeDocument& Document() const { return document_; }
    // The highlighted lines (0-based) of a pane, for the tests.
    static std::vector<int> HighlightedLines(const QPlainTextEdit& Pane);

private:
    void CodeCursorMoved();
    void SmaliCursorMoved();
    void Highlight(QPlainTextEdit* Pane, const std::vector<int>& Lines);
    // Scrolls the pane so that the line is in view, its cursor left where it is.
    static void Reveal(QPlainTextEdit* Pane, int Line);

    QList<QTextLayout::FormatRange> CodeFormats(int Line) const;
    QList<QTextLayout::FormatRange> SmaliFormats(const QString& Text) const;

    QPlainTextEdit* code_;
    QPlainTextEdit* smali_;
    LazyHighlighter codeColours_;
    LazyHighlighter smaliColours_;
    TCodeDocument document_;
    CodeLineMap map_;
    // While one pane's change is carried to the other, the other's own signals are not followed.
    bool syncing_ = false;
};

} // namespace kestrin::gui
