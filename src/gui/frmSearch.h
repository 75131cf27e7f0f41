#pragma once
// The search dialog: a text, the kind of element to look for, and the elements found. It stays
// open beside the main window; choosing a result shows it in the class tree.

#include "smali/unitSmaliClasses.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kestrin::gui {

class TfrmSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSearch(QWidget* Owner);

    // The text to search for, trimmed at both ends.
    QString SearchText() const;
    TSearchType SearchType() const;
    // Lists the elements found (caption, kind, full name).
    void ShowResults(const TSearchResult& Found);
    void ClearResults();
    int ResultCount() const;
    // The element of the result at Row (none when out of range).
    TSmaliBase* ResultAt(int Row) const;

    // Runs when the start button is pressed.
    std::function<void()> OnStartSearch;
    // Runs when a result is chosen (double click or Enter).
    std::function<void(TSmaliBase*)> OnChoose;

    QLineEdit* EditSearch = nullptr;
    QPushButton* BitBtnStartSearch = nullptr;
    QPushButton* BitBtnClose = nullptr;
    QGroupBox* RadioGroupSearchDetail = nullptr;
    QTreeWidget* ListResults = nullptr;

protected:
    void changeEvent(QEvent* Event) override;

private:
    void ChooseCurrent();
    // Puts every text in the window's language.
    void RetranslateUi();

    QLabel* label_ = nullptr;
    QButtonGroup* kinds_ = nullptr;
};

// The usage dialog: what the program does and how to feed it.
class TfrmUsage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUsage(QWidget* Owner);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

// The usage text, one entry per line.
QStringList UsageText();

} // namespace kestrin::gui
