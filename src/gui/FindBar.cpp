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
    auto* caption = new QLabel(QStringLiteral("查找:"), this);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("EditFind"));
    text_->setClearButtonEnabled(true);
    auto* previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("ButtonFindPrevious"));
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(QStringLiteral("上一个 (Shift+F3)"));
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("ButtonFindNext"));
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(QStringLiteral("下一个 (F3)"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("LabelFindCount"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭 (Esc)"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(caption);
    layout->addWidget(text_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(count_);
    layout->addWidget(close);
    connect(text_, &QLineEdit::textEdited, this, [this] {
        // Typing looks again from the start of the current match.
        CodePane* pane = Pane();
        const CodePane::Position cursor = pane->Cursor();
        pane->SetCursor(std::min(cursor, pane->HasSelection() ? pane->Anchor() : cursor));
        FindNext();
    });
    connect(text_, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(previous, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(close, &QToolButton::clicked, this, [this] { hide(); });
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
            pane->SetCursor(Backward ? CodePane::Position{last, static_cast<int>(pane->Line(last).size())}
                                     : CodePane::Position{});
            found = pane->Find(text, Backward);
        }
    }
    UpdateCount();
    return found;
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
    const int at = pane->HasSelection() ? pane->SelectionStart() : -1;
    int total = 0;
    int current = 0;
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
        last_ = static_cast<CodePane*>(Watched);
        Open();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace kestrin::gui
