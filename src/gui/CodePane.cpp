/*
 * Shows read-only text by painting the lines in view from cached one-line layouts. SetText indexes
 * the line starts, and conversions between offsets, positions and viewport points rest on that
 * index. Keys, mouse and Find end in SetCursor, which clamps the place, requests a repaint and
 * calls CursorMoved. The vertical scroll bar counts lines and the horizontal one pixels. Whatever
 * changes text, formats or font must drop the layouts, since they hold copies of all three.
 */
#include "gui/CodePane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLine>

#include <algorithm>

namespace kestrin::gui {

namespace {

// Space between the viewport's left edge and the text.
constexpr int kMargin = 4;
// Laid-out lines kept before all are dropped: many screens of a tall window.
constexpr size_t kLayoutsKept = 4000;
// A line is drawn up to this many characters and then an ellipsis: laying out the half a million
// characters of a class's metadata line would take longer than the rest of the class. The text
// itself is whole: copying, finding and the other pane see all of it.
constexpr int kShownColumns = 10000;
// Two characters long; the width estimate in UpdateScrollBars adds the same 2 to kShownColumns.
const QString kEllipsis = QStringLiteral(" …");

// The dollar sign counts, so a double click on Outer$Inner takes the whole name, while a slash or
// a dot ends a word.
bool IsWordCharacter(QChar C) {
    return C.isLetterOrNumber() || C == QLatin1Char('_') || C == QLatin1Char('$');
}

} // namespace

CodePane::CodePane(QWidget* Parent) : QAbstractScrollArea(Parent) {
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    UpdateScrollBars();
}

CodePane::~CodePane() = default;

// Indexes the text in one pass. "ab\r\ncd" gives starts 0 and 4 and a longest line of 3, as the
// '\r' is counted here though Line leaves it out; the length only feeds a width estimate. The
// format callback stays in place for the new text.
void CodePane::SetText(QString Text) {
    text_ = std::move(Text);
    starts_.assign(1, 0);
    longestLine_ = 0;
    for (qsizetype i = text_.indexOf(QLatin1Char('\n')); i >= 0; i = text_.indexOf(QLatin1Char('\n'), i + 1)) {
        longestLine_ = std::max(longestLine_, static_cast<int>(i) - starts_.back());
        starts_.push_back(static_cast<int>(i) + 1);
    }
    longestLine_ = std::max(longestLine_, static_cast<int>(text_.size()) - starts_.back());
    ++generation_;
    // Set directly and not through SetCursor, so CursorMoved is not called here; Generation is
    // what tells a watcher of the change.
    cursor_ = anchor_ = {};
    wantedColumn_ = 0;
    marked_.clear();
    ForgetLayouts();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

// Returns a view into text_, valid only until the text is replaced. An index out of range gives an
// empty view.
QStringView CodePane::Line(int Index) const {
    if (Index < 0 || Index >= LineCount())
        return {};
    const int start = starts_[static_cast<size_t>(Index)];
    int end = Index + 1 < LineCount() ? starts_[static_cast<size_t>(Index) + 1] - 1 : static_cast<int>(text_.size());
    if (end > start && text_[end - 1] == QLatin1Char('\r'))
        --end;
    return QStringView(text_).mid(start, end - start);
}

// Colours are stored in the layouts, so those already made have to go before the new callback can
// show.
void CodePane::SetFormats(LineFormats Formats) {
    formats_ = std::move(Formats);
    ForgetLayouts();
    viewport()->update();
}

// Looks in the cache without laying anything out, so a line dropped when the cache filled up also
// gives an empty list.
QList<QTextLayout::FormatRange> CodePane::LaidOutFormats(int Line) const {
    const auto found = layouts_.find(Line);
    return found == layouts_.end() ? QList<QTextLayout::FormatRange>() : found->second->formats();
}

int CodePane::OffsetOf(Position At) const {
    const Position at = Clamped(At);
    return starts_[static_cast<size_t>(at.Line)] + at.Column;
}

CodePane::Position CodePane::PositionOf(int Offset) const {
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), Offset);
    const auto line = static_cast<int>(next - starts_.begin()) - 1;
    return Clamped({line, Offset - starts_[static_cast<size_t>(std::max(line, 0))]});
}

// The line is clamped first because the column's limit depends on it. starts_ is never empty, so
// the upper bound for the line is at least 0.
CodePane::Position CodePane::Clamped(Position At) const {
    const int line = std::clamp(At.Line, 0, LineCount() - 1);
    return {line, std::clamp(At.Column, 0, static_cast<int>(Line(line).size()))};
}

QString CodePane::SelectedText() const {
    const int from = OffsetOf(std::min(cursor_, anchor_));
    const int to = OffsetOf(std::max(cursor_, anchor_));
    QString text = text_.mid(from, to - from);
    // The range is cut from the raw text, where line ends may still hold a '\r'; copied lines are
    // separated by '\n' alone.
    text.remove(QLatin1Char('\r'));
    return text;
}

void CodePane::SetCursor(Position At, std::optional<Position> Anchor) {
    const Position cursor = Clamped(At);
    const Position anchor = Clamped(Anchor.value_or(At));
    // Set even when the cursor stays put, so a sideways key or a click always resets the column
    // for Up and Down. Vertical moves put the old column back afterwards in keyPressEvent.
    wantedColumn_ = cursor.Column;
    if (cursor == cursor_ && anchor == anchor_)
        return;
    cursor_ = cursor;
    anchor_ = anchor;
    viewport()->update();
    // Called last, so the callback already reads the new cursor and anchor.
    if (CursorMoved)
        CursorMoved();
}

void CodePane::SelectAll() {
    SetCursor({LineCount() - 1, static_cast<int>(Line(LineCount() - 1).size())}, Position{});
}

// Numbers are not checked here: paintEvent only fills those between the first and last line it
// draws.
void CodePane::SetMarkedLines(std::vector<int> Lines) {
    marked_ = std::move(Lines);
    viewport()->update();
}

// Never 0, since row counts and point lookups divide by it.
int CodePane::LineHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

// Whole rows only: a viewport of 100 pixels with lines of 16 has 6, and the part of a seventh is
// not counted as visible, though it is painted.
int CodePane::RowsInView() const {
    return std::max(1, viewport()->height() / LineHeight());
}

int CodePane::FirstVisibleLine() const {
    return verticalScrollBar()->value();
}

int CodePane::LastVisibleLine() const {
    return std::min(LineCount() - 1, FirstVisibleLine() + RowsInView() - 1);
}

// The scroll bar limits the value to its range, so lines near either end of the text come out off
// centre.
void CodePane::CentreOn(int Line) {
    verticalScrollBar()->setValue(Line - RowsInView() / 2);
}

void CodePane::Reveal(int Line) {
    if (Line >= FirstVisibleLine() && Line <= LastVisibleLine())
        return;
    // With 30 rows in view the line lands below 10 others; a very small view still keeps one line
    // above it when it can.
    verticalScrollBar()->setValue(Line - std::max(1, RowsInView() / 3));
}

void CodePane::EnsureCursorVisible() {
    if (cursor_.Line < FirstVisibleLine())
        verticalScrollBar()->setValue(cursor_.Line);
    else if (cursor_.Line > LastVisibleLine())
        verticalScrollBar()->setValue(cursor_.Line - RowsInView() + 1);
    const QRect at = CursorRect(cursor_);
    if (at.left() < kMargin)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + at.left() - kMargin);
    else if (at.right() > viewport()->width() - kMargin)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + at.right() - viewport()->width() + kMargin);
}

// Integer division rounds towards zero, so y = -5 with lines of 16 would give the first visible
// line; the extra 1 makes it the line above, which lets a drag past the top reach upwards. A point
// on the ellipsis counts as the cut column.
CodePane::Position CodePane::PositionAt(QPoint Point) const {
    const int line =
        std::clamp(FirstVisibleLine() + Point.y() / LineHeight() - (Point.y() < 0 ? 1 : 0), 0, LineCount() - 1);
    const qreal x = Point.x() + horizontalScrollBar()->value() - kMargin;
    return Clamped({line, std::min(LayoutOf(line).lineAt(0).xToCursor(x), kShownColumns)});
}

std::optional<CodePane::Position> CodePane::CharacterAt(QPoint Point) const {
    if (Point.y() < 0)
        return std::nullopt;
    const int line = FirstVisibleLine() + Point.y() / LineHeight();
    if (line >= LineCount())
        return std::nullopt;
    const qreal x = Point.x() + horizontalScrollBar()->value() - kMargin;
    const QTextLine row = LayoutOf(line).lineAt(0);
    if (x < 0 || x >= row.naturalTextWidth())
        return std::nullopt;
    // CursorOnCharacter gives the character that covers x, where PositionAt takes the nearest gap
    // between two. The ellipsis is drawn but is not part of the text, so it gives none.
    const int column = row.xToCursor(x, QTextLine::CursorOnCharacter);
    if (column >= static_cast<int>(this->Line(line).size()) || column >= kShownColumns)
        return std::nullopt;
    return Position{line, column};
}

// A place outside the view gives a rectangle outside the viewport, which EnsureCursorVisible
// relies on. Columns past the cut share the place where the ellipsis starts.
QRect CodePane::CursorRect(Position At) const {
    const Position at = Clamped(At);
    const qreal x = LayoutOf(at.Line).lineAt(0).cursorToX(std::min(at.Column, kShownColumns));
    return {static_cast<int>(x) + kMargin - horizontalScrollBar()->value(),
            (at.Line - FirstVisibleLine()) * LineHeight(), 1, LineHeight()};
}

bool CodePane::Find(const QString& What, bool Backward) {
    if (What.isEmpty())
        return false;
    qsizetype at = -1;
    if (Backward) {
        // A match must start before the selection, though it may reach into it. lastIndexOf counts
        // a negative start from the end of the text, so without the test below a search from
        // offset 0 would wrap round to the last match.
        const int before = SelectionStart() - 1;
        at = before < 0 ? -1 : text_.lastIndexOf(What, before, Qt::CaseInsensitive);
    } else {
        at = text_.indexOf(What, std::max(OffsetOf(cursor_), OffsetOf(anchor_)), Qt::CaseInsensitive);
    }
    if (at < 0)
        return false;
    // The cursor goes to the match's end and the anchor to its start, so repeated searches move
    // on: in "abab", "ab" is found at 0, then from offset 2 at 2.
    SetCursor(PositionOf(static_cast<int>(at + What.size())), PositionOf(static_cast<int>(at)));
    EnsureCursorVisible();
    return true;
}

// Returns the line's cached layout, making it on first use. The reference holds only until the
// next call or ForgetLayouts, since either may empty the cache; use it before asking for another
// line.
QTextLayout& CodePane::LayoutOf(int Line) const {
    std::unique_ptr<QTextLayout>& slot = layouts_[Line];
    if (slot)
        return *slot;
    // Looking up the slot has already added an entry, and clearing destroys it, so slot must not
    // be used after that. The second call finds an empty cache and cannot come back here.
    if (layouts_.size() > kLayoutsKept) {
        layouts_.clear();
        return LayoutOf(Line);
    }
    const QStringView text = this->Line(Line);
    const bool cut = text.size() > kShownColumns;
    slot =
        std::make_unique<QTextLayout>(cut ? text.left(kShownColumns).toString() + kEllipsis : text.toString(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    slot->setTextOption(option);
    slot->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats;
    if (formats_)
        formats = formats_(Line, text);
    // The callback saw the whole line, so its ranges are fitted to the cut text: one starting at
    // 9990 with length 50 keeps 10, and those starting at 10000 or later go, leaving that place to
    // the ellipsis.
    if (cut) {
        formats.removeIf([](const QTextLayout::FormatRange& range) { return range.start >= kShownColumns; });
        for (QTextLayout::FormatRange& range : formats)
            range.length = std::min(range.length, kShownColumns - range.start);
        QTextLayout::FormatRange ellipsis;
        ellipsis.start = kShownColumns;
        ellipsis.length = static_cast<int>(kEllipsis.size());
        ellipsis.format.setForeground(palette().brush(QPalette::PlaceholderText));
        formats.append(ellipsis);
    }
    slot->setFormats(formats);
    // Without wrapping, one QTextLine takes the whole text; the other methods rely on this when
    // they ask for lineAt(0).
    slot->beginLayout();
    QTextLine row = slot->createLine();
    row.setPosition(QPointF(0, 0));
    slot->endLayout();
    // widest_ only grows until the layouts are forgotten, so the queued update is sent just when a
    // line sets a new record. The pane is the call's context, so Qt drops the call if the pane is
    // destroyed first.
    if (row.naturalTextWidth() > widest_) {
        widest_ = row.naturalTextWidth();
        // Called while painting: the range grows after this paint.
        QMetaObject::invokeMethod(
            const_cast<CodePane*>(this), [this] { const_cast<CodePane*>(this)->UpdateScrollBars(); },
            Qt::QueuedConnection);
    }
    return *slot;
}

// Leaves scroll bars and painting alone; callers update those as their change requires.
void CodePane::ForgetLayouts() {
    layouts_.clear();
    widest_ = 0;
}

void CodePane::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    // The last value puts the final line at the bottom: 100 lines with 20 rows in view scroll to
    // 80 at most.
    vertical->setRange(0, std::max(0, LineCount() - RowsInView()));
    vertical->setPageStep(RowsInView());
    vertical->setSingleStep(1);
    // Lines not yet laid out are counted at the font's average width; the widest laid out is exact.
    const qreal estimate =
        static_cast<qreal>(std::min(longestLine_, kShownColumns + 2)) * fontMetrics().averageCharWidth();
    const int width = static_cast<int>(std::max(estimate, widest_)) + 2 * kMargin;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, width - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

void CodePane::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = LineHeight();
    const int first = FirstVisibleLine();
    // One line beyond the whole rows covers the partly visible row at the bottom.
    const int last = std::min(LineCount() - 1, first + viewport()->height() / height + 1);
    const int left = kMargin - horizontalScrollBar()->value();
    QColor mark = palette().color(QPalette::Highlight);
    mark.setAlpha(70);
    // Marks are filled before the text is drawn, so they lie behind it and behind the selection.
    for (int line : marked_)
        if (line >= first && line <= last)
            painter.fillRect(0, (line - first) * height, viewport()->width(), height, mark);

    const Position from = std::min(cursor_, anchor_);
    const Position to = std::max(cursor_, anchor_);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    for (int line = first; line <= last; ++line) {
        QTextLayout& layout = LayoutOf(line);
        QList<QTextLayout::FormatRange> selection;
        if (from != to && line >= from.Line && line <= to.Line) {
            const int start = std::min(line == from.Line ? from.Column : 0, kShownColumns);
            const int end = std::min(line == to.Line ? to.Column : static_cast<int>(Line(line).size()), kShownColumns);
            if (end > start)
                selection.append({start, end - start, selected});
        }
        const QPointF at(left, (line - first) * height);
        layout.draw(&painter, at, selection);
        if (line == cursor_.Line && hasFocus())
            layout.drawCursor(&painter, at, std::min(cursor_.Column, kShownColumns));
    }
}

// Row count and page width come from the viewport, so the ranges have to follow its size.
void CodePane::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBars();
}

void CodePane::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    // Layouts hold the font and the colours they were made with, so a new palette also needs them
    // made again, which asks the format callback anew.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange) {
        ForgetLayouts();
        UpdateScrollBars();
        viewport()->update();
    }
}

void CodePane::keyPressEvent(QKeyEvent* Event) {
    if (Event == QKeySequence::Copy) {
        CopySelection(false);
        return;
    }
    if (Event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    const bool extend = Event->modifiers() & Qt::ShiftModifier;
    const bool whole = Event->modifiers() & Qt::ControlModifier;
    // The moves below may step outside the text, such as line -1 for Up on the first line;
    // SetCursor brings them back inside.
    Position to = cursor_;
    int wanted = -1; // the column for moves across lines, kept from before
    switch (Event->key()) {
    case Qt::Key_Up:
        to = {cursor_.Line - 1, wantedColumn_};
        wanted = wantedColumn_;
        break;
    case Qt::Key_Down:
        to = {cursor_.Line + 1, wantedColumn_};
        wanted = wantedColumn_;
        break;
    case Qt::Key_PageUp:
        to = {cursor_.Line - RowsInView(), wantedColumn_};
        wanted = wantedColumn_;
        break;
    case Qt::Key_PageDown:
        to = {cursor_.Line + RowsInView(), wantedColumn_};
        wanted = wantedColumn_;
        break;
    case Qt::Key_Left:
        to = cursor_.Column > 0 || cursor_.Line == 0
                 ? Position{cursor_.Line, cursor_.Column - 1}
                 : Position{cursor_.Line - 1, static_cast<int>(Line(cursor_.Line - 1).size())};
        break;
    case Qt::Key_Right:
        to = cursor_.Column < static_cast<int>(Line(cursor_.Line).size()) || cursor_.Line + 1 == LineCount()
                 ? Position{cursor_.Line, cursor_.Column + 1}
                 : Position{cursor_.Line + 1, 0};
        break;
    case Qt::Key_Home:
        to = whole ? Position{} : Position{cursor_.Line, 0};
        break;
    case Qt::Key_End:
        to = whole ? Position{LineCount() - 1, static_cast<int>(Line(LineCount() - 1).size())}
                   : Position{cursor_.Line, static_cast<int>(Line(cursor_.Line).size())};
        break;
    default:
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    // Shift keeps the old anchor, so the selection grows or shrinks; otherwise the anchor joins
    // the cursor and the selection is gone.
    SetCursor(to, extend ? std::optional<Position>(anchor_) : std::nullopt);
    // Has to follow SetCursor, which stored the clamped column. Going up from column 20 through a
    // line of 8 characters puts the cursor at 8 but keeps 20 for the next line.
    if (wanted >= 0)
        wantedColumn_ = wanted;
    EnsureCursorVisible();
}

void CodePane::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    const Position at = PositionAt(Event->position().toPoint());
    SetCursor(at, Event->modifiers() & Qt::ShiftModifier ? std::optional<Position>(anchor_) : std::nullopt);
    dragging_ = true;
}

void CodePane::mouseMoveEvent(QMouseEvent* Event) {
    if (!dragging_ || !(Event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = Event->position().toPoint();
    // Dragging past the top or bottom scrolls a line at a time.
    if (point.y() < 0)
        verticalScrollBar()->setValue(FirstVisibleLine() - 1);
    else if (point.y() >= viewport()->height())
        verticalScrollBar()->setValue(FirstVisibleLine() + 1);
    // Taken after the scrolling above, so the point is matched to the lines now in view. The
    // anchor stays where the press put it.
    SetCursor(PositionAt(point), anchor_);
}

void CodePane::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        // A finished drag fills the selection clipboard, on platforms that have one; the ordinary
        // clipboard is left alone.
        if (HasSelection())
            CopySelection(true);
    }
}

// Does not set dragging_, so moving the mouse after a double click leaves the chosen word as it
// is.
void CodePane::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    SelectWordAt(PositionAt(Event->position().toPoint()));
}

// Grows both ways from a gap between characters, so a click at either edge of a word works. In
// "int foo_1;" column 5 selects 4 to 9. With no word character on either side, cursor and
// selection stay as they are.
void CodePane::SelectWordAt(Position At) {
    const QStringView line = Line(At.Line);
    int start = At.Column;
    int end = At.Column;
    while (start > 0 && IsWordCharacter(line[start - 1]))
        --start;
    while (end < line.size() && IsWordCharacter(line[end]))
        ++end;
    if (end > start)
        SetCursor({At.Line, end}, Position{At.Line, start});
}

void CodePane::contextMenuEvent(QContextMenuEvent* Event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("复制"), this, [this] { CopySelection(false); });
    copy->setEnabled(HasSelection());
    menu.addAction(tr("全选"), this, [this] { SelectAll(); });
    menu.exec(Event->globalPos());
}

// The cursor is drawn only with focus, so gaining or losing it needs a repaint.
void CodePane::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    viewport()->update();
}

void CodePane::focusOutEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
}

// Painting works out every place from the scroll bar values, so the distances are not needed and
// the whole viewport is drawn again.
void CodePane::scrollContentsBy(int, int) {
    viewport()->update();
}

void CodePane::CopySelection(bool ToSelectionClipboard) const {
    QClipboard* clipboard = QApplication::clipboard();
    // Without a selection nothing is written, so a stray copy key does not empty the clipboard.
    if (!HasSelection() || !clipboard)
        return;
    if (ToSelectionClipboard && !clipboard->supportsSelection())
        return;
    clipboard->setText(SelectedText(), ToSelectionClipboard ? QClipboard::Selection : QClipboard::Clipboard);
}

} // namespace kestrin::gui
