// The main window driven as a user drives it, on the offscreen platform: a run on the embedded
// sample, the class tree, the description pane, the path box with its selector and history, the
// follow commands, the search dialog, opening a smali file, saving and loading, the configuration
// across two windows, closing during a run, and the corpus timings.

#include "TestSupport.h"

#include "app/Navigation.h"
#include "app/unitAppConfig.h"
#include "foundation/unitClassIDDef.h"
#include "gui/CodeHighlighter.h"
#include "gui/CodePane.h"
#include "gui/CodePanes.h"
#include "gui/QtText.h"
#include "gui/frmFullTextSearch.h"
#include "gui/frmMain.h"
#include "gui/frmSearch.h"
#include "platform/File.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrin::gui {

namespace fs = std::filesystem;

namespace {

// The path is fixed when the test is compiled. The counts (14 classes, 59 methods, 35 fields),
// member lists and smali line numbers expected further down come from this folder's files and must
// change with them.
const QString kSample = QStringLiteral(KESTRIN_SOURCE_DIR "/samples/demo-app");

// What the window asked and showed through its prompts.
struct PromptLog {
    // What Question returns. The default false stands for No, so a test that wants a saved
    // analysis loaded sets it to true before it opens the folder.
    bool answer = false;
    // Holds two kinds of entry in the order they came: questions as "caption|text" and folder
    // choosers as "folder|title". A check of its size counts both.
    QStringList questions;
    QStringList errors;
    QStringList notes; // what informing message boxes said
    QStringList openedFiles;
    // The default, an empty string, stands for a cancelled chooser.
    QString folder;            // what the folder chooser answers
    std::optional<QFont> font; // what the font dialog answers

    // Builds the callbacks the window uses in place of real dialogs, so no test blocks on a modal
    // box. The lambdas hold a plain pointer to this log: it must stay at its address and outlive
    // each window made with it. Assigning a new PromptLog to the same object is allowed, and later
    // prompts then land in the fresh lists.
    WindowPrompts Prompts() {
        WindowPrompts prompts;
        prompts.Question = [this](const QString& Text, const QString& Caption) {
            questions << Caption + QLatin1Char('|') + Text;
            return answer;
        };
        prompts.Error = [this](const QString& Text, const QString& Caption) {
            errors << Caption + QLatin1Char('|') + Text;
        };
        prompts.Information = [this](const QString& Text, const QString& Caption) {
            notes << Caption + QLatin1Char('|') + Text;
        };
        prompts.ChooseFolder = [this](const QString& Title) {
            questions << QStringLiteral("folder|") + Title;
            return folder;
        };
        prompts.OpenFile = [this](const QString& File) {
            openedFiles << File;
        };
        prompts.ChooseFont = [this](const QFont&) {
            return font;
        };
        return prompts;
    }
};

// Looks for a control by object name and type anywhere below the window. A miss aborts the whole
// test program, so callers use the pointer without a null check. Where absence is a valid outcome,
// as with a dialog that was closed, the tests call findChild themselves.
template <class T> T* Child(QWidget& Window, const char* Name) {
    T* child = Window.findChild<T*>(QString::fromLatin1(Name));
    if (!child)
        qFatal("no control %s", Name);
    return child;
}

// Works for both kinds of text control: the name is tried as a CodePane first and then as a
// QPlainTextEdit, where a wrong name ends in qFatal. Empty text gives an empty list, because split
// would return one empty string and a size of 0 could never be seen.
QStringList LinesOf(QWidget& Window, const char* Memo) {
    const auto* pane = Window.findChild<CodePane*>(QString::fromLatin1(Memo));
    const QString text = pane ? pane->Text() : Child<QPlainTextEdit>(Window, Memo)->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Polls every 10 ms and lets the event loop turn meanwhile, since the run's threads report to the
// window through posted messages; a plain sleep would hold these back. Returns false if the run
// still goes on at the timeout. With no run started it returns true at once, so it does not prove
// that one began.
bool WaitForRun(TfrmMain& Window, int TimeoutMs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (Window.Analysis().InDecompile() && clock.elapsed() < TimeoutMs)
        QTest::qWait(10);
    return !Window.Analysis().InDecompile();
}

// The texts of a node's children in the class tree.
QStringList ChildTexts(QTreeView* Tree, const QModelIndex& Parent) {
    // An invalid Parent stands for the invisible root, so ChildTexts(tree, {}) lists the top-level
    // nodes.
    QStringList texts;
    for (int row = 0; row < Tree->model()->rowCount(Parent); ++row)
        texts << Tree->model()->index(row, 0, Parent).data().toString();
    return texts;
}

// The node reached from the top by child texts.
QModelIndex NodeAt(QTreeView* Tree, const QStringList& Path) {
    // Starts at the root and goes down one level for each text, which must match whole, as in "com
    // [Package]". A text that is not found gives an invalid index. Handed on to ChildTexts, that
    // index lists the top level, so a wrong path shows up as a list holding just "Source".
    QModelIndex node;
    for (const QString& text : Path) {
        const QStringList texts = ChildTexts(Tree, node);
        // The first match wins: of siblings with equal texts, such as the two " [Implement]" nodes
        // of Item, the second cannot be reached this way.
        const qsizetype row = texts.indexOf(text);
        if (row < 0)
            return {};
        node = Tree->model()->index(static_cast<int>(row), 0, node);
    }
    return node;
}

// Counts what lies below Parent, without Parent itself: each child adds 1 and its own subtree. A
// root with one child that has two leaves gives 1 + 2 = 3.
int CountNodes(QAbstractItemModel* Model, const QModelIndex& Parent = {}) {
    int count = 0;
    for (int row = 0; row < Model->rowCount(Parent); ++row)
        count += 1 + CountNodes(Model, Model->index(row, 0, Parent));
    return count;
}

// Gives the texts NodeAt expects for a dotted class name: "com.kestrin.demo.MainActivity" becomes
// Source, com [Package], kestrin [Package], demo [Package], MainActivity [Class]. The last part is
// always marked as a class, so the result cannot lead to a package or a member.
QStringList ItemPath(const char* Class) {
    QStringList path{QStringLiteral("Source")};
    const QStringList parts = QString::fromLatin1(Class).split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size(); ++i)
        path << parts[i] + (i + 1 < parts.size() ? QStringLiteral(" [Package]") : QStringLiteral(" [Class]"));
    return path;
}

void PressEnter(QWidget* Widget) {
    QTest::keyClick(Widget, Qt::Key_Return);
}

// Writes a folder of Count generated classes, enough to keep a run busy for a while.
void WriteManyClasses(const fs::path& Folder, int Count) {
    // The folder matches the package gen in the class names. Each class gets 20 methods with a
    // branch in them, so a Count of 3000 means 60000 methods to work through.
    fs::create_directories(Folder / "smali" / "gen");
    for (int i = 0; i < Count; ++i) {
        std::ofstream out(Folder / "smali" / "gen" / ("C" + std::to_string(i) + ".smali"));
        out << ".class public Lgen/C" << i << ";\n.super Ljava/lang/Object;\n\n";
        for (int m = 0; m < 20; ++m)
            out << ".method public m" << m << "(I)I\n    .locals 2\n    const/4 v0, 0x1\n"
                << "    if-eqz p1, :cond_0\n    add-int v0, v0, p1\n    :cond_0\n    return v0\n.end method\n\n";
    }
}

} // namespace

// Qt Test runs each private slot as a test of its own, with init before it and cleanup after it,
// apart from those two. The fixture points APPDATA and TMPDIR into a fresh folder and records the
// prompts, so settings and saved analyses of one test do not reach the next. OpenSample makes a
// shown window and waits for its run; the tests then drive actions, slots and controls. QVERIFY
// and QCOMPARE by default return only from the function or lambda they stand in.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // The variables must be set before a window is made, as it reads its configuration from below
    // APPDATA. The tmp folder is created here because setting TMPDIR does not make it; the appdata
    // folder is left for the saving code to create.
    void init() {
        dir_.emplace();
        appData_.emplace("APPDATA", (dir_->path() / "appdata").c_str());
        tmpDir_.emplace("TMPDIR", (dir_->path() / "tmp").c_str());
        fs::create_directories(dir_->path() / "tmp");
        log_ = PromptLog();
    }

    // The order matters. The window goes first, because closing it writes the configuration, which
    // has to land in this test's folder. The environment objects follow in reverse order of their
    // making, and the folder object goes last, when no variable points into it any more.
    void cleanup() {
        window_.reset();
        tmpDir_.reset();
        appData_.reset();
        dir_.reset();
    }

    void aRunShowsCountsTreeAndStatus() {
        OpenSample();
        QCOMPARE(LinesOf(*window_, "MemoOutput"),
                 QStringList(
                     {QStringLiteral("没有错误发生"), QStringLiteral("  读取的类数量: 14 方法数量: 59 字段数量: 35")}));
        QVERIFY(log_.questions.isEmpty());
        // The start and the end of the status text are checked apart, since what stands between
        // them differs from run to run.
        QVERIFY(Child<QLabel>(*window_, "StatusBar1Panel0")->text().startsWith(QStringLiteral("反编译进程结束于 ")));
        QVERIFY(Child<QLabel>(*window_, "StatusBar1Panel0")->text().endsWith(QStringLiteral("秒")));
        QVERIFY(!Child<QFrame>(*window_, "PanelProgress")->isVisible());
        auto* tree = Tree();
        QVERIFY(tree->isEnabled());
        QCOMPARE(ChildTexts(tree, {}), QStringList{QStringLiteral("Source")});
        // Subpackages first, then classes, each by name, whatever order the workers mounted them in.
        QCOMPARE(ChildTexts(tree, NodeAt(tree, {"Source", "com [Package]", "kestrin [Package]", "demo [Package]"})),
                 QStringList({"model [Package]", "util [Package]", "BuildConfig [Class]", "MainActivity [Class]",
                              "MainActivity$Counter [Class]"}));
        // The two nodes without a name are Item's implements entries: with no name of their own,
        // the text is just a blank and the kind in brackets.
        const QStringList item = ChildTexts(tree, NodeAt(tree, ItemPath("com.kestrin.demo.model.Item")));
        // Members in the order the class declares them.
        QCOMPARE(item, QStringList({" [Implement]", " [Implement]", "MAX_COUNT [Field]", "count [Field]",
                                    "name [Field]", "price [Field]", "<init> [Method]", "add [Method]",
                                    "count [Method]", "describe [Method]", "getName [Method]", "total [Method]"}));
        // Every element has its node: 14 classes, 59 methods, 35 fields, their packages, the
        // implements and annotation elements, and the source.
        QVERIFY(CountNodes(tree->model()) > 14 + 59 + 35);
        // The top node starts collapsed. The children checked above were read from the model,
        // which does not need the view to show them.
        QVERIFY(!tree->isExpanded(tree->model()->index(0, 0)));
        QVERIFY(Action("menuitemSearch")->isEnabled());
        QVERIFY(Action("menuitemOpen")->isEnabled());
    }

    void helpAboutNamesTheVersion() {
        window_ = std::make_unique<TfrmMain>(log_.Prompts());
        QMenu* help = nullptr;
        for (QAction* menu : window_->menuBar()->actions())
            if (menu->text() == QStringLiteral("帮助[&H]"))
                help = menu->menu();
        // help stays null when no menu has exactly that caption; the test must stop here before
        // the pointer is used.
        QVERIFY(help);
        QVERIFY(help->actions().contains(Action("menuitemAbout")));
        Action("menuitemAbout")->trigger();
        QCOMPARE(log_.notes.size(), 1);
        // The pattern fixes the shape and not the values: three numbers with dots, then optionally
        // a commit of 12 hex digits that may carry -dirty, then a line break. What comes after the
        // first line is not checked.
        QVERIFY2(
            QRegularExpression(
                QStringLiteral("^关于 Kestrin\\|Kestrin \\d+\\.\\d+\\.\\d+( \\(commit [0-9a-f]{12}(-dirty)?\\))?\n"))
                .match(log_.notes.at(0))
                .hasMatch(),
            qPrintable(log_.notes.at(0)));
    }

    // English through 视图 > 语言 / Language and back: the menus, a message box, the dialogs
    // left open and the output pane (whose lines come from below the window) follow at once; the
    // choice outlives the window.
    void languageSwitchesEveryTextAndBack() {
        OpenSample();
        // The dialog and the find bar are opened before the switch, so the checks cover texts that
        // already exist and not only those made in the new language.
        window_->menuitemSearchClick();
        auto* form = window_->findChild<TfrmSearch*>(QStringLiteral("frmSearch"));
        QVERIFY(form);
        Action("actionFindInCode")->trigger(); // the find bar in sight
        const auto menuTitles = [this] {
            QStringList titles;
            for (QAction* menu : window_->menuBar()->actions())
                titles << menu->text();
            return titles;
        };
        // Chinese characters, CJK punctuation and fullwidth forms lie at U+3000 or above, while
        // Latin letters, digits and marks such as the ellipsis (U+2026) lie below it. The test
        // asks about single UTF-16 units, which is enough for that.
        const auto chineseIn = [](const QString& Text) {
            return std::any_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
        };
        QCOMPARE(menuTitles(), QStringList({"文件[&F]", "搜索[&S]", "视图(&V)", "帮助[&H]"}));
        QVERIFY(Action("menuitemLanguageChinese")->isChecked());

        // The windows hear of the new language through posted events.
        const auto choose = [this](const char* Language) {
            Action(Language)->trigger();
            // Delivers the waiting LanguageChange events, and no other kind, to all receivers now.
            // Without it the checks after choose would still see the old texts, as the event loop
            // has not turned.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        };
        choose("menuitemLanguageEnglish");
        QCOMPARE(menuTitles(), QStringList({"&File", "&Search", "&View", "&Help"}));
        QCOMPARE(Action("menuitemOpen")->text(), QStringLiteral("&Open..."));
        QCOMPARE(Action("menuitemFollowInvokRef")->text(), QStringLiteral("Follow Method Calls..."));
        QVERIFY(Action("menuitemLanguageEnglish")->isChecked());
        QVERIFY(!Action("menuitemLanguageChinese")->isChecked());
        // The run ended before the switch, so its lines are shown anew in English without another
        // run.
        QCOMPARE(LinesOf(*window_, "MemoOutput"),
                 QStringList({"No errors occurred", "  Classes read: 14 methods: 59 fields: 35"}));
        QCOMPARE(form->windowTitle(), QStringLiteral("Search"));
        // Searching with an empty box raises an error prompt, which shows what language message
        // boxes speak.
        form->BitBtnStartSearch->click();
        QCOMPARE(log_.errors, QStringList{QStringLiteral("Error|Enter what to search for")});
        // No Chinese left on the window or the open dialog but the languages' own names: in every
        // menu, and on every control in sight (a hidden one is given its text when it shows).
        for (QWidget* top : {static_cast<QWidget*>(window_.get()), static_cast<QWidget*>(form)}) {
            for (QAction* action : top->findChildren<QAction*>())
                if (!action->objectName().startsWith(QStringLiteral("menuitemLanguage")))
                    QVERIFY2(!chineseIn(action->text()) && !chineseIn(action->toolTip()), qPrintable(action->text()));
            for (QMenu* menu : top->findChildren<QMenu*>())
                QVERIFY2(menu->objectName() == QStringLiteral("menuLanguage") || !chineseIn(menu->title()),
                         qPrintable(menu->title()));
            for (QLabel* label : top->findChildren<QLabel*>())
                QVERIFY2(!label->isVisible() || !chineseIn(label->text()), qPrintable(label->text()));
            for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
                QVERIFY2(!button->isVisible() || (!chineseIn(button->text()) && !chineseIn(button->toolTip())),
                         qPrintable(button->text()));
            for (QGroupBox* box : top->findChildren<QGroupBox*>())
                QVERIFY2(!box->isVisible() || !chineseIn(box->title()), qPrintable(box->title()));
        }

        // Kept: a window opened later speaks English from the start.
        window_.reset();
        // Starts the notes at zero again: notes.value(0) is then the English About text and
        // notes.value(1) the Chinese one after the switch back.
        log_ = PromptLog();
        window_ = std::make_unique<TfrmMain>(log_.Prompts());
        QCOMPARE(menuTitles().value(0), QStringLiteral("&File"));
        QVERIFY(Action("menuitemLanguageEnglish")->isChecked());
        Action("menuitemAbout")->trigger();
        // value(0) gives an empty string if no note came, so the check fails in the normal way
        // instead of running past the end of the list.
        QVERIFY2(log_.notes.value(0).startsWith(QStringLiteral("About Kestrin|Kestrin ")),
                 qPrintable(log_.notes.value(0)));

        choose("menuitemLanguageChinese");
        QCOMPARE(menuTitles(), QStringList({"文件[&F]", "搜索[&S]", "视图(&V)", "帮助[&H]"}));
        window_->OpenApkDir(kSample);
        QVERIFY(WaitForRun(*window_));
        QCOMPARE(LinesOf(*window_, "MemoOutput").value(0), QStringLiteral("没有错误发生"));
        Action("menuitemAbout")->trigger();
        QVERIFY(log_.notes.value(1).startsWith(QStringLiteral("关于 Kestrin|")));
        // The old window must be gone before the new one is made. Without the reset, make_unique
        // would run first and the new window could read the configuration before the old one has
        // written it. English was the choice kept earlier, so Chinese after this restart shows
        // that the newer choice replaced it.
        window_.reset();
        window_ = std::make_unique<TfrmMain>(log_.Prompts());
        QCOMPARE(menuTitles().value(0), QStringLiteral("文件[&F]"));
    }

    void openCommandProgressAndAnEmptyFolder() {
        window_ = std::make_unique<TfrmMain>(log_.Prompts());
        window_->show();
        window_->menuitemOpenClick(); // cancelled
        QCOMPARE(log_.questions, QStringList{QStringLiteral("folder|请选择 APKTool 释放出 APK 的目录")});
        QVERIFY(!window_->Analysis().InDecompile());

        // A folder with nothing but res in it has no smali to read. The run still starts and ends
        // as usual, with three zero counts and no error.
        const fs::path empty = dir_->path() / "empty";
        fs::create_directories(empty / "res");
        log_.folder = QString::fromStdString(empty.string());
        window_->menuitemOpenClick();
        QVERIFY(window_->Analysis().InDecompile());
        // The zero counts and the single history entry further down show that this call changed
        // nothing.
        window_->OpenApkDir(kSample); // refused while the run goes on
        QVERIFY(WaitForRun(*window_));
        QCOMPARE(
            LinesOf(*window_, "MemoOutput"),
            QStringList({QStringLiteral("没有错误发生"), QStringLiteral("  读取的类数量: 0 方法数量: 0 字段数量: 0")}));
        QCOMPARE(Child<QMenu>(*window_, "menuitemOpenHistory")->actions().size(), 1);

        // 120 of 300 files still queued: 180 handed out, 60 %.
        const UnicodeString text = u"正在反编译所有 Smali 文件(总计 300 个)，请稍候";
        window_->ShowProgress(&text, 300, 180);
        auto* panel = Child<QFrame>(*window_, "PanelProgress");
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), QSize(593, 169));
        // The panel is centred in the window's outer frame with integer division: a frame 1033
        // wide gives (1033 - 593) / 2 = 220. A test with doubles could be half a pixel off for an
        // even width.
        QCOMPARE(panel->pos(),
                 QPoint((window_->frameGeometry().width() - 593) / 2, (window_->frameGeometry().height() - 169) / 2));
        QCOMPARE(Child<QLabel>(*window_, "LabelDeCompiled")->text(), QStringLiteral("180"));
        QCOMPARE(Child<QProgressBar>(*window_, "ProgressBar")->value(), 60);
        QCOMPARE(Child<QLabel>(*window_, "PanelProgressCaption")->text(), ToQString(text));
    }

    void selectingDescribesTheClassOnceAndSetsTheFollowItems() {
        OpenSample();
        auto* tree = Tree();
        auto* memo = Child<CodePane>(*window_, "MemoClassInfo");
        tree->setCurrentIndex(NodeAt(tree, ItemPath("com.kestrin.demo.MainActivity")));
        QStringList lines = LinesOf(*window_, "MemoClassInfo");
        QCOMPARE(lines.value(0), QStringLiteral("Name: MainActivity [Class]"));
        QCOMPARE(lines.value(1), QStringLiteral("FullName: com.kestrin.demo.MainActivity"));
        QVERIFY(lines.contains(QStringLiteral("  package com.kestrin.demo;")));
        QVERIFY(lines.contains(QStringLiteral("  public  class MainActivity extends android.app.Activity {")));
        // The contains check above has to come first: for a missing line indexOf gives -1, and
        // at(-2) would be out of range. The line before the package line is blank and parts the
        // names from the code.
        QCOMPARE(lines.at(lines.indexOf(QStringLiteral("  package com.kestrin.demo;")) - 1), QString());
        QCOMPARE(Child<QLineEdit>(*window_, "EditFullPath")->text(), QStringLiteral("com.kestrin.demo.MainActivity"));
        // The kind of node decides which follow commands are offered: a class gets inheritance and
        // definitions, a method gets calls, and a field gets none of these three.
        QVERIFY(Action("menuitemFollowInheritRef")->isEnabled());
        QVERIFY(Action("menuitemFollowDefineRef")->isEnabled());
        QVERIFY(!Action("menuitemFollowInvokRef")->isEnabled());

        // A field and then a method of the same class leave the pane as it is.
        const uint64_t shown = memo->Generation();
        // Counts reloads since the class was first shown. A generation also changes when the same
        // text is set again, which comparing the lines would miss.
        const auto reloads = [&] {
            return memo->Generation() - shown;
        };
        const QModelIndex cls = NodeAt(tree, ItemPath("com.kestrin.demo.MainActivity"));
        const QStringList members = ChildTexts(tree, cls);
        // ChildTexts lists children in row order, so the position in the list is the row in the
        // tree.
        tree->setCurrentIndex(tree->model()->index(static_cast<int>(members.indexOf("TAG [Field]")), 0, cls));
        QVERIFY(!Action("menuitemFollowInheritRef")->isEnabled());
        QVERIFY(!Action("menuitemFollowDefineRef")->isEnabled());
        QVERIFY(!Action("menuitemFollowInvokRef")->isEnabled());
        tree->setCurrentIndex(tree->model()->index(static_cast<int>(members.indexOf("onCreate [Method]")), 0, cls));
        QVERIFY(Action("menuitemFollowInvokRef")->isEnabled());
        QVERIFY(!Action("menuitemFollowDefineRef")->isEnabled());
        QCOMPARE(reloads(), uint64_t{0});

        // A package changes neither the pane nor the path box and disables all three.
        tree->setCurrentIndex(NodeAt(tree, {"Source", "com [Package]"}));
        QCOMPARE(reloads(), uint64_t{0});
        QCOMPARE(Child<QLineEdit>(*window_, "EditFullPath")->text(), QStringLiteral("com.kestrin.demo.MainActivity"));
        QVERIFY(!Action("menuitemFollowInheritRef")->isEnabled());
        QVERIFY(!Action("menuitemFollowInvokRef")->isEnabled());

        // Another class reloads it.
        tree->setCurrentIndex(NodeAt(tree, ItemPath("com.kestrin.demo.model.Item")));
        QCOMPARE(LinesOf(*window_, "MemoClassInfo").value(0), QStringLiteral("Name: Item [Class]"));
        QCOMPARE(reloads(), uint64_t{1});
    }

    void pathBoxFindsSlashesAndDotsAndTheSelectorObeysEnterAndEscape() {
        OpenSample();
        auto* edit = Child<QLineEdit>(*window_, "EditFullPath");
        auto* list = Child<QListWidget>(*window_, "ListBoxClassSelector");
        QCOMPARE(list->geometry(), QRect(56, 33, 403, 121));
        // Both spellings must lead to the same single hit: slashes count as dots, and blanks or
        // tabs around the path are dropped.
        for (const char* path : {"com/kestrin/demo/model/Item", "  com.kestrin.demo.model.Item\t"}) {
            edit->setText(QString::fromLatin1(path));
            PressEnter(edit);
            QVERIFY2(list->isVisible(), path);
            QCOMPARE(list->count(), 1);
            QCOMPARE(list->item(0)->text(), QStringLiteral("Item [Class]"));
            // The first hit is selected as soon as the list opens. That is why Enter alone accepts
            // it further down, with no arrow key before it.
            QCOMPARE(list->currentRow(), 0);
            // Escape leaves the list hidden for the next round; otherwise its isVisible check
            // would pass without a new search.
            QTest::keyClick(list, Qt::Key_Escape);
            QVERIFY(!list->isVisible());
        }
        // This time the hit is accepted: the class is selected and described, and the box changes
        // from the typed slashes to the dotted full name.
        edit->setText(QStringLiteral("com/kestrin/demo/model/Item"));
        PressEnter(edit);
        PressEnter(list);
        QVERIFY(!list->isVisible());
        QCOMPARE(window_->SelectedElement()->FullName(), std::string("com.kestrin.demo.model.Item"));
        QCOMPARE(LinesOf(*window_, "MemoClassInfo").value(0), QStringLiteral("Name: Item [Class]"));
        QCOMPARE(edit->text(), QStringLiteral("com.kestrin.demo.model.Item"));

        // The path the box now shows finds the class again; a path that matches nothing shows nothing.
        PressEnter(edit);
        QVERIFY(list->isVisible());
        QTest::keyClick(list, Qt::Key_Escape);
        edit->setText(QStringLiteral("com.kestrin.nothing.Here"));
        PressEnter(edit);
        QVERIFY(!list->isVisible());
        // A search without a hit leaves the typed text as it is, so it can be corrected.
        QCOMPARE(edit->text(), QStringLiteral("com.kestrin.nothing.Here"));
    }

    void historyButtonsReplayEarlierPaths() {
        OpenSample();
        auto* edit = Child<QLineEdit>(*window_, "EditFullPath");
        auto* list = Child<QListWidget>(*window_, "ListBoxClassSelector");
        // Four searches make three history entries: the second Item is not added again and does
        // not move, which leaves Item, Shape, MathUtil. From MathUtil one step back gives Shape
        // and the next Item; two steps forward lead to MathUtil again.
        const QStringList paths{"com.kestrin.demo.model.Item", "com.kestrin.demo.model.Shape",
                                "com.kestrin.demo.model.Item", "com/kestrin/demo/util/MathUtil"};
        for (const QString& path : paths) {
            edit->setText(path);
            PressEnter(edit);
            // Escape closes the list without choosing, yet the path is in the history already: a
            // search enters it, not the choice of a hit.
            QTest::keyClick(list, Qt::Key_Escape);
        }
        window_->SpeedButtonPrevSearchClick(true);
        QCOMPARE(edit->text(), QStringLiteral("com.kestrin.demo.model.Shape"));
        // A step through the history searches again, so the list opens with the hits of the older
        // path.
        QVERIFY(list->isVisible());
        QCOMPARE(list->item(0)->text(), QStringLiteral("Shape [Class]"));
        window_->SpeedButtonPrevSearchClick(true);
        QCOMPARE(edit->text(), QStringLiteral("com.kestrin.demo.model.Item"));
        window_->SpeedButtonPrevSearchClick(true); // at the start: nothing moves
        QCOMPARE(edit->text(), QStringLiteral("com.kestrin.demo.model.Item"));
        window_->SpeedButtonPrevSearchClick(false);
        window_->SpeedButtonPrevSearchClick(false);
        // This path was typed with slashes and comes back with dots.
        QCOMPARE(edit->text(), QStringLiteral("com.kestrin.demo.util.MathUtil"));
        window_->SpeedButtonPrevSearchClick(false); // at the end
        QCOMPARE(edit->text(), QStringLiteral("com.kestrin.demo.util.MathUtil"));
    }

    // Goes through the follow commands one after another on one window. FollowClick takes the kind
    // of chain: 1 is inheritance, 2 the uses of a type and 3 the calls, as the captions show. The
    // result box takes the place of the class tree while it is shown, and leaves either by a
    // double click on a result, which moves the selection, or by its button, which does not.
    void followCommandsShowTheChainAndLeadBackIntoTheTree() {
        OpenSample();
        auto* box = Child<QGroupBox>(*window_, "GroupBoxFollowResult");
        auto* follow = Child<QTreeWidget>(*window_, "TreeViewFollowResult");
        QCOMPARE(box->title(), QStringLiteral("跟踪结果"));

        QVERIFY(SelectPath("com.kestrin.demo.model.Item"));
        window_->FollowClick(1); // nothing inherits from Item
        // An empty result is told in a prompt, and the box stays hidden so that the class tree
        // remains in view.
        QCOMPARE(log_.errors, QStringList{QStringLiteral("错误|没有跟踪到结果")});
        QVERIFY(!box->isVisible());

        window_->FollowClick(2);
        QVERIFY(box->isVisible());
        QVERIFY(!Tree()->isVisible());
        QCOMPARE(Child<QLabel>(*window_, "LabelFollowResultCaption")->text(),
                 QStringLiteral("以下是 类型定义链 的跟踪结果"));
        QCOMPARE(follow->topLevelItemCount(), 1);
        QTreeWidgetItem* top = follow->topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("Item"));
        QStringList users;
        for (int i = 0; i < top->childCount(); ++i)
            users << top->child(i)->text(0);
        QVERIFY(users.contains(QStringLiteral("lastAdded [Field]")));
        QVERIFY(top->isExpanded());

        // Double click on the field: the class tree shows it and the box goes.
        QTreeWidgetItem* field = top->child(static_cast<int>(users.indexOf(QStringLiteral("lastAdded [Field]"))));
        follow->setCurrentItem(field);
        // An item view gets its mouse events through the viewport, and visualItemRect is in the
        // viewport's coordinates. The field has a usable rectangle only because its parent is
        // expanded, as checked above.
        const QPoint at = follow->visualItemRect(field).center();
        QTest::mousePress(follow->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(follow->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(follow->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!box->isVisible());
        QVERIFY(Tree()->isVisible());
        // The selection is the field itself, while the pane describes the class that holds it:
        // members have no description of their own.
        QCOMPARE(window_->SelectedElement()->FullName(), std::string("com.kestrin.demo.model.Inventory.lastAdded"));
        QCOMPARE(LinesOf(*window_, "MemoClassInfo").value(0), QStringLiteral("Name: Inventory [Class]"));

        // Inheritance and calls; the close button.
        QVERIFY(SelectPath("com.kestrin.demo.model.Shape"));
        window_->FollowClick(1);
        QCOMPARE(Child<QLabel>(*window_, "LabelFollowResultCaption")->text(),
                 QStringLiteral("以下是 继承链 的跟踪结果"));
        // The levels nest as the classes do: Rect extends Shape, and Square extends Rect.
        QCOMPARE(follow->topLevelItem(0)->child(0)->text(0), QStringLiteral("Rect [Class]"));
        QCOMPARE(follow->topLevelItem(0)->child(0)->child(0)->text(0), QStringLiteral("Square [Class]"));
        Child<QPushButton>(*window_, "BitBtnCloseFollow")->click();
        QVERIFY(!box->isVisible());
        // The close button only hides the box, so Shape is still the selected element.
        QCOMPARE(window_->SelectedElement()->FullName(), std::string("com.kestrin.demo.model.Shape"));

        QVERIFY(SelectPath("com.kestrin.demo.model.Item.total"));
        window_->FollowClick(3);
        QCOMPARE(Child<QLabel>(*window_, "LabelFollowResultCaption")->text(),
                 QStringLiteral("以下是 调用链 的跟踪结果"));
        QVERIFY(follow->topLevelItem(0)->childCount() > 0);

        // A field: the methods that read and write it, marked; offered for fields only.
        QVERIFY(!Action("menuitemFollowFieldRef")->isEnabled());
        QVERIFY(SelectPath("com.kestrin.demo.model.Item.count"));
        QVERIFY(Action("menuitemFollowFieldRef")->isEnabled());
        QVERIFY(!Action("menuitemFollowInvokRef")->isEnabled());
        Action("menuitemFollowFieldRef")->trigger();
        QStringList accesses;
        for (int i = 0; i < follow->topLevelItem(0)->childCount(); ++i)
            accesses << follow->topLevelItem(0)->child(i)->text(0);
        // A method is listed once for each way it uses the field. add both reads and writes count,
        // so it appears twice, the read (读) before the write (写); the constructor only writes it.
        QCOMPARE(accesses,
                 (QStringList{QStringLiteral("<init> [Method] (写)"), QStringLiteral("add [Method] (读)"),
                              QStringLiteral("add [Method] (写)"), QStringLiteral("count [Method] (读)"),
                              QStringLiteral("describe [Method] (读)"), QStringLiteral("total [Method] (读)")}));
        QVERIFY(SelectPath("com.kestrin.demo.MainActivity.TAG"));
        Action("menuitemFollowFieldRef")->trigger();
        QCOMPARE(log_.errors.value(0), QStringLiteral("错误|没有跟踪到结果"));
        log_.errors.clear();
    }

    void openCurrentFileHandsOverThePathOfTheClassFile() {
        // A folder whose name would mean something to a shell.
        const fs::path odd = dir_->path() / "a\"b;touch pwned&";
        fs::copy(fs::path(KESTRIN_SOURCE_DIR) / "samples" / "demo-app", odd, fs::copy_options::recursive);
        OpenFolder(QString::fromStdString(odd.string()));
        QVERIFY(SelectPath("com.kestrin.demo"));
        window_->menuitemOpenSmaliClick();
        // A package has no file of its own, so nothing is handed over.
        QVERIFY(log_.openedFiles.isEmpty());
        // A method leads to the file of the class that declares it.
        QVERIFY(SelectPath("com.kestrin.demo.MainActivity.onCreate"));
        window_->menuitemOpenSmaliClick();
        QCOMPARE(log_.openedFiles.size(), 1);
        // fs::equivalent asks whether both paths reach the same file on disk, so a different
        // spelling of the path does not matter.
        const fs::path opened = log_.openedFiles.front().toStdString();
        QVERIFY(fs::equivalent(opened, odd / "smali" / "com" / "kestrin" / "demo" / "MainActivity.smali"));
        // The folder's name holds the command "touch pwned" between separators. Had a shell read
        // the path, a file of that name would lie in the working folder or in the test's folder.
        QVERIFY(!fs::exists("pwned") && !fs::exists(dir_->path() / "pwned"));

        // With the follow box shown, the file is that of its selected node.
        QVERIFY(SelectPath("com.kestrin.demo.model.Shape"));
        window_->FollowClick(1);
        auto* follow = Child<QTreeWidget>(*window_, "TreeViewFollowResult");
        follow->setCurrentItem(follow->topLevelItem(0)->child(0));
        window_->menuitemOpenSmaliClick();
        QVERIFY(log_.openedFiles.last().endsWith(QStringLiteral("/model/Rect.smali")));
    }

    void searchDialogListsResultsAndChoosingOneSelectsIt() {
        window_ = std::make_unique<TfrmMain>(log_.Prompts());
        // The three commands follow the state of the run: with no analysis there is nothing to
        // search, during a run searching, saving and opening are all off, and searching comes back
        // when the run has ended.
        QVERIFY(!Action("menuitemSearch")->isEnabled());
        window_->OpenApkDir(kSample);
        QVERIFY(!Action("menuitemSearch")->isEnabled());
        QVERIFY(!Action("menuitemSave")->isEnabled());
        QVERIFY(!Action("menuitemOpen")->isEnabled());
        QVERIFY(WaitForRun(*window_));
        QVERIFY(Action("menuitemSearch")->isEnabled());

        window_->menuitemSearchClick();
        auto* form = window_->findChild<TfrmSearch*>(QStringLiteral("frmSearch"));
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("搜索"));
        form->BitBtnStartSearch->click();
        QCOMPARE(log_.errors, QStringList{QStringLiteral("错误|请指定搜索内容")});

        // Item has a field and a method that are both called count. The dotted path finds the
        // field, also with blanks around it; the form "class/method" together with the method
        // option, set below, finds the method.
        form->EditSearch->setText(QStringLiteral(" com.kestrin.demo.model.Item.count "));
        form->BitBtnStartSearch->click();
        QCOMPARE(form->ResultCount(), 1);
        QCOMPARE(form->ListResults->topLevelItem(0)->text(1), QStringLiteral("Field"));
        form->findChildren<QRadioButton*>().at(3)->setChecked(true); // 函数: "class/method"
        form->EditSearch->setText(QStringLiteral("com.kestrin.demo.model.Item/count"));
        form->BitBtnStartSearch->click();
        QCOMPARE(form->ResultCount(), 1);
        QCOMPARE(form->ListResults->topLevelItem(0)->text(1), QStringLiteral("Method"));
        QCOMPARE(form->ListResults->topLevelItem(0)->text(2), QStringLiteral("com.kestrin.demo.model.Item.count"));
        // Emits the signal itself, so the test does not depend on which click or key activates an
        // item in the style at hand.
        emit form->ListResults->itemActivated(form->ListResults->topLevelItem(0), 0);
        // Compares pointers and not names: a result refers to the very element of the loaded
        // model.
        QCOMPARE(window_->SelectedElement(), form->ResultAt(0));
        QCOMPARE(LinesOf(*window_, "MemoClassInfo").value(0), QStringLiteral("Name: Item [Class]"));

        // Closing frees the dialog; the next use makes a fresh one.
        form->BitBtnClose->click();
        // The dialog is destroyed only when the event loop turns, after the click has returned, so
        // the check is retried. From here on form must not be used any more.
        QTRY_VERIFY(!window_->findChild<TfrmSearch*>(QStringLiteral("frmSearch")));
        window_->menuitemSearchClick();
        QVERIFY(window_->findChild<TfrmSearch*>(QStringLiteral("frmSearch")));
    }

    void savedAnalysisLoadsAfterYesAndParsesAfterNo() {
        OpenSample();
        window_->menuitemSaveClick();
        // The name comes from AnalysisKeyOf for the opened folder. The test builds it in the same
        // way, as the window does not tell where it saved.
        const fs::path saved = dir_->path() / "appdata" / "Kestrin" /
                               platform::UnicodeToAnsi(AnalysisRun::AnalysisKeyOf(FromQString(kSample)));
        QVERIFY(fs::exists(saved));

        // Yes loads the saved analysis, and the output has to read just as it did after parsing.
        log_.answer = true;
        window_->OpenApkDir(kSample);
        QVERIFY(WaitForRun(*window_));
        QCOMPARE(log_.questions,
                 QStringList{QStringLiteral("确认是否重新解析|您指定的APK包已经解析过，是否直接读取解析文件？")});
        QCOMPARE(LinesOf(*window_, "MemoOutput"),
                 QStringList(
                     {QStringLiteral("没有错误发生"), QStringLiteral("  读取的类数量: 14 方法数量: 59 字段数量: 35")}));
        QVERIFY(SelectPath("com.kestrin.demo.MainActivity"));
        QVERIFY(LinesOf(*window_, "MemoClassInfo").contains(QStringLiteral("  package com.kestrin.demo;")));

        log_.answer = false;
        window_->OpenApkDir(kSample);
        QVERIFY(WaitForRun(*window_));
        // One question for each of the two reopenings. The very first opening found nothing saved
        // and asked none, as the single question compared above shows.
        QCOMPARE(log_.questions.size(), 2);
        QVERIFY(Child<QLabel>(*window_, "StatusBar1Panel0")->text().startsWith(QStringLiteral("反编译进程结束于 ")));
        QCOMPARE(LinesOf(*window_, "MemoOutput").size(), 2);
    }

    // Yes on a current saved analysis shows its tree at once and reads each class as it is looked at:
    // the tree, once all of it is expanded, the counts, a class's description and the follows are
    // those of the whole analysis.
    void aCurrentSavedAnalysisShowsAtOnceAndReadsClassesAsTheyAreLookedAt() {
        OpenSample();
        // Walks the model depth first and indents by two blanks for each level, so two results are
        // equal only if nesting and order agree as well as the names. expandAll comes first
        // because a loaded analysis fills in its nodes as they are looked at.
        const auto treeTexts = [this] {
            Tree()->expandAll();
            QStringList texts;
            // A std::function, because a lambda cannot call itself through an auto variable whose
            // type is still being deduced.
            std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
                for (int row = 0; row < Tree()->model()->rowCount(parent); ++row) {
                    const QModelIndex index = Tree()->model()->index(row, 0, parent);
                    texts << QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
                    walk(index, depth + 1);
                }
            };
            walk({}, 0);
            return texts;
        };
        const auto follow = [this](const char* Path, int Kind) {
            if (!SelectPath(Path))
                return QStringList{QStringLiteral("not found")};
            window_->FollowClick(Kind);
            QStringList texts;
            std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
                texts << item->text(0);
                for (int i = 0; i < item->childCount(); ++i)
                    walk(item->child(i));
            };
            auto* tree = Child<QTreeWidget>(*window_, "TreeViewFollowResult");
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                walk(tree->topLevelItem(i));
            // Closing the result box brings the class tree back for the next step.
            Child<QPushButton>(*window_, "BitBtnCloseFollow")->click();
            return texts;
        };
        // The values to compare with are taken from the parsed analysis before the loaded one
        // replaces it. They are plain texts, as pointers to elements would not outlive the
        // reopening.
        const QStringList output = LinesOf(*window_, "MemoOutput");
        QVERIFY(SelectPath("com.kestrin.demo.model.Inventory"));
        const QStringList described = LinesOf(*window_, "MemoClassInfo");
        const QStringList calls = follow("com.kestrin.demo.model.Item.total", 3);
        const QStringList tree = treeTexts();
        window_->menuitemSaveClick();

        log_.answer = true;
        window_->OpenApkDir(kSample);
        QVERIFY(WaitForRun(*window_));
        // Partial says that not all classes have been read. It is asked again after one class has
        // been described, which shows that looking at a class does not bring in the rest.
        QVERIFY(window_->Analysis().Root()->Partial());
        QCOMPARE(LinesOf(*window_, "MemoOutput"), output);
        QVERIFY(SelectPath("com.kestrin.demo.model.Inventory"));
        QCOMPARE(LinesOf(*window_, "MemoClassInfo"), described);
        QVERIFY(window_->Analysis().Root()->Partial());
        QCOMPARE(follow("com.kestrin.demo.model.Item.total", 3), calls);
        // Comes last, since expanding the whole tree asks for all its nodes and would spoil the
        // Partial checks above.
        QCOMPARE(treeTexts(), tree);
    }

    // Yes on a folder whose smali changed since its analysis was saved brings the analysis up to
    // date, and the full-text search reads the pseudo-source as it is now, not the text kept beside
    // the saved analysis for what it held.
    void aSavedAnalysisIsBroughtUpToDateAndSearchedAsItIsNow() {
        // The test changes a smali file, so it works on a copy: the sample itself is shared with
        // the other tests and lies in the source folder.
        const fs::path copy = dir_->path() / "demo-copy";
        fs::copy(fs::path(KESTRIN_SOURCE_DIR) / "samples" / "demo-app", copy, fs::copy_options::recursive);
        const QString folder = QString::fromStdString(copy.string());
        OpenFolder(folder);
        window_->menuitemSaveClick();
        log_.answer = true;
        window_->OpenApkDir(folder);
        QVERIFY(WaitForRun(*window_));
        // Runs one search through the form and returns the number of lines found. Index 1 limits
        // it to the pseudo-source; 0 would mean the smali files and 2 both. The form is asked for
        // on each call, as the folder is reopened between the two.
        const auto sourceHits = [&](const QString& pattern) {
            Action("menuitemFullTextSearch")->trigger();
            TfrmFullTextSearch* form = window_->FullTextForm();
            form->EditPattern->setText(pattern);
            form->ComboWhere->setCurrentIndex(1);
            form->CheckRegex->setChecked(false);
            QTest::mouseClick(form->ButtonStart, Qt::LeftButton);
            // On a timeout the macro leaves with a bare return, which does not compile in a lambda
            // that returns a count. The inner lambda returns nothing and takes it; the timeout is
            // still recorded as a failure, and the outer lambda goes on to return its count.
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 30000);
            }();
            return form->ListHits->topLevelItemCount();
        };
        QCOMPARE(sourceHits(QStringLiteral("kestrinMarker")), 0);
        // The search has left its text in a file named like the saved analysis with .text added.
        // That kept text knows nothing of the method appended next, so finding the method shows
        // that the text was not used for the changed class.
        QVERIFY(
            fs::exists(fs::path(dir_->path() / "appdata" / "Kestrin" /
                                (platform::UnicodeToAnsi(AnalysisRun::AnalysisKeyOf(FromQString(folder))) + ".text"))));

        std::ofstream(copy / "smali/com/kestrin/demo/util/MathUtil.smali", std::ios::app)
            << "\n.method public static kestrinMarker()V\n    .locals 0\n    return-void\n.end method\n";
        window_->OpenApkDir(folder);
        QVERIFY(WaitForRun(*window_));
        // The one hit is the appended method. A 0 here, as in the search before the change, would
        // mean that the old text was searched.
        QCOMPARE(sourceHits(QStringLiteral("kestrinMarker")), 1);
    }

    void configurationKeepsGeometryAndHistoryAcrossWindows() {
        const fs::path file = dir_->path() / "appdata" / "Kestrin" / "Kestrin.config";
        {
            // The inner block ends this window, and with that its configuration is written, before
            // the second one is made and reads it.
            TfrmMain first(log_.Prompts());
            // The width a window has when there is no configuration yet.
            QCOMPARE(first.size().width(), 1033);
            QVERIFY(Child<QMenu>(first, "menuitemOpenHistory")->actions().isEmpty());
            first.move(40, 50);
            first.resize(900, 640);
            first.OpenApkDir(kSample);
            QVERIFY(WaitForRun(first));
            QCOMPARE(Child<QMenu>(first, "menuitemOpenHistory")->actions().size(), 1);
        }
        QVERIFY(fs::exists(file));
        TfrmMain second(log_.Prompts());
        QCOMPARE(second.pos(), QPoint(40, 50));
        QCOMPARE(second.size(), QSize(900, 640));
        const QList<QAction*> history = Child<QMenu>(second, "menuitemOpenHistory")->actions();
        QCOMPARE(history.size(), 1);
        // The entry shows the canonical path, without links or dot parts, however the folder was
        // given.
        QCOMPARE(history.front()->text(), QDir(kSample).canonicalPath());
        QCOMPARE(history.front()->data().toInt(), 256);
        // Choosing the entry opens its folder again without a folder chooser.
        history.front()->trigger();
        QVERIFY(WaitForRun(second));
        QCOMPARE(LinesOf(second, "MemoOutput").value(0), QStringLiteral("没有错误发生"));
    }

    // Saving that fails shows the file and the system's reason, for the analysis and for the
    // configuration the window writes when it closes.
    // 视图 > 调试指令 prints the debug directives where they stand, 视图 > 寄存器名称 the registers as
    // written instead of their debug names, and both choices outlive the window.
    void theViewOptionsChangeTheCodeAndAreKept() {
        const auto paramLines = [](const QStringList& lines) {
            return std::count_if(lines.begin(), lines.end(),
                                 [](const QString& l) { return l.trimmed().startsWith(QStringLiteral(".param")); });
        };
        // Finds the declaration and not a call: it asks for a blank before the name, where a call
        // through a class or an object has a dot. Returns a null string if there is no such line.
        const auto fillTo = [](const QStringList& lines) {
            for (const QString& l : lines)
                if (l.contains(QStringLiteral(" fillTo(")))
                    return l.trimmed();
            return QString();
        };
        OpenSample();
        auto* directives = window_->findChild<QAction*>(QStringLiteral("menuitemDirectives"));
        auto* registers = window_->findChild<QAction*>(QStringLiteral("menuitemRegisters"));
        QVERIFY(directives && directives->isCheckable() && !directives->isChecked());
        QVERIFY(registers && registers->isCheckable() && !registers->isChecked());
        QVERIFY(SelectPath("com.kestrin.demo.util.StockPolicy"));
        const QStringList plain = LinesOf(*window_, "MemoClassInfo");
        QCOMPARE(paramLines(plain), 0);
        QCOMPARE(fillTo(plain),
                 QStringLiteral("public static void fillTo(com.kestrin.demo.model.Item item, int target) {"));
        directives->trigger();
        const QStringList full = LinesOf(*window_, "MemoClassInfo");
        // The text grows by the same 12 lines that now start with .param, of which there were none
        // before, so the option adds these and leaves the rest of the code standing.
        QCOMPARE(paramLines(full), 12);
        QCOMPARE(full.size(), plain.size() + 12);
        // The directives are still on, so this also shows that the two options work together. P0
        // and P1 take the places of item and target in the head.
        registers->trigger();
        QCOMPARE(fillTo(LinesOf(*window_, "MemoClassInfo")),
                 QStringLiteral("public static void fillTo(com.kestrin.demo.model.Item P0, int P1) {"));
        // The choices are written when the window closes, so it has to go before the next one is
        // made.
        window_.reset();
        TfrmMain again(log_.Prompts());
        QVERIFY(again.findChild<QAction*>(QStringLiteral("menuitemDirectives"))->isChecked());
        QVERIFY(again.findChild<QAction*>(QStringLiteral("menuitemRegisters"))->isChecked());
    }

    // 视图 > Java 代码 shows the class as Java (short names, imports, variables), leaves the
    // pseudo-source's own options aside while it is on, and outlives the window.
    void theJavaViewShowsJavaAndIsKept() {
        OpenSample();
        auto* java = window_->findChild<QAction*>(QStringLiteral("menuitemJava"));
        auto* registers = window_->findChild<QAction*>(QStringLiteral("menuitemRegisters"));
        QVERIFY(java && java->isCheckable() && !java->isChecked());
        QCOMPARE(java->text(), QStringLiteral("Java 代码"));
        QVERIFY(SelectPath("com.kestrin.demo.util.StockPolicy"));
        // Compares whole lines apart from the blanks around them, so a longer line that merely
        // contains the text does not count.
        const auto has = [](const QStringList& lines, const QString& text) {
            return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.trimmed() == text; });
        };
        // Checked before the switch too, or the check after it would prove nothing: the
        // pseudo-source writes full class names and has no such import.
        QVERIFY(!has(LinesOf(*window_, "MemoClassInfo"), QStringLiteral("import com.kestrin.demo.model.Item;")));
        java->trigger();
        const QStringList shown = LinesOf(*window_, "MemoClassInfo");
        QVERIFY2(has(shown, QStringLiteral("import com.kestrin.demo.model.Item;")), qPrintable(shown.join('\n')));
        QVERIFY(has(shown, QStringLiteral("public static void fillTo(Item item, int target) {")));
        QVERIFY(has(shown, QStringLiteral("while (item.count() < target) {")));
        // Register names are an option of the pseudo-source, so it cannot be chosen while Java is
        // shown. The window opened at the end must start in that state, with the Java view already
        // on.
        QVERIFY(!registers->isEnabled());
        // The smali pane follows a Java line as it follows the pseudo-source's, and a method chosen
        // in the tree brings its Java head.
        auto* code = Child<CodePane>(*window_, "MemoClassInfo");
        auto* smali = Child<CodePane>(*window_, "MemoSmali");
        // For a text that does not occur this gives shown.size(), one past the last line, and not
        // -1.
        const auto lineOf = [&](const QString& text) {
            return static_cast<int>(
                std::find_if(shown.begin(), shown.end(), [&](const QString& l) { return l.trimmed() == text; }) -
                shown.begin());
        };
        code->SetCursor({lineOf(QStringLiteral("item.add(1);")), 0});
        // The same three smali lines that the pseudo-source's "item.add(1);" stands for, counted
        // from 0.
        QCOMPARE(CodePanes::HighlightedLines(*smali), (std::vector<int>{111, 112, 113}));
        const TSearchResult found =
            window_->Analysis().Root()->Search("com.kestrin.demo.util.StockPolicy.fillTo", stAll, {});
        // found.front() is reached only if the list is not empty, as && stops at the first false.
        QVERIFY(!found.empty() && window_->SelectElement(found.front()));
        QCOMPARE(code->Cursor().Line, lineOf(QStringLiteral("public static void fillTo(Item item, int target) {")));
        window_.reset();
        TfrmMain again(log_.Prompts());
        QVERIFY(again.findChild<QAction*>(QStringLiteral("menuitemJava"))->isChecked());
        QVERIFY(!again.findChild<QAction*>(QStringLiteral("menuitemRegisters"))->isEnabled());
    }

    // The smali pane beside the pseudo-source follows the line under the cursor both ways, a member
    // chosen in the tree brings its head into view, and hiding the pane outlives the window.
    void theSmaliPaneFollowsTheCodeBothWays() {
        OpenSample();
        QVERIFY(SelectPath("com.kestrin.demo.util.StockPolicy"));
        auto* code = Child<CodePane>(*window_, "MemoClassInfo");
        auto* smali = Child<CodePane>(*window_, "MemoSmali");
        QVERIFY(!smali->isHidden());
        QVERIFY(smali->Text().startsWith(QStringLiteral(".class public final Lcom/kestrin/demo/util/StockPolicy;")));
        const QStringList lines = LinesOf(*window_, "MemoClassInfo");
        const auto lineOf = [&](const QString& text) {
            return static_cast<int>(
                std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.trimmed() == text; }) -
                lines.begin());
        };
        // Column 0 will do, since the highlight depends on the line alone.
        const auto putCursor = [](CodePane* pane, int line) {
            pane->SetCursor({line, 0});
        };
        using Highlighted = std::vector<int>;

        // "item.add(1);" stands for smali lines 112-114 (0-based 111-113).
        const int add = lineOf(QStringLiteral("item.add(1);"));
        // For a text not found lineOf gives lines.size(); this keeps such a value from being used
        // as a cursor line.
        QVERIFY(add < lines.size());
        putCursor(code, add);
        QCOMPARE(CodePanes::HighlightedLines(*smali), (Highlighted{111, 112, 113}));
        QCOMPARE(CodePanes::HighlightedLines(*code), Highlighted{add});
        // A brace stands for nothing.
        putCursor(code, add + 1);
        // The old highlight is taken away and does not stay behind from the line before.
        QCOMPARE(CodePanes::HighlightedLines(*smali), Highlighted{});

        // Smali line 113 is the call's; 105, the loop's first, its head's (which stands for
        // 105-116 but the call's lines).
        putCursor(smali, 112);
        QCOMPARE(CodePanes::HighlightedLines(*code), Highlighted{add});
        QCOMPARE(CodePanes::HighlightedLines(*smali), Highlighted{112});
        putCursor(smali, 104);
        QCOMPARE(CodePanes::HighlightedLines(*code),
                 Highlighted{lineOf(QStringLiteral("while (item.count() < target) {"))});

        // A method chosen in the tree: its head under the cursor, its smali lines highlighted.
        const TSearchResult found =
            window_->Analysis().Root()->Search("com.kestrin.demo.util.StockPolicy.fillTo", stAll, {});
        QVERIFY(!found.empty());
        QVERIFY(window_->SelectElement(found.front()));
        QCOMPARE(code->Cursor().Line,
                 lineOf(QStringLiteral("public static void fillTo(com.kestrin.demo.model.Item item, int target) {")));
        QCOMPARE(CodePanes::HighlightedLines(*smali), Highlighted{96});

        auto* pane = window_->findChild<QAction*>(QStringLiteral("menuitemSmaliPane"));
        QVERIFY(pane && pane->isCheckable() && pane->isChecked());
        pane->trigger();
        QVERIFY(smali->isHidden());
        window_.reset();
        TfrmMain again(log_.Prompts());
        QVERIFY(!again.findChild<QAction*>(QStringLiteral("menuitemSmaliPane"))->isChecked());
        // isHidden asks for the pane's own state. isVisible would be false here in any case,
        // because this second window is never shown.
        QVERIFY(Child<CodePane>(again, "MemoSmali")->isHidden());
    }

    // Both panes are coloured, each line as it comes into view: a long class shows at once.
    void theCodePanesAreColouredAsTheyComeIntoView() {
        OpenSample();
        QVERIFY(SelectPath("com.kestrin.demo.util.StockPolicy"));
        auto* code = Child<CodePane>(*window_, "MemoClassInfo");
        auto* smali = Child<CodePane>(*window_, "MemoSmali");
        // Lets the panes lay out and paint. A line has no formats before that, so the checks below
        // would find nothing.
        QApplication::processEvents();
        const CodeColours colours(code->palette());
        const auto formatsOf = [](CodePane* pane, int line) {
            return pane->LaidOutFormats(line);
        };
        // Looks for one range that fits exactly in start, length and colour. The expected colours
        // come from the pane's own palette, so the test holds for a light and a dark one.
        const auto hasRange = [&](CodePane* pane, int line, int start, int length, const QColor& colour) {
            const QList<QTextLayout::FormatRange> formats = formatsOf(pane, line);
            return std::any_of(formats.begin(), formats.end(), [&](const QTextLayout::FormatRange& r) {
                return r.start == start && r.length == length && r.format.foreground().color() == colour;
            });
        };
        const QStringList lines = LinesOf(*window_, "MemoClassInfo");
        const int package = static_cast<int>(lines.indexOf(QStringLiteral("  package com.kestrin.demo.util;")));
        QVERIFY(package >= 0);
        // The ranges can be counted off the lines. In "  package ..." the keyword starts at 2 and
        // has 7 letters. In ".class public final L..." the directive has 6 characters, and the
        // type starts at 6 + 1 + 6 + 1 + 5 + 1 = 20 and is 35 long, with its leading L and its
        // semicolon.
        QVERIFY(hasRange(code, package, 2, 7, colours.Of(TCodeSpanKind::Keyword)));
        QVERIFY(hasRange(smali, 0, 0, 6, colours.Of(SmaliTokenKind::Directive)));
        QVERIFY(hasRange(smali, 0, 20, 35, colours.Of(SmaliTokenKind::Type)));

        // The last return is out of view: not coloured until it comes into view.
        const int last = static_cast<int>(lines.lastIndexOf(QRegularExpression(QStringLiteral("^ *return .*"))));
        // Secures what the next check rests on: a line this far down is out of view at first, so
        // having no formats means that it was not drawn yet.
        QVERIFY(last > 60);
        QVERIFY(formatsOf(code, last).isEmpty());
        code->SetCursor({last, 0});
        code->EnsureCursorVisible();
        // Scrolling only asks for a repaint, and the formats come with that paint, so the check is
        // retried while events are handled.
        QTRY_VERIFY(!formatsOf(code, last).isEmpty());
    }

    // Ctrl+click on a method, field or type name selects its element and puts its path in the path
    // box and its history, which Alt+Left and Alt+Right step through; hovering a name shows its
    // full name; a right click on one offers the follow commands for it.
    void namesInTheCodeLeadToTheirElements() {
        OpenSample();
        QVERIFY(SelectPath("com.kestrin.demo.util.StockPolicy"));
        auto* code = Child<CodePane>(*window_, "MemoClassInfo");
        auto* path = Child<QLineEdit>(*window_, "EditFullPath");
        // A point inside the first character of the word after the text at the start of the line.
        const auto pointOf = [&](const QString& lineText, const QString& before) {
            // The lines are read anew on each call, because a click may have brought another class
            // into the pane and the line numbers with it.
            const QStringList lines = LinesOf(*window_, "MemoClassInfo");
            const int line = static_cast<int>(
                std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.trimmed() == lineText; }) -
                lines.begin());
            if (line >= lines.size())
                qFatal("no line %s", qPrintable(lineText));
            // The column right behind the given text. If "item.add(1);" is indented by 12 blanks,
            // "item." is found at 12 and the column is 12 + 5 = 17, the a of add. The text has to
            // occur in the line: a -1 from indexOf would give a wrong column without any error.
            const CodePane::Position cursor{line, static_cast<int>(lines[line].indexOf(before) + before.size())};
            code->SetCursor(cursor);
            // Only a line in view has a place that can be clicked, so the pane is scrolled before
            // the rectangle is taken.
            code->EnsureCursorVisible();
            const QRect at = code->CursorRect(cursor);
            // Two pixels to the right of the character's left edge and at half the line's height,
            // so the point is on the character and not on the border to the one before.
            return QPoint(at.left() + 2, at.center().y());
        };
        const auto ctrlClick = [&](QPoint at) {
            QTest::mouseClick(code->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        };

        ctrlClick(pointOf(QStringLiteral("item.add(1);"), QStringLiteral("item.")));
        QCOMPARE(QString::fromUtf8(window_->SelectedElement()->FullName()),
                 QStringLiteral("com.kestrin.demo.model.Item.add"));
        QCOMPARE(path->text(), QStringLiteral("com.kestrin.demo.model.Item.add"));
        // The click has led into another class: the pane now holds Item's text, and the next
        // pointOf looks for its line there.
        QCOMPARE(QString::fromUtf8(window_->DescribedClass()->FullName()),
                 QStringLiteral("com.kestrin.demo.model.Item"));

        ctrlClick(pointOf(QStringLiteral("int(this.count) = count;"), QStringLiteral("this.")));
        QCOMPARE(path->text(), QStringLiteral("com.kestrin.demo.model.Item.count"));
        // Item also has a method count with the same full name, so only the ClassID tells that the
        // field was selected.
        QCOMPARE(window_->SelectedElement()->ClassID(), ClassIDs::TSmaliField);

        const QPoint countable = pointOf(QStringLiteral("public  class Item extends java.lang.Object implements "
                                                        "com.kestrin.demo.model.Countable {"),
                                         QStringLiteral("implements "));
        // The event is made and sent by hand, so the test need not move a pointer and wait for the
        // hover delay. It carries the point twice, in the viewport's coordinates and on the
        // screen.
        QHelpEvent hover(QEvent::ToolTip, countable, code->viewport()->mapToGlobal(countable));
        QApplication::sendEvent(code->viewport(), &hover);
        QCOMPARE(QToolTip::text(), QStringLiteral("com.kestrin.demo.model.Countable"));
        ctrlClick(countable);
        QCOMPARE(path->text(), QStringLiteral("com.kestrin.demo.model.Countable"));

        auto* back = Child<QAction>(*window_, "actionGoBack");
        auto* forward = Child<QAction>(*window_, "actionGoForward");
        QCOMPARE(back->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
        QCOMPARE(forward->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Right));
        // The last entries of the history are Item.add, Item.count and Countable, one for each
        // click. One step back therefore gives Item.count, and one forward Countable again.
        back->trigger();
        QCOMPARE(path->text(), QStringLiteral("com.kestrin.demo.model.Item.count"));
        // The step has searched again and opened the selector list; it is hidden so that it does
        // not lie over the code for the steps that follow.
        Child<QListWidget>(*window_, "ListBoxClassSelector")->hide();
        forward->trigger();
        QCOMPARE(path->text(), QStringLiteral("com.kestrin.demo.model.Countable"));
        Child<QListWidget>(*window_, "ListBoxClassSelector")->hide();

        // A right click on a name: its element selected and the follow commands offered for it.
        QVERIFY(SelectPath("com.kestrin.demo.util.StockPolicy"));
        // The point is on the first letter of the full type name behind the bracket, the c of com.
        // The whole dotted name counts as one name, so this gives the class Item and not the
        // package com.
        const QPoint item =
            pointOf(QStringLiteral("public static void fillTo(com.kestrin.demo.model.Item item, int target) {"),
                    QStringLiteral("fillTo("));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, item, code->viewport()->mapToGlobal(item));
        QApplication::sendEvent(code->viewport(), &menu);
        QCOMPARE(QString::fromUtf8(window_->SelectedElement()->FullName()),
                 QStringLiteral("com.kestrin.demo.model.Item"));
        // The menu must open without waiting for a choice, or sendEvent above would not have
        // returned. It is then found as the active popup, and closed at the end so that it does
        // not stay open into the next test.
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QVERIFY(Action("menuitemFollowInheritRef")->isEnabled());
        popup->close();
    }

    // 视图 > 代码字体... sets the font of both code panes, and the choice outlives the window; a
    // cancelled dialog changes nothing.
    void theCodeFontIsChosenOnceForBothPanes() {
        OpenSample();
        auto* code = Child<CodePane>(*window_, "MemoClassInfo");
        auto* smali = Child<CodePane>(*window_, "MemoSmali");
        const QFont before = code->font();
        // log_.font is still empty, which stands for a cancelled dialog.
        Action("menuitemCodeFont")->trigger();
        QCOMPARE(code->font(), before);
        log_.font = QFont(QStringLiteral("DejaVu Sans Mono"), 11);
        Action("menuitemCodeFont")->trigger();
        // The family is checked on one pane and the size on the other, as a single choice has to
        // reach both. family() gives the name that was asked for, so the font need not be
        // installed.
        QCOMPARE(code->font().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(smali->font().pointSize(), 11);
        window_.reset();
        TfrmMain again(log_.Prompts());
        QCOMPARE(Child<CodePane>(again, "MemoSmali")->font().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(Child<CodePane>(again, "MemoClassInfo")->font().pointSize(), 11);
    }

    // F3 opens the find bar under the code panes; the text is found in the pane last used, round
    // the end, with the match's place among all of them; Shift+F3 goes back; Escape closes it.
    void theFindBarFindsInThePaneLastUsed() {
        OpenSample();
        QVERIFY(SelectPath("com.kestrin.demo.util.StockPolicy"));
        auto* code = Child<CodePane>(*window_, "MemoClassInfo");
        auto* smali = Child<CodePane>(*window_, "MemoSmali");
        auto* bar = Child<QWidget>(*window_, "FindBar");
        auto* find = Child<QAction>(*window_, "actionFindInCode");
        auto* previous = Child<QAction>(*window_, "actionFindPreviousInCode");
        QCOMPARE(find->shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(previous->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
        QVERIFY(bar->isHidden());
        // The focus decides which pane the bar searches, and the cursor at the start makes the
        // first match number 1.
        code->setFocus();
        code->SetCursor({});
        find->trigger();
        QVERIFY(!bar->isHidden());
        auto* text = Child<QLineEdit>(*window_, "EditFind");
        auto* count = Child<QLabel>(*window_, "LabelFindCount");
        const int inCode = static_cast<int>(code->Text().count(QStringLiteral("item.count()")));
        // With a single match, next and previous would both stay at 1/1 and the steps below would
        // show nothing.
        QVERIFY(inCode >= 2);
        // The search runs while the text is typed: the first match is selected with neither Enter
        // nor F3. It stays at the first match as the text grows and does not move on with each
        // letter.
        QTest::keyClicks(text, QStringLiteral("item.count()"));
        QCOMPARE(code->SelectedText(), QStringLiteral("item.count()"));
        QCOMPARE(count->text(), QStringLiteral("1/%1").arg(inCode));
        // With the text already found the command goes on to the next match. For 3 matches the
        // label would read 1/3, 2/3, 1/3 and, round the start, 3/3.
        find->trigger();
        QCOMPARE(count->text(), QStringLiteral("2/%1").arg(inCode));
        previous->trigger();
        QCOMPARE(count->text(), QStringLiteral("1/%1").arg(inCode));
        previous->trigger(); // round the start to the last match
        QCOMPARE(count->text(), QStringLiteral("%1/%1").arg(inCode));

        // In the smali pane, the same bar looks there.
        smali->setFocus();
        smali->SetCursor({});
        text->setText(QStringLiteral("invoke-static"));
        find->trigger();
        QVERIFY(smali->HasSelection());
        QCOMPARE(smali->SelectedText(), QStringLiteral("invoke-static"));
        QVERIFY(count->text().startsWith(QStringLiteral("1/")));
        text->setText(QStringLiteral("no such text anywhere"));
        find->trigger();
        QCOMPARE(count->text(), QStringLiteral("0/0"));
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(bar->isHidden());
    }

    // 搜索 > 全文搜索 finds a text in the smali files and the pseudo-source, lists each line with
    // where it is, and a double click shows the line in its pane with the match selected; a bad
    // expression says why, and a new search replaces the one running.
    void theFullTextSearchListsLinesAndShowsThem() {
        OpenSample();
        QAction* open = Action("menuitemFullTextSearch");
        QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        QVERIFY(open->isEnabled());
        open->trigger();
        TfrmFullTextSearch* form = window_->FullTextForm();
        QVERIFY(form && form->isVisible());
        // Runs one search to its end. where is the index in the box: 0 for the smali files, 1 for
        // the pseudo-source, 2 for both. The lambda returns nothing, so the retry macro can stand
        // in it directly; after a timeout it is the lambda that ends, and the test goes on with
        // what was listed.
        const auto search = [&](const QString& pattern, int where, bool regex = false) {
            form->EditPattern->setText(pattern);
            form->ComboWhere->setCurrentIndex(where);
            form->CheckRegex->setChecked(regex);
            QTest::mouseClick(form->ButtonStart, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 30000);
        };
        const auto column = [&](int row, int col) {
            return form->ListHits->topLevelItem(row)->text(col);
        };

        search(QStringLiteral("fillTo"), 2);
        const int rows = form->ListHits->topLevelItemCount();
        QVERIFY(rows >= 4);
        QCOMPARE(static_cast<int>(form->Hits().size()), rows);
        // The order of the rows does not depend on which file was searched first: the smali hits
        // come before those of the pseudo-source. The double clicks below rely on it when they
        // take the first row for smali and the last one for code.
        QCOMPARE(column(0, 0), QStringLiteral("smali/com/kestrin/demo/util/StockPolicy.smali"));
        QCOMPARE(column(rows - 1, 0), QStringLiteral("com.kestrin.demo.util.StockPolicy.java"));
        QCOMPARE(form->LabelStatus->text(), QStringLiteral("找到 %1 处").arg(rows));
        for (int row = 0; row < rows; ++row)
            QVERIFY2(column(row, 2).contains(QStringLiteral("fillTo")), qPrintable(column(row, 2)));

        // A line of the pseudo-source, then one of the smali file: each in its pane, the match selected.
        auto* code = Child<CodePane>(*window_, "MemoClassInfo");
        auto* smali = Child<CodePane>(*window_, "MemoSmali");
        form->ListHits->setCurrentItem(form->ListHits->topLevelItem(rows - 1));
        emit form->ListHits->itemDoubleClicked(form->ListHits->topLevelItem(rows - 1), 0);
        QCOMPARE(QString::fromUtf8(window_->DescribedClass()->FullName()),
                 QStringLiteral("com.kestrin.demo.util.StockPolicy"));
        QCOMPARE(code->SelectedText(), QStringLiteral("fillTo"));
        // Column 2 holds the line in full, so it can be compared with the line under the cursor.
        QCOMPARE(code->Line(code->Cursor().Line).toString(), column(rows - 1, 2));
        emit form->ListHits->itemDoubleClicked(form->ListHits->topLevelItem(0), 0);
        QCOMPARE(smali->SelectedText(), QStringLiteral("fillTo"));
        QCOMPARE(smali->Cursor().Line + 1, column(0, 1).toInt());

        // Smali files alone, a regular expression, letters in either case.
        search(QStringLiteral("^\\.METHOD PUBLIC STATIC FILLTO"), 0, true);
        QCOMPARE(form->ListHits->topLevelItemCount(), 1);
        search(QStringLiteral("(fillTo"), 2, true);
        QVERIFY(form->LabelStatus->text().startsWith(QStringLiteral("表达式有误：missing closing parenthesis")));
        // The failed search empties the list, so the hit of the search before does not stand
        // beside the error.
        QCOMPARE(form->ListHits->topLevelItemCount(), 0);
        search(QStringLiteral("no such text anywhere"), 2);
        QCOMPARE(form->LabelStatus->text(), QStringLiteral("没有找到"));

        // A search started while one runs replaces it: only the new one's hits are listed.
        form->EditPattern->setText(QStringLiteral("invoke"));
        form->ComboWhere->setCurrentIndex(2);
        form->CheckRegex->setChecked(false);
        form->Start();
        form->EditPattern->setText(QStringLiteral("Item"));
        // The second call follows the first with no return to the event loop between them, which
        // the search lambda with its wait could not do.
        form->Start();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 30000);
        // The list must not be empty, or the loop below would pass without checking a single hit.
        // A line with "invoke" but without "item" would be left over from the first search.
        QVERIFY(form->ListHits->topLevelItemCount() > 0);
        for (const FullTextHit& hit : form->Hits())
            QVERIFY2(hit.Text.contains(QStringLiteral("item"), Qt::CaseInsensitive), qPrintable(hit.Text));

        // The window closed while a search runs: the search stops before the model goes.
        form->EditPattern->setText(QStringLiteral("v0"));
        form->Start();
        // Makes sure that the search is still going, as otherwise closing the window would not
        // test anything.
        QVERIFY(form->Running());
        window_.reset();
    }

    // 文件 > 导出源代码... writes every class below the chosen folder and says so; a cancelled
    // chooser writes nothing; a folder that cannot be made shows the file and the reason.
    void theExportWritesEveryClassBelowTheChosenFolder() {
        OpenSample();
        QAction* exportAction = Action("menuitemExport");
        QVERIFY(exportAction->isEnabled());
        const fs::path out = dir_->path() / "exported";
        log_.folder.clear();
        exportAction->trigger();
        QVERIFY(!fs::exists(out));

        // The folder does not exist yet, as the check above has shown, so the export has to make
        // it.
        log_.folder = QString::fromStdString(out.string());
        exportAction->trigger();
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            files += entry.is_regular_file() ? 1 : 0;
        // One file for each class, nested ones included: MainActivity$Counter has a file of its
        // own beside that of MainActivity.
        QCOMPARE(static_cast<int>(files), window_->Analysis().ClassCount());
        QVERIFY(fs::is_regular_file(out / "com/kestrin/demo/MainActivity$Counter.java"));
        QCOMPARE(window_->statusBar()->currentMessage(),
                 QStringLiteral("已导出 %1 个类的源代码到 %2").arg(files).arg(log_.folder));
        QVERIFY(log_.errors.isEmpty());

        const fs::path blocked = dir_->path() / "blocked";
        std::ofstream(blocked) << "a file where the folder should be";
        log_.folder = QString::fromStdString(blocked.string());
        exportAction->trigger();
        // The failure is told once for the whole export and not once for each of its classes.
        QCOMPARE(log_.errors.size(), 1);
        QVERIFY2(log_.errors.front().startsWith(QStringLiteral("错误|无法写入文件 %1").arg(log_.folder)),
                 qPrintable(log_.errors.front()));
        log_.errors.clear();
    }

    void failedSavesShowTheFileAndTheReason() {
        const fs::path blocked = dir_->path() / "blocked";
        // A regular file in place of the folder makes saving fail for each user, even one who may
        // write everywhere, which a folder without write permission would not do.
        std::ofstream(blocked) << "a file where the application-data folder should be";
        {
            // Takes the place of the value set by init for this block. It must outlive the window
            // inside, because closing the window writes the configuration and looks for the folder
            // then.
            test::ScopedEnv appData("APPDATA", blocked.c_str());
            {
                TfrmMain window(log_.Prompts());
                window.OpenApkDir(kSample);
                QVERIFY(WaitForRun(window));
                window.menuitemSaveClick();
                const QString file = QString::fromStdString(
                    (blocked / "Kestrin" / platform::UnicodeToAnsi(AnalysisRun::AnalysisKeyOf(FromQString(kSample))))
                        .string());
                // "Not a directory" is the system's text for ENOTDIR, the error for a path that
                // leads through a regular file.
                QCOMPARE(log_.errors, QStringList{QStringLiteral("错误|无法保存文件 %1：Not a directory").arg(file)});
                // Cleared so that an error found after the inner block can come only from closing
                // the window.
                log_.errors.clear();
            }
            // The window is gone by now, and on its way out it has reported the configuration it
            // could not write. The log therefore has to outlive the window.
            QCOMPARE(log_.errors,
                     QStringList{QStringLiteral("错误|无法保存文件 %1：Not a directory")
                                     .arg(QString::fromStdString((blocked / "Kestrin" / "Kestrin.config").string()))});
        }
    }

    void smaliFilesOpenByTheBytesOfTheirNames() {
        // File names are bytes and need not be UTF-8. The byte 0xff never occurs in UTF-8, so a
        // plain conversion to text would lose it; the URL has to carry it as %FF, just as it
        // carries the blank as %20.
        const QUrl url = LocalFileUrl(platform::PathFromNative("/tmp/a b/Bad\xff.smali"));
        QCOMPARE(url.toEncoded(), QByteArray("file:///tmp/a%20b/Bad%FF.smali"));
        QCOMPARE(LocalFileUrl(u"/tmp/目录/A.smali").toLocalFile(), QStringLiteral("/tmp/目录/A.smali"));
    }

    void aStoredWidthOfZeroKeepsTheDefaultGeometry() {
        {
            // Writes a configuration by hand in which the width alone is never set. The window
            // must then ignore the stored height as well: 200 would fail the check for more than
            // 570 below.
            auto config = MakeItem<TAppConfig>();
            config->SetMainWndLeft(300);
            config->SetMainWndTop(300);
            config->SetMainWndHeight(200);
            config->OpenHistory();
            config->SaveConfig();
        }
        TfrmMain window(log_.Prompts());
        QCOMPARE(window.width(), 1033);
        QVERIFY(window.height() > 570);
    }

    void closingDuringARunStopsItsThreadsFirst() {
        const fs::path many = dir_->path() / "many";
        WriteManyClasses(many, 3000);
        for (const bool duringEnumeration : {true, false}) {
            window_ = std::make_unique<TfrmMain>(log_.Prompts());
            window_->show();
            window_->OpenApkDir(QString::fromStdString(many.string()));
            QVERIFY(window_->Analysis().InDecompile());
            if (!duringEnumeration)
                QTRY_VERIFY_WITH_TIMEOUT(
                    Child<QLabel>(*window_, "StatusBar1Panel0")->text().startsWith(QStringLiteral("反编译进程起始于")),
                    60000);
            // While the run goes on the tree is disabled and the progress panel shows, so the
            // window is known to close in the middle of it.
            QVERIFY(!Child<QTreeView>(*window_, "TreeViewSource")->isEnabled());
            QVERIFY(Child<QFrame>(*window_, "PanelProgress")->isVisible());
            QElapsedTimer clock;
            // Times the closing alone. The 30 seconds are a ceiling against hanging and not the
            // time it should take.
            clock.start();
            window_.reset();
            QVERIFY2(clock.elapsed() < 30000, "closing waited too long for the run");
            QTest::qWait(50); // messages the stopped threads posted are dropped with the window
        }
        // A run after that starts and ends normally.
        OpenSample();
        QCOMPARE(LinesOf(*window_, "MemoOutput").value(0), QStringLiteral("没有错误发生"));
    }

    // The code pane on its own: lines kept whole however long (drawn up to a limit), a '\r' before a
    // line's end not shown, the find going both ways, and selection and copy from the keyboard.
    void theCodePaneKeepsEveryLineWhole() {
        CodePane pane;
        pane.resize(400, 200);
        pane.show();
        const QString longLine = QStringLiteral("x").repeated(30000) + QStringLiteral("needle");
        // Makes four lines: "first", "second needle", one of 30000 + 6 characters, and "last". The
        // first two end in "\r\n", the third in a plain "\n".
        pane.SetText(QStringLiteral("first\r\nsecond needle\r\n") + longLine + QStringLiteral("\nlast"));
        QCOMPARE(pane.LineCount(), 4);
        QCOMPARE(pane.Line(0), QStringLiteral("first"));
        QCOMPARE(pane.Line(2).size(), longLine.size());
        QCOMPARE(pane.Line(3), QStringLiteral("last"));

        // Found past the drawn part of the long line; backward from the start rounds nowhere.
        QVERIFY(pane.Find(QStringLiteral("NEEDLE"), false));
        // The cursor ends up behind the match and the anchor in front of it: "second " has 7
        // characters, so the word runs from 7 to 13. Capitals in the search text make no
        // difference.
        QCOMPARE(pane.Cursor(), (CodePane::Position{1, 13}));
        QVERIFY(pane.Find(QStringLiteral("needle"), false));
        QCOMPARE(pane.Anchor(), (CodePane::Position{2, 30000}));
        QCOMPARE(pane.SelectedText(), QStringLiteral("needle"));
        // Find itself does not go round the end: it returns false and leaves the selection where
        // it was. The backward call after it therefore starts at the last match and finds the one
        // before.
        QVERIFY(!pane.Find(QStringLiteral("needle"), false));
        QVERIFY(pane.Find(QStringLiteral("needle"), true));
        QCOMPARE(pane.Anchor(), (CodePane::Position{1, 7}));
        QVERIFY(!pane.Find(QStringLiteral("needle"), true));
        // The long line is drawn cut, and a point beyond what is drawn is on no character.
        QApplication::processEvents();
        // Columns 30006 and 20000 both lie beyond the drawn part and so give the same x, where the
        // drawing ends. Column 9000 is still drawn and lies further left.
        const QRect end = pane.CursorRect({2, 30006});
        QCOMPARE(end.left(), pane.CursorRect({2, 20000}).left());
        QVERIFY(end.left() > pane.CursorRect({2, 9000}).left());
        QVERIFY(!pane.CharacterAt(QPoint(end.left() + 50, end.center().y())));
        QVERIFY(pane.CharacterAt(QPoint(pane.CursorRect({1, 2}).left() + 2, pane.CursorRect({1, 2}).center().y())));

        // Shift+Down from the start selects the first line with its end; the copy has no '\r'.
        pane.setFocus();
        pane.SetCursor({});
        QTest::keyClick(&pane, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(pane.SelectedText(), QStringLiteral("first\n"));
        QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first\n"));
        QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
        // Text() keeps the two '\r' that the pane does not show, so selecting everything gives 2
        // characters less.
        QCOMPARE(pane.SelectedText().size(), pane.Text().size() - 2);
        // Up keeps to the column it came from across a shorter line.
        pane.SetCursor({1, 10});
        QTest::keyClick(&pane, Qt::Key_Up);
        // "first" has 5 characters, so column 10 is cut to 5. The column that was wanted is
        // remembered, and Down returns to 10.
        QCOMPARE(pane.Cursor(), (CodePane::Position{0, 5}));
        QTest::keyClick(&pane, Qt::Key_Down);
        QCOMPARE(pane.Cursor(), (CodePane::Position{1, 10}));

        // Replaced text starts over: no cursor, nothing marked.
        pane.SetMarkedLines({1});
        const uint64_t before = pane.Generation();
        pane.Clear();
        // Clearing counts as one new text, so the generation goes up by exactly 1. Empty text
        // still makes one line and not none.
        QCOMPARE(pane.Generation(), before + 1);
        QCOMPARE(pane.LineCount(), 1);
        QVERIFY(pane.MarkedLines().empty());
        QCOMPARE(pane.Cursor(), CodePane::Position{});
    }

    void usageDialogClosesOnEscape() {
        TfrmUsage usage(nullptr);
        // The blank at the end belongs to the title.
        QCOMPARE(usage.windowTitle(), QStringLiteral("Smali decompiler 使用简介 "));
        QCOMPARE(UsageText().front(), QStringLiteral("Smali 反编译器使用说明："));
        usage.show();
        QVERIFY(usage.isVisible());
        QTest::keyClick(&usage, Qt::Key_Escape);
        QVERIFY(!usage.isVisible());
    }

    // Measures the window on a large decoded app, and is skipped where the archive is not at hand.
    // One run is followed by rebuilding the tree, showing the classes one by one, the largest
    // follow result and two full-text searches. The times are printed in each build; only the
    // limits at the end are left out of sanitized ones.
    void corpusTreeIsReadyAndSelectionIsShownQuickly() {
        const QString archive =
            QStringLiteral(KESTRIN_SOURCE_DIR "/../shared/corpus/settings_apk-debug.decoded.tar.xz");
        if (!QFileInfo::exists(archive))
            QSKIP("shared corpus not found beside the repository; corpus timings skipped");
        const QString into = QString::fromStdString(dir_->path().string());
        // execute waits for tar to end and gives its exit code, or a negative value if tar could
        // not be started or crashed, so both kinds of failure stop the test here.
        QCOMPARE(QProcess::execute(QStringLiteral("tar"), {"xJf", archive, "-C", into}), 0);
        window_ = std::make_unique<TfrmMain>(log_.Prompts());
        window_->show();
        window_->OpenApkDir(into + QStringLiteral("/settings_apk-debug"));
        // Ten minutes in place of the default two.
        QVERIFY(WaitForRun(*window_, 600000));
        QCOMPARE(LinesOf(*window_, "MemoOutput").value(0), QStringLiteral("没有错误发生"));
        // Taken now, because RunFinished is called again below.
        const qint64 endStepsMs = window_->EndStepsMs();
        QVERIFY(endStepsMs >= 0);

        // The window's own end steps again, then one paint.
        QElapsedTimer clock;
        clock.start();
        window_->RunFinished();
        QApplication::processEvents();
        const qint64 treeMs = clock.elapsed();

        // Every class selected in turn, each shown and painted; the timings are per class.
        std::vector<TSmaliClass*> classes;
        // Collects the classes with a list of open nodes in place of recursion. A class is not
        // entered, so its members are never visited. Nodes are taken from the end, which gives
        // another order than the tree's; that does not matter, as the times are sorted.
        std::vector<TDoubleDirLinkListItem*> pending{window_->Analysis().Root()->Source()};
        while (!pending.empty()) {
            TDoubleDirLinkListItem* node = pending.back();
            pending.pop_back();
            for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next())
                if (c->ClassID() == ClassIDs::TSmaliClass)
                    classes.push_back(static_cast<TSmaliClass*>(c));
                else
                    pending.push_back(c);
        }
        const int classCount = static_cast<int>(classes.size());
#if defined(KESTRIN_SANITIZED)
        // At most 200 classes are shown in such a build. classCount was taken before the cut, so
        // the report still names the full number.
        classes.resize(std::min<size_t>(classes.size(), 200)); // the timings mean nothing here
#endif
        // Keeps the class beside its time, so that the slowest one can be named in the report.
        // Sorting goes by the time first; equal times fall back to the pointers, whose order means
        // nothing.
        std::vector<std::pair<qint64, TSmaliClass*>> times;
        for (TSmaliClass* cls : classes) {
            clock.restart();
            QVERIFY(window_->SelectElement(cls));
            // Painting is part of the measured time, since the pane colours its lines only as they
            // come into view.
            QApplication::processEvents();
            times.emplace_back(clock.nsecsElapsed() / 1000, cls);
            QCOMPARE(window_->DescribedClass(), cls);
        }
        std::sort(times.begin(), times.end());
        const auto at = [&](size_t permille) {
            // Turns a share in thousandths into an index: of 2000 sorted times at(990) takes
            // number 2000 * 990 / 1000 = 1980, with 20 times at or above it. The list must not be
            // empty, and permille must stay below 1000 or the index runs past the end.
            return times[times.size() * permille / 1000].first;
        };
        qInfo(
            "corpus: end steps of the run (references resolved, tree, output) %lld ms; tree of %d classes "
            "rebuilt in %lld ms; %d of them shown, each in (us) median %lld, p99 %lld, p99.9 %lld, max %lld (%s); "
            "%d over 50 ms",
            static_cast<long long>(endStepsMs), classCount, static_cast<long long>(treeMs),
            static_cast<int>(classes.size()), at(500), at(990), at(999), times.back().first,
            times.back().second->FullName().c_str(),
            static_cast<int>(std::count_if(times.begin(), times.end(), [](const auto& t) { return t.first > 50000; })));

        // The largest follow result the corpus has: the callers of a check every Kotlin method makes.
        TSearchResult check = window_->Analysis().Root()->Search("kotlin.jvm.internal.Intrinsics/checkNotNullParameter",
                                                                 stMethod, "java.lang.Object,java.lang.String");
        QVERIFY(!check.empty());
        QVERIFY(window_->SelectElement(check.front()));
        clock.restart();
        window_->FollowClick(3);
        // Inside the measured span, so that drawing the list counts as well.
        QApplication::processEvents();
        const qint64 followMs = clock.elapsed();
        auto* follow = Child<QTreeWidget>(*window_, "TreeViewFollowResult");
        QVERIFY(Child<QGroupBox>(*window_, "GroupBoxFollowResult")->isVisible());
        qInfo("corpus: %d callers of checkNotNullParameter listed in %lld ms", follow->topLevelItem(0)->childCount(),
              static_cast<long long>(followMs));
        // The full-text search of a literal in both, twice: the first prints every class's
        // pseudo-source, the second reads what the first kept.
        window_->menuitemFullTextSearchClick();
        TfrmFullTextSearch* form = window_->FullTextForm();
        form->EditPattern->setText(QStringLiteral("checkNotNullParameter"));
        for (const char* round : {"first", "second"}) {
            clock.restart();
            form->Start();
            // -1 stands for no hit so far. 0 would not do, as the first hit may come within the
            // first millisecond.
            qint64 firstHitMs = -1;
            while (form->Running()) {
                // Handles events for 5 ms at most in each turn, so the first hit is noticed soon
                // after it arrives and the window still gets its messages.
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                if (firstHitMs < 0 && !form->Hits().empty())
                    firstHitMs = clock.elapsed();
            }
            qInfo("corpus: full-text search (%s): first hit after %lld ms, %d lines in %lld ms", round,
                  static_cast<long long>(firstHitMs), form->ListHits->topLevelItemCount(),
                  static_cast<long long>(clock.elapsed()));
            QVERIFY(form->ListHits->topLevelItemCount() > 1000);
        }
#if !defined(KESTRIN_SANITIZED)
        // A ceiling, not the goal (about 200 ms alone, printed above): the machine may be busy with other work.
        QVERIFY2(endStepsMs <= 1000, "the class tree was ready more than a second after the run's end");
        QVERIFY2(treeMs <= 500, "the class tree took longer than half a second");
        // The times per class are in microseconds: 50000 is 50 ms, and 1000000 further down is one
        // second.
        QVERIFY2(at(990) <= 50000, "showing a class took longer than 50 ms for more than 1 in 100 classes");
        // The longest class (tens of thousands of lines on both sides) never holds the window long.
        QVERIFY2(times.back().first <= 1000000, "showing a class took longer than a second");
#endif
    }

private:
    QTreeView* Tree() {
        return Child<QTreeView>(*window_, "TreeViewSource");
    }

    // The action belongs to the current window. After window_ has been replaced the pointer is
    // dead and has to be fetched again.
    QAction* Action(const char* Name) {
        return Child<QAction>(*window_, Name);
    }

    // Replaces the current window and waits for the new one's run. The new window is made before
    // the assignment destroys the old one, so a test that needs the old one's settings written
    // first resets window_ itself. If the wait fails, this function returns, the test counts as
    // failed, and its remaining steps still run.
    void OpenFolder(const QString& Folder) {
        window_ = std::make_unique<TfrmMain>(log_.Prompts());
        window_->show();
        window_->OpenApkDir(Folder);
        QVERIFY(WaitForRun(*window_));
    }

    void OpenSample() {
        OpenFolder(kSample);
    }

    // Searches elements of all kinds and selects the first hit; false means that there was none or
    // that the window could not select it. Where a path fits several elements the first one
    // counts: for Item.count, a field and a method, that is the field.
    bool SelectPath(const char* Path) {
        const TSearchResult found = window_->Analysis().Root()->Search(Path, stAll, {});
        return !found.empty() && window_->SelectElement(found.front());
    }

    // Optional, so that init can build it anew for each test and cleanup can choose when it goes.
    // Declared first, it would also be destroyed last if cleanup did not get that far.
    std::optional<test::TempDir> dir_;
    std::optional<test::ScopedEnv> appData_;
    std::optional<test::ScopedEnv> tmpDir_;
    // Declared before window_ and so destroyed after it: the window's prompts point into this log,
    // and closing the window may still report an error.
    PromptLog log_;
    std::unique_ptr<TfrmMain> window_;
};

} // namespace kestrin::gui

// Supplies main with a QApplication, which the widgets need, and runs the slots. The .moc file is
// included at the end because the Q_OBJECT class is declared in a .cpp file and its generated code
// needs the full class.
QTEST_MAIN(kestrin::gui::WindowTest)
#include "frmMain_test.moc"
