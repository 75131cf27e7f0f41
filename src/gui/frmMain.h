#pragma once
// The main window: opens a decoded application folder, shows the run's progress and errors, and
// lets the user browse the class tree with descriptions and pseudo-source, look elements up by
// path, follow reference chains, search, save and reload.

#include "app/AnalysisRun.h"
#include "app/SourceTextCache.h"
#include "app/unitAppConfig.h"
#include "app/unitClassFindHistory.h"
#include "code/CodePrinter.h"
#include "gui/Language.h"
#include "gui/QtMessageWindow.h"

#include <QElapsedTimer>
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace kestrin::gui {

class ClassTreeModel;
class CodePanes;
class CodePane;
class FindBar;
class TfrmSearch;
class TfrmFullTextSearch;
struct FullTextHit;
struct FullTextSetup;

// The questions and outside actions of the window. Left empty, each is the standard dialog or the
// desktop's action; tests and the screenshot tool answer them themselves.
struct WindowPrompts {
    // A Yes/No question; true for Yes.
    std::function<bool(const QString& Text, const QString& Caption)> Question;
    // An error message box.
    std::function<void(const QString& Text, const QString& Caption)> Error;
    // A message box that only informs (帮助 > 关于).
    std::function<void(const QString& Text, const QString& Caption)> Information;
    // The folder chooser; empty when cancelled.
    std::function<QString(const QString& Title)> ChooseFolder;
    // Shows a smali file in the user's editor.
    std::function<void(const QString& File)> OpenFile;
    // The font dialog, starting from Current; none when cancelled.
    std::function<std::optional<QFont>(const QFont& Current)> ChooseFont;
};

class TfrmMain : public QMainWindow, public AnalysisObserver {
    Q_OBJECT
public:
    explicit TfrmMain(WindowPrompts Prompts = {}, QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // Starts the analysis of a folder as the open command does; nothing while a run is going on.
    void OpenApkDir(const QString& Path);
    AnalysisRun& Analysis() { return run_; }
    TAppConfig& AppConfig() { return *FAppConfig; }

    // The element of the class tree's current node, or none.
    TSmaliBase* SelectedElement() const;
    // Makes the element's node current in the class tree (which describes it); false when it has none.
    bool SelectElement(TSmaliBase* Element);
    // How long the last run's end steps took on this thread, from the message that ended the run
    // to the filled tree and output pane (resolving references, counting, building the tree).
    qint64 EndStepsMs() const { return endStepsMs_; }
    // The class whose description is on display, or none.
    TSmaliClass* DescribedClass() const { return describedClass_; }

    // AnalysisObserver
    bool AskLoadSaved(std::u16string_view Text, std::u16string_view Caption) override;
    void ShowProgress(const UnicodeString* Text, int Total, int Done) override;
    void SetStatusText(std::u16string_view Text) override;
    void StartTimer() override;
    void StopTimer() override;
    void ModelReleasing() override;
    void RunStarted() override;
    void RunFinished() override;

    void RebuildClassTree();
    void UpdateCommandState();
    void RebuildOpenHistoryMenu();
    void ShowDeCompErrors();

    // Event handlers, public so that tests and the screenshot tool can drive what a user does.
    void menuitemOpenClick();
    void menuitemSaveClick();
    void menuitemSearchClick();
    // 搜索 > 全文搜索...: the full-text search dialog, opened or brought to the front.
    void menuitemFullTextSearchClick();
    TfrmFullTextSearch* FullTextForm() const;
    void menuitemOpenSmaliClick();
    // 文件 > 导出源代码...: every class's pseudo-source written below a chosen folder, with progress.
    void menuitemExportClick();
    void menuitemUseageClick();
    // 帮助 > 关于: the program's name and version (with the commit it was built from).
    void menuitemAboutClick();
    // The 视图 menu changed: kept in the configuration, and the described class printed again.
    void CodeViewChanged();
    void UpdateCodeViewItems();
    // 视图 > Smali 对照: the smali pane shown or hidden, kept in the configuration.
    void SmaliPaneChanged();
    // 视图 > 代码字体...: a font for both code panes, kept in the configuration.
    void menuitemCodeFontClick();
    // 视图 > 语言 / Language: the window's language, kept in the configuration.
    void LanguageChosen(UiLanguage Language);
    // A name followed from the code: its element selected in the tree, its path in the path box
    // and the path box's history; false when the tree has no node for it.
    bool OpenLinkedElement(TDoubleDirLinkListItem* Element);
    void OpenHistoryItemClick(int Tag);
    void EditFullPathEnter();
    void ListBoxClassSelectorEnter();
    void SpeedButtonPrevSearchClick(bool Prev);
    void TreeViewSourceChange();
    void FollowClick(int Tag);
    void TreeViewFollowResultDblClick();
    void BitBtnCloseFollowClick();
    void StartSearchClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // A new language: every fixed text, the output pane and the description put anew.
    void changeEvent(QEvent* Event) override;

private:
    void BuildMenus();
    void BuildControls();
    // Puts every fixed text of the window (menus, captions, buttons) in the window's language.
    void RetranslateUi();
    void UpdateCommandEnables();
    void ForgetModelViews();
    void ShowFollowResult(TStringObj* Result, TReferenceType Type, TSmaliBase* Followed);
    void ShowError(const QString& Text);
    // A file that could not be saved, with the system's reason.
    void ShowSaveError(const UnicodeString& File, int Error);
    void ApplyCodeFont(const QFont& Font);
    // What a full-text search looks through (Where: 0 smali, 1 pseudo-source, 2 both).
    FullTextSetup FullTextUnits(int Where);
    // Shows a hit: its class selected, its line under the cursor in its pane.
    void ShowFullTextHit(const FullTextHit& Hit);
    void StopFullTextSearch();

    WindowPrompts prompts_;
    ItemPtr<TAppConfig> FAppConfig;
    ItemPtr<TClassFindHistory> FClassSearchHistory;
    // Declared before the run: the run's threads post to it until the run has stopped.
    QtMessageWindow messages_;
    AnalysisRun run_;
    QTimer timer_;
    QElapsedTimer endSteps_;
    qint64 endStepsMs_ = -1;
    TSmaliClass* describedClass_ = nullptr;
    // How the code of the described class is printed, from the 视图 menu.
    CodeView codeView_;
    // A run has ended and its model is on display.
    bool analysed_ = false;
    QPointer<TfrmSearch> FSearchForm;
    QPointer<TfrmFullTextSearch> fullTextForm_;
    // The pseudo-source of every class as the last full-text search printed it, in tree order, and
    // the view it was printed in; kept until the model or the view changes.
    std::vector<std::string> sourceTexts_;
    CodeView sourceTextsView_;
    std::optional<SourceTextCache> sourceCache_;
    // The smali files below the analysed folder, listed at the first search of the analysis.
    std::optional<std::vector<UnicodeString>> smaliFiles_;

    ClassTreeModel* treeModel_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* searchMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* menuitemOpen = nullptr;
    QAction* menuitemSave = nullptr;
    QAction* menuitemClose = nullptr;
    QAction* menuitemExit = nullptr;
    QMenu* menuitemOpenHistory = nullptr;
    QAction* menuitemSearch = nullptr;
    QAction* menuitemFullTextSearch = nullptr;
    QAction* menuitemExport = nullptr;
    QAction* menuitemOpenSmali = nullptr;
    QAction* menuitemUseage = nullptr;
    QAction* menuitemAbout = nullptr;
    QAction* menuitemDirectives = nullptr;
    QAction* menuitemRegisters = nullptr;
    QAction* menuitemJava = nullptr;
    QAction* menuitemSmaliPane = nullptr;
    QAction* menuitemCodeFont = nullptr;
    // 视图 > 语言 / Language: one checkable item per language, the data its UiLanguage.
    QActionGroup* languageGroup_ = nullptr;
    QMenu* PopupMenuMain = nullptr;
    QAction* menuitemFollowInheritRef = nullptr;
    QAction* menuitemFollowDefineRef = nullptr;
    QAction* menuitemFollowInvokRef = nullptr;
    QAction* menuitemFollowFieldRef = nullptr;

    QLabel* Label2 = nullptr;
    QPushButton* BitBtnCloseFollow = nullptr;
    QLabel* outputCaption_ = nullptr;
    QLineEdit* EditFullPath = nullptr;
    QToolButton* SpeedButtonPrevSearch = nullptr;
    QToolButton* SpeedButtonNextSearch = nullptr;
    QStackedWidget* leftPane_ = nullptr;
    QTreeView* TreeViewSource = nullptr;
    CodePane* MemoClassInfo = nullptr;
    // The smali file of the described class, beside its pseudo-source, in step with it.
    CodePane* MemoSmali = nullptr;
    CodePanes* codePanes_ = nullptr;
    FindBar* findBar_ = nullptr;
    QPlainTextEdit* MemoOutput = nullptr;
    QGroupBox* GroupBoxFollowResult = nullptr;
    QLabel* LabelFollowResultCaption = nullptr;
    QTreeWidget* TreeViewFollowResult = nullptr;
    QListWidget* ListBoxClassSelector = nullptr;
    QFrame* PanelProgress = nullptr;
    QLabel* panelCaption_ = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* LabelDeCompiled = nullptr;
    QLabel* statusPanel_ = nullptr;
};

// The first of the families that exists here, for Chinese text: "Microsoft YaHei" where it is
// installed, otherwise a CJK family of the system.
QString ChineseFontFamily();
// A font of Family that falls back to that family where Family lacks a character.
QFont FontWithChineseFallback(const QString& Family);

} // namespace kestrin::gui
