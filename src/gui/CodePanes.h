#pragma once
// The pseudo-source pane and the smali pane beside it, kept in step: the line under the cursor in
// one highlights the lines that stand for it in the other and brings them into view.

#include "app/CodeLineMap.h"
#include "code/CodePrinter.h"
#include "gui/CodeHighlighter.h"
#include "gui/CodePane.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrin::gui {

// A name in a pane that stands for an element of the model.
struct CodeLink {
    TCodeSpanKind Kind = TCodeSpanKind::None;
    // The full name ("com.a.B", "com.a.B.run(int)"), shown when the mouse rests on the name.
    AnsiString Target;
    TDoubleDirLinkListItem* Element = nullptr;
};

class CodePanes : public QObject {
public:
    CodePanes(CodePane* Code, CodePane* Smali, QObject* Parent = nullptr);

    // What the panes do with names: find the model's element of a name in the smali pane, open an
    // element (Ctrl+click), offer the follow commands on one (right click).
    std::function<TDoubleDirLinkListItem*(TCodeSpanKind Kind, std::string_view Target)> Resolve;
    std::function<void(TDoubleDirLinkListItem* Element)> Open;
    std::function<void(TDoubleDirLinkListItem* Element, QPoint GlobalPos)> Menu;
    // The name at a point of a pane's viewport, if any.
    std::optional<CodeLink> LinkAt(CodePane* Pane, QPoint Pos) const;

    // Shows a document in the code pane and the smali text it was printed from in the other.
    void Show(TCodeDocument Document, const QString& SmaliText);
    void Clear();
    // Brings the line that declares the element (a method's or field's head, a class's) into view
    // in both panes; false when the document has none.
    bool ShowElement(const TDoubleDirLinkListItem* Element);

    const TCodeDocument& Document() const { return document_; }
    // The highlighted lines (0-based) of a pane, for the tests.
    static std::vector<int> HighlightedLines(const CodePane& Pane);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CodeCursorMoved();
    void SmaliCursorMoved();
    QList<QTextLayout::FormatRange> CodeFormats(int Line) const;
    QList<QTextLayout::FormatRange> SmaliFormats(QStringView Text) const;

    CodePane* code_;
    CodePane* smali_;
    QObject* codeViewport_ = nullptr;
    QObject* smaliViewport_ = nullptr;
    TCodeDocument document_;
    CodeLineMap map_;
    // While one pane's change is carried to the other, the other's own signals are not followed.
    bool syncing_ = false;
};

} // namespace kestrin::gui
