#pragma once
// The find bar under the code panes: a text looked for in the pane last used (the pseudo-source
// or the smali file), next and previous match, and how many there are.

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kestrin::gui {

class CodePane;

class FindBar : public QWidget {
    Q_OBJECT
public:
    FindBar(CodePane* Code, CodePane* Smali, QWidget* Parent = nullptr);

    // Shows the bar with the focus in its text (the selection of the pane, when there is one).
    void Open();
    // The next (or previous) match from the cursor of the pane looked in, round the end; false when
    // there is none.
    bool FindNext(bool Backward = false);
    // "2/17": the match at the cursor and how many there are; "0/0" when none.
    QString CountText() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();
    CodePane* Pane() const;
    void UpdateCount();

    CodePane* code_;
    CodePane* smali_;
    CodePane* last_;
    QLineEdit* text_;
    QLabel* count_;
    QLabel* caption_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* close_;
};

} // namespace kestrin::gui
