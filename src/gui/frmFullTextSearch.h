#pragma once
// 搜索 > 全文搜索: a text or a regular expression looked for in the smali files and the classes'
// pseudo-source of the open analysis. The search runs on threads of its own; its hits stream into
// the list as they are found, a new search stops the one running, and a double click shows the hit's
// line in its pane.

#include "app/FullTextSearch.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kestrin::gui {

// One line that holds a match.
struct FullTextHit {
    UnicodeString SmaliFile; // for a line of a smali file
    AnsiString ClassName;    // for a line of a class's pseudo-source
    size_t Line = 0;         // from 1
    QString Text;
    int MatchStart = 0; // in Text's characters
    int MatchLength = 0;
};

// What a search looks through, from the window: the units (their texts given where the window
// keeps them), the model that prints the others, the view they print in, and the threads to use.
struct FullTextSetup {
    std::vector<SearchUnit> Units;
    TSmaliRoot* Root = nullptr;
    CodeView View;
    int Threads = 1;
    // The folder the smali files' names are shown relative to.
    UnicodeString Folder;
};

class TfrmFullTextSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFullTextSearch(QWidget* Owner);
    ~TfrmFullTextSearch() override;

    // Asked at each start for what to look through; Where is 0 smali, 1 pseudo-source, 2 both.
    std::function<FullTextSetup(int Where)> Prepare;
    // Called on the window's thread when a search looked through every unit, with the pseudo-source
    // it printed (by unit index; empty for units it did not print), for the window to keep.
    std::function<void(const std::vector<SearchUnit>& Units, std::vector<std::string>& Printed)> OnPrinted;
    // A hit chosen (double click or Enter).
    std::function<void(const FullTextHit& Hit)> OnChoose;

    // Starts a search with the fields' query, stopping one that runs.
    void Start();
    // Stops the running search, if any, and waits for its threads.
    void Stop();
    bool Running() const { return running_; }
    const std::vector<FullTextHit>& Hits() const { return hits_; }

    QLineEdit* EditPattern = nullptr;
    QCheckBox* CheckRegex = nullptr;
    QCheckBox* CheckCase = nullptr;
    QComboBox* ComboWhere = nullptr;
    QPushButton* ButtonStart = nullptr;
    QTreeWidget* ListHits = nullptr;
    QLabel* LabelStatus = nullptr;

    // At most this many hits are listed; the count goes on.
    static constexpr size_t ListedHits = 20000;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // Puts the dialog's fixed texts in the window's language.
    void RetranslateUi();
    void Deliver(uint64_t Search, std::vector<FullTextHit> Found, size_t Total);
    void Finish(uint64_t Search, bool Whole, bool Complete, std::vector<SearchUnit> Units,
                std::vector<std::string> Printed);
    void ShowStatus();

    std::thread worker_;
    std::atomic<bool> stop_{false};
    // Hits posted by a search that was stopped since are dropped by their number.
    uint64_t search_ = 0;
    bool running_ = false;
    size_t total_ = 0;
    std::vector<FullTextHit> hits_;
    UnicodeString folder_;
    QLabel* patternLabel_ = nullptr;
    QLabel* whereLabel_ = nullptr;
};

} // namespace kestrin::gui
