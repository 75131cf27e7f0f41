/*
 * Keeps the pseudo-source pane and the smali pane on matching lines and makes the names in them
 * act as links. Show fills both panes and builds the line map; after that a cursor move in one
 * pane is looked up in the map and the answer is marked in the other. The flag syncing_ keeps
 * changes made here from coming back as new cursor moves. Mouse, tooltip and menu events arrive
 * through a filter on the two viewports and go to LinkAt, which uses the document's spans for one
 * pane and the line's text for the other.
 */
#include "gui/CodePanes.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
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

CodePanes::CodePanes(CodePane* Code, CodePane* Smali, QObject* Parent) : QObject(Parent), code_(Code), smali_(Smali) {
    // The code pane is coloured by line number, from the spans in document_; the smali pane by the
    // text itself, so its colours need no document. The callbacks hold this object's pointer and
    // must not run once it is gone.
    code_->SetFormats([this](int line, QStringView) { return CodeFormats(line); });
    smali_->SetFormats([this](int, QStringView text) { return SmaliFormats(text); });
    code_->CursorMoved = [this] {
        CodeCursorMoved();
    };
    smali_->CursorMoved = [this] {
        SmaliCursorMoved();
    };
    codeViewport_ = code_->viewport();
    smaliViewport_ = smali_->viewport();
    codeViewport_->installEventFilter(this);
    smaliViewport_->installEventFilter(this);
}

std::optional<CodeLink> CodePanes::LinkAt(CodePane* Pane, QPoint Pos) const {
    const std::optional<CodePane::Position> at = Pane->CharacterAt(Pos);
    if (!at)
        return std::nullopt;
    const auto line = static_cast<size_t>(at->Line);
    const auto column = static_cast<uint32_t>(at->Column);
    // The range is half-open: a span with start 4 and length 3 covers columns 4, 5 and 6, but not
    // 7.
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
    const QStringView text = Pane->Line(at->Line);
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    const std::optional<SmaliLink> found = SmaliLinkAt(view, column);
    if (!found)
        return std::nullopt;
    // The text gives only a kind and a name, so the element starts null and stays null when
    // Resolve is unset or finds nothing. Such a link still has a tooltip but cannot be opened.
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
    CodePane* pane = Watched == codeViewport_ ? code_ : Watched == smaliViewport_ ? smali_ : nullptr;
    if (!pane)
        return QObject::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ControlModifier))
            break;
        // Only a link with an element is followed. The click is then consumed even if Open is
        // unset; otherwise it goes on to the pane.
        if (const std::optional<CodeLink> link = LinkAt(pane, mouse->position().toPoint()); link && link->Element) {
            if (Open)
                Open(link->Element);
            return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(Event);
        // The full name is enough here, so a name without an element gets a tip too. Away from a
        // name, a tip still showing is taken down.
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
    // Held while the texts are replaced: a cursor callback during SetText would otherwise look up
    // lines of the new text in the old map_.
    syncing_ = true;
    // Joined with one allocation, not one per line: a class may print tens of thousands.
    qsizetype size = 0;
    // One extra unit a line for its newline: lines of 3 and 5 characters reserve 10, one more than
    // the 9 used.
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
    // The document first: the panes ask it for colours as soon as they hold the text.
    document_ = std::move(Document);
    code_->SetText(std::move(text));
    smali_->SetText(SmaliText);
    // Built last, since it needs the stored document and the line count of the new smali text.
    // Empty text is passed as 0 lines, whatever count the pane reports for it.
    map_ = CodeLineMap(document_, SmaliText.isEmpty() ? 0 : static_cast<uint32_t>(smali_->LineCount()));
    syncing_ = false;
}

QList<QTextLayout::FormatRange> CodePanes::CodeFormats(int Line) const {
    QList<QTextLayout::FormatRange> formats;
    if (Line < 0 || static_cast<size_t>(Line) >= document_.Lines.size())
        return formats;
    // Made from the pane's palette on each call, so a changed palette shows the next time the line
    // is asked for.
    const CodeColours colours(code_->palette());
    for (const TCodeSpan& span : document_.Lines[static_cast<size_t>(Line)].Spans)
        if (const QColor colour = colours.Of(span.Kind); colour.isValid())
            formats.append(Range(span.Start, span.Length, colour));
    return formats;
}

QList<QTextLayout::FormatRange> CodePanes::SmaliFormats(QStringView Text) const {
    QList<QTextLayout::FormatRange> formats;
    const CodeColours colours(smali_->palette());
    const std::u16string_view line(reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<size_t>(Text.size()));
    for (const SmaliToken& token : LexSmaliLine(line))
        formats.append(Range(token.Start, token.Length, colours.Of(token.Kind)));
    return formats;
}

void CodePanes::Clear() {
    Show({}, {});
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
        // Only the code pane is moved here. The smali pane follows through the cursor callback, so
        // syncing_ must not be set at this point.
        code_->SetCursor({static_cast<int>(i), 0});
        code_->CentreOn(static_cast<int>(i));
        return true;
    }
    return false;
}

std::vector<int> CodePanes::HighlightedLines(const CodePane& Pane) {
    return Pane.MarkedLines();
}

void CodePanes::CodeCursorMoved() {
    if (syncing_)
        return;
    syncing_ = true;
    std::vector<int> lines;
    const int current = code_->Cursor().Line;
    for (uint32_t line : map_.SmaliLinesOf(static_cast<size_t>(current)))
        lines.push_back(static_cast<int>(line) - 1);
    smali_->SetMarkedLines(lines);
    // The line they stand for is marked too, so that the pair reads as one.
    code_->SetMarkedLines({current});
    // An empty list has still replaced the old marks, but there is nothing to bring into view, so
    // the other pane is not scrolled.
    if (!lines.empty())
        smali_->Reveal(lines.front());
    syncing_ = false;
}

void CodePanes::SmaliCursorMoved() {
    if (syncing_)
        return;
    syncing_ = true;
    std::vector<int> lines;
    const int current = smali_->Cursor().Line;
    for (size_t line : map_.DocumentLinesOf(static_cast<uint32_t>(current + 1)))
        lines.push_back(static_cast<int>(line));
    code_->SetMarkedLines(lines);
    smali_->SetMarkedLines({current});
    if (!lines.empty())
        code_->Reveal(lines.front());
    syncing_ = false;
}

} // namespace kestrin::gui
