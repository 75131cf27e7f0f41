/*
 * Looks for a text in one of the two code panes and shows which match is selected out of how many.
 * The bar keeps no list of matches: it moves the pane's own cursor and selection through Find,
 * then counts again over the pane's whole text. Typing, Enter and the two arrow buttons lead to
 * FindNext, which ends in UpdateCount. An event filter on both panes records in last_ which one
 * had the focus, and Pane turns that into the pane to search.
 */
#include "gui/FindBar.h"

#include "gui/CodePane.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kestrin::gui {

FindBar::FindBar(CodePane* Code, CodePane* Smali, QWidget* Parent)
    : QWidget(Parent), code_(Code), smali_(Smali), last_(Code) {
    setObjectName(QStringLiteral("FindBar"));
    caption_ = new QLabel(this);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("EditFind"));
    text_->setClearButtonEnabled(true);
    previous_ = new QToolButton(this);
    previous_->setObjectName(QStringLiteral("ButtonFindPrevious"));
    previous_->setArrowType(Qt::UpArrow);
    next_ = new QToolButton(this);
    next_->setObjectName(QStringLiteral("ButtonFindNext"));
    next_->setArrowType(Qt::DownArrow);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("LabelFindCount"));
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("×"));
    // Sets texts on widgets made above, so it must come after their creation.
    RetranslateUi();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(caption_);
    layout->addWidget(text_, 1);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(count_);
    layout->addWidget(close_);
    // Qt sends textEdited for the user's typing, not for setText, so filling the field in Open
    // starts no search.
    connect(text_, &QLineEdit::textEdited, this, [this] {
        // Typing looks again from the start of the current match.
        CodePane* pane = Pane();
        const CodePane::Position cursor = pane->Cursor();
        // Takes the earlier end of the selection, whichever way it was made. When "ab" grows to
        // "abc", a search from the far end would skip the match already reached.
        pane->SetCursor(std::min(cursor, pane->HasSelection() ? pane->Anchor() : cursor));
        FindNext();
    });
    connect(text_, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(previous_, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(next_, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(close_, &QToolButton::clicked, this, [this] { hide(); });
    text_->installEventFilter(this);
    // The pane a search goes to is the one the reader was in last.
    for (CodePane* pane : {code_, smali_})
        pane->installEventFilter(this);
    hide();
}

void FindBar::Open() {
    const QString selected = Pane()->SelectedText();
    if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')))
        text_->setText(selected);
    show();
    text_->setFocus();
    text_->selectAll();
    UpdateCount();
}

CodePane* FindBar::Pane() const {
    // A hidden last_ gives way to the code pane, but only if that one is visible; with both
    // hidden, last_ stands.
    return last_->isVisible() || !code_->isVisible() ? last_ : code_;
}

bool FindBar::FindNext(bool Backward) {
    CodePane* pane = Pane();
    const QString text = text_->text();
    bool found = false;
    if (!text.isEmpty()) {
        found = pane->Find(text, Backward);
        if (!found) {
            // Round the end to the other side.
            const int last = pane->LineCount() - 1;
            // The second try starts from the opposite end and so covers the part the first one
            // left out. It is made only once, so a text that is not there cannot loop.
            pane->SetCursor(Backward ? CodePane::Position{last, static_cast<int>(pane->Line(last).size())}
                                     : CodePane::Position{});
            found = pane->Find(text, Backward);
        }
    }
    UpdateCount();
    return found;
}

void FindBar::RetranslateUi() {
    caption_->setText(tr("查找:"));
    previous_->setToolTip(tr("上一个 (Shift+F3)"));
    next_->setToolTip(tr("下一个 (F3)"));
    close_->setToolTip(tr("关闭 (Esc)"));
}

void FindBar::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(Event);
}

QString FindBar::CountText() const {
    return count_->text();
}

void FindBar::UpdateCount() {
    CodePane* pane = Pane();
    const QString text = text_->text();
    if (text.isEmpty()) {
        count_->clear();
        return;
    }
    const QString& all = pane->Text();
    // The current match is the one that starts where the selection does. Without a selection, -1
    // equals no offset and the label shows 0 before the slash.
    const int at = pane->HasSelection() ? pane->SelectionStart() : -1;
    int total = 0;
    int current = 0;
    // Matches are counted without overlap and without regard to case: "aa" occurs twice in "aAaa",
    // at 0 and 2. The step is the text's length, so the check for an empty text above is what
    // keeps this loop moving.
    for (qsizetype i = all.indexOf(text, 0, Qt::CaseInsensitive); i >= 0;
         i = all.indexOf(text, i + text.size(), Qt::CaseInsensitive)) {
        ++total;
        if (i == at)
            current = total;
    }
    count_->setText(QStringLiteral("%1/%2").arg(current).arg(total));
}

bool FindBar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusIn && (Watched == code_ || Watched == smali_))
        last_ = static_cast<CodePane*>(Watched);
    if (Watched == text_ && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        hide();
        last_->setFocus();
        return true;
    }
    if ((Watched == code_ || Watched == smali_) && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->text() == QStringLiteral("/")) {
        // Set before Open, which reads the selection of the pane to search.
        last_ = static_cast<CodePane*>(Watched);
        Open();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace kestrin::gui
