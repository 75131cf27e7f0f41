#include "gui/CodePanes.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>

namespace kestrin::gui {

namespace {

QTextLayout::FormatRange Range(uint32_t start, uint32_t length, const QColor& colour) {
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(start);
    range.length = static_cast<int>(length);
    range.format.setForeground(colour);
    return range;
}

} // namespace

CodePanes::CodePanes(QPlainTextEdit* Code, QPlainTextEdit* Smali, QObject* Parent)
    : QObject(Parent), code_(Code), smali_(Smali),
      codeColours_(Code, [this](int line, const QString&) { return CodeFormats(line); }),
      smaliColours_(Smali, [this](int, const QString& text) { return SmaliFormats(text); }) {
    connect(code_, &QPlainTextEdit::cursorPositionChanged, this, [this] { CodeCursorMoved(); });
    connect(smali_, &QPlainTextEdit::cursorPositionChanged, this, [this] { SmaliCursorMoved(); });
    codeViewport_ = code_->viewport();
    smaliViewport_ = smali_->viewport();
    codeViewport_->installEventFilter(this);
    smaliViewport_->installEventFilter(this);
}

std::optional<CodeLink> CodePanes::LinkAt(QPlainTextEdit* Pane, QPoint Pos) const {
    const QTextCursor cursor = Pane->cursorForPosition(Pos);
    // The character under the point, not the gap the cursor stands in before it.
    if (Pane->cursorRect(cursor).left() > Pos.x() && cursor.positionInBlock() > 0)
        return std::nullopt;
    const auto line = static_cast<size_t>(cursor.blockNumber());
    const auto column = static_cast<uint32_t>(cursor.positionInBlock());
    const auto within = [column](uint32_t start, uint32_t length) {
        return column >= start && column < start + length;
    };
    if (Pane == code_) {
        if (line >= document_.Lines.size())
            return std::nullopt;
        for (const TCodeSpan& span : document_.Lines[line].Spans)
            if (!span.Target.empty() && within(span.Start, span.Length))
                return CodeLink{span.Kind, span.Target, span.Element};
        return std::nullopt;
    }
    const QString text = cursor.block().text();
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    const std::optional<SmaliLink> found = SmaliLinkAt(view, column);
    if (!found)
        return std::nullopt;
    CodeLink link{found->Kind, found->Target, nullptr};
    if (Resolve)
        link.Element = Resolve(link.Kind, link.Target);
    return link;
}

bool CodePanes::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::ToolTip && type != QEvent::ContextMenu)
        return QObject::eventFilter(Watched, Event);
    // The viewports are compared as they were when watched: a pane being destroyed is no pane.
    QPlainTextEdit* pane = Watched == codeViewport_ ? code_ : Watched == smaliViewport_ ? smali_ : nullptr;
    if (!pane)
        return QObject::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ControlModifier))
            break;
        if (const std::optional<CodeLink> link = LinkAt(pane, mouse->position().toPoint()); link && link->Element) {
            if (Open)
                Open(link->Element);
            return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(Event);
        if (const std::optional<CodeLink> link = LinkAt(pane, help->pos()))
            QToolTip::showText(help->globalPos(), QString::fromUtf8(link->Target), pane->viewport());
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(Event);
        if (const std::optional<CodeLink> link = LinkAt(pane, menu->pos()); link && link->Element && Menu) {
            Menu(link->Element, menu->globalPos());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}

void CodePanes::Show(TCodeDocument Document, const QString& SmaliText) {
    syncing_ = true;
    // Nothing is coloured while the text changes: the old document's formats are not the new's.
    codeColours_.Forget();
    smaliColours_.Forget();
    // Joined with one allocation, not one per line: a class may print tens of thousands.
    qsizetype size = 0;
    for (const TCodeLine& line : Document.Lines)
        size += static_cast<qsizetype>(line.Text.size()) + 1;
    QString text;
    text.reserve(size);
    for (size_t i = 0; i < Document.Lines.size(); ++i) {
        if (i != 0)
            text += QLatin1Char('\n');
        const UnicodeString& line = Document.Lines[i].Text;
        text.append(reinterpret_cast<const QChar*>(line.data()), static_cast<qsizetype>(line.size()));
    }
    code_->setPlainText(text);
    smali_->setPlainText(SmaliText);
    const auto smaliLines = static_cast<uint32_t>(smali_->document()->blockCount());
    document_ = std::move(Document);
    map_ = CodeLineMap(document_, SmaliText.isEmpty() ? 0 : smaliLines);
    code_->setExtraSelections({});
    smali_->setExtraSelections({});
    codeColours_.Reset();
    smaliColours_.Reset();
    syncing_ = false;
    codeColours_.ColourVisible();
    smaliColours_.ColourVisible();
}

QList<QTextLayout::FormatRange> CodePanes::CodeFormats(int Line) const {
    QList<QTextLayout::FormatRange> formats;
    if (Line < 0 || static_cast<size_t>(Line) >= document_.Lines.size())
        return formats;
    const CodeColours colours(code_->palette());
    for (const TCodeSpan& span : document_.Lines[static_cast<size_t>(Line)].Spans)
        if (const QColor colour = colours.Of(span.Kind); colour.isValid())
            formats.append(Range(span.Start, span.Length, colour));
    return formats;
}

QList<QTextLayout::FormatRange> CodePanes::SmaliFormats(const QString& Text) const {
    QList<QTextLayout::FormatRange> formats;
    const CodeColours colours(smali_->palette());
    const std::u16string_view line(reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<size_t>(Text.size()));
    for (const SmaliToken& token : LexSmaliLine(line))
        formats.append(Range(token.Start, token.Length, colours.Of(token.Kind)));
    return formats;
}

void CodePanes::Clear() {
    Show({}, {});
    code_->clear();
}

bool CodePanes::ShowElement(const TDoubleDirLinkListItem* Element) {
    if (!Element)
        return false;
    for (size_t i = 0; i < document_.Lines.size(); ++i) {
        const TCodeLine& line = document_.Lines[i];
        const bool declares = std::any_of(line.Spans.begin(), line.Spans.end(), [&](const TCodeSpan& span) {
            return span.Element == Element &&
                   (span.Kind == TCodeSpanKind::MethodName || span.Kind == TCodeSpanKind::FieldName ||
                    span.Kind == TCodeSpanKind::TypeName);
        });
        // A declaration's head is the first line naming it with lines of its own; a class's head
        // comes before any use of its name.
        if (!declares || !line.HasRange())
            continue;
        QTextCursor cursor(code_->document()->findBlockByNumber(static_cast<int>(i)));
        code_->setTextCursor(cursor);
        code_->centerCursor();
        return true;
    }
    return false;
}

std::vector<int> CodePanes::HighlightedLines(const QPlainTextEdit& Pane) {
    std::vector<int> lines;
    for (const QTextEdit::ExtraSelection& selection : Pane.extraSelections())
        lines.push_back(selection.cursor.blockNumber());
    return lines;
}

void CodePanes::CodeCursorMoved() {
    if (syncing_)
        return;
    syncing_ = true;
    std::vector<int> lines;
    const int current = code_->textCursor().blockNumber();
    for (uint32_t line : map_.SmaliLinesOf(static_cast<size_t>(current)))
        lines.push_back(static_cast<int>(line) - 1);
    Highlight(smali_, lines);
    // The line they stand for is marked too, so that the pair reads as one.
    Highlight(code_, {current});
    if (!lines.empty())
        Reveal(smali_, lines.front());
    syncing_ = false;
}

void CodePanes::SmaliCursorMoved() {
    if (syncing_)
        return;
    syncing_ = true;
    std::vector<int> lines;
    const int current = smali_->textCursor().blockNumber();
    for (size_t line : map_.DocumentLinesOf(static_cast<uint32_t>(current + 1)))
        lines.push_back(static_cast<int>(line));
    Highlight(code_, lines);
    Highlight(smali_, {current});
    if (!lines.empty())
        Reveal(code_, lines.front());
    syncing_ = false;
}

void CodePanes::Highlight(QPlainTextEdit* Pane, const std::vector<int>& Lines) {
    // The palette's selection colour, light enough to read the text through on either palette.
    QColor colour = Pane->palette().color(QPalette::Highlight);
    colour.setAlpha(70);
    QList<QTextEdit::ExtraSelection> selections;
    for (int line : Lines) {
        const QTextBlock block = Pane->document()->findBlockByNumber(line);
        if (!block.isValid())
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(block);
        selection.format.setBackground(colour);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selections.append(selection);
    }
    Pane->setExtraSelections(selections);
}

void CodePanes::Reveal(QPlainTextEdit* Pane, int Line) {
    const int top = Pane->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int bottom = Pane->cursorForPosition(QPoint(0, Pane->viewport()->height() - 1)).blockNumber();
    if (Line >= top && Line <= bottom)
        return;
    // Without wrapping, the scroll bar counts lines: the line goes a third of the way down.
    Pane->verticalScrollBar()->setValue(std::max(0, Line - std::max(1, (bottom - top) / 3)));
}

} // namespace kestrin::gui
