#pragma once
// A read-only view of code: the text is kept as one string with the starts of its lines, and a
// line is laid out (and coloured) only when it comes into view, so that a class of a hundred
// thousand lines shows as fast as a short one. A cursor and a selection as in any text view (mouse,
// keys, copy), lines marked with a background, and a plain find.

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrin::gui {

class CodePane : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A place between characters: a line (0-based) and a column in it (UTF-16 units).
    struct Position {
        int Line = 0;
        int Column = 0;
        auto operator<=>(const Position&) const = default;
    };
    // The colours of one line, asked for when the line is first laid out.
    using LineFormats = std::function<QList<QTextLayout::FormatRange>(int Line, QStringView Text)>;

    explicit CodePane(QWidget* Parent = nullptr);
    ~CodePane() override;

    // Replaces the text (lines split at '\n'; a '\r' before it is not shown); the cursor goes to the
    // start and nothing is marked.
    void SetText(QString Text);
    void Clear() { SetText({}); }
    const QString& Text() const { return text_; }
    // Counts SetText calls: whether the text was replaced, for those who watch it.
    uint64_t Generation() const { return generation_; }
    // At least one: an empty text has one empty line.
    int LineCount() const { return static_cast<int>(starts_.size()); }
    QStringView Line(int Index) const;

    void SetFormats(LineFormats Formats);
    // The formats a line was laid out with; empty while it has not been in view since the text or
    // the font last changed.
    QList<QTextLayout::FormatRange> LaidOutFormats(int Line) const;

    Position Cursor() const { return cursor_; }
    // The other end of the selection; the cursor itself when nothing is selected.
    Position Anchor() const { return anchor_; }
    bool HasSelection() const { return cursor_ != anchor_; }
    // The selection's first character as an offset into Text().
    int SelectionStart() const { return std::min(OffsetOf(cursor_), OffsetOf(anchor_)); }
    QString SelectedText() const;
    // Puts the cursor at a place (kept inside the text), selecting from Anchor when given.
    void SetCursor(Position At, std::optional<Position> Anchor = std::nullopt);
    void SelectAll();
    // Called whenever the cursor moves.
    std::function<void()> CursorMoved;

    // Lines drawn on the palette's highlight colour, faint enough to read the text through.
    void SetMarkedLines(std::vector<int> Lines);
    const std::vector<int>& MarkedLines() const { return marked_; }

    int FirstVisibleLine() const;
    int LastVisibleLine() const;
    // Scrolls so that the line is in the middle of the view.
    void CentreOn(int Line);
    // Scrolls a line that is out of view to a third of the way down; leaves one in view alone.
    void Reveal(int Line);
    void EnsureCursorVisible();

    // The cursor place nearest to a point of the viewport.
    Position PositionAt(QPoint Point) const;
    // The character under a point of the viewport; none beyond a line's end or the last line.
    std::optional<Position> CharacterAt(QPoint Point) const;
    // Where the cursor would be drawn at a place, in viewport coordinates.
    QRect CursorRect(Position At) const;

    // Finds text (case aside) after the selection, or before it going backward, and selects it;
    // false when there is none that way.
    bool Find(const QString& What, bool Backward);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    int OffsetOf(Position At) const;
    Position PositionOf(int Offset) const;
    Position Clamped(Position At) const;
    int LineHeight() const;
    int RowsInView() const;
    QTextLayout& LayoutOf(int Line) const;
    void ForgetLayouts();
    void UpdateScrollBars();
    void CopySelection(bool ToSelectionClipboard) const;
    void SelectWordAt(Position At);

    QString text_;
    std::vector<int> starts_{0};
    int longestLine_ = 0;
    uint64_t generation_ = 0;
    LineFormats formats_;
    // The lines laid out so far; dropped wholesale when they grow past a few screens' worth.
    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> layouts_;
    mutable qreal widest_ = 0;
    Position cursor_;
    Position anchor_;
    // The column Up and Down keep to while they cross shorter lines.
    int wantedColumn_ = 0;
    std::vector<int> marked_;
    bool dragging_ = false;
};

} // namespace kestrin::gui
