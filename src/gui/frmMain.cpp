/*
 * Builds the main window and ties the analysis run to what the reader sees. Opening a folder hands
 * its path to run_, which calls back into the window to show progress, to have the old model let
 * go of and to fill the views at the end. From then on the current row of the class tree decides
 * what is shown: links, hits and search results go through SelectElement, and TreeViewSourceChange
 * puts the class and its smali text in the code panes. Tree, result lists and describedClass_
 * refer to elements of the model, so ForgetModelViews has to run before the model is freed.
 */
#include "gui/frmMain.h"

#include "app/Export.h"
#include "app/Navigation.h"
#include "foundation/Format.h"
#include "foundation/unitClassIDDef.h"
#include "foundation/unitObjPool.h"
#include "foundation/unitWinAPI.h"
#include "gui/ClassTreeModel.h"
#include "gui/CodePanes.h"
#include "gui/FindBar.h"
#include "gui/QtText.h"
#include "gui/frmFullTextSearch.h"
#include "gui/frmSearch.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Version.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <future>
#include <thread>
#include <tuple>

namespace kestrin::gui {

namespace {

// Added to an entry's place in the open history to make its menu tag: the third entry has index 2
// and tag 258, and OpenHistoryItemClick subtracts the base again.
constexpr int OpenHistoryTagBase = 256;

} // namespace

// Looks the family up once and keeps it in a static, so fonts installed later are not noticed. The
// first call needs the application object, which Qt's font database depends on. An empty string
// means that no such font was found.
QString ChineseFontFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        // In order of preference. A font may be listed under its English or its Chinese name
        // depending on the system's language, so Microsoft YaHei stands here under both.
        const char* const candidates[] = {"Microsoft YaHei",   "微软雅黑",           "Noto Sans CJK SC",
                                          "Noto Sans SC",      "Source Han Sans SC", "WenQuanYi Micro Hei",
                                          "WenQuanYi Zen Hei", "Droid Sans Fallback"};
        // Whole names are compared, ignoring case; the first candidate that is installed wins,
        // whatever its place in the installed list.
        for (const char* candidate : candidates)
            if (installed.contains(QString::fromUtf8(candidate), Qt::CaseInsensitive))
                return QString::fromUtf8(candidate);
        // Last resort: a family with CJK somewhere in its name, such as "Noto Serif CJK SC", in
        // the order the system lists them.
        for (const QString& name : installed)
            if (name.contains(QStringLiteral("CJK"), Qt::CaseInsensitive))
                return name;
        return QString();
    }();
    return family;
}

// Family stays the first choice and the Chinese one supplies the characters it lacks. Without a
// Chinese font the plain family is returned and the fallback is left to Qt.
QFont FontWithChineseFallback(const QString& Family) {
    QFont font(Family);
    if (const QString cjk = ChineseFontFamily(); !cjk.isEmpty())
        font.setFamilies({Family, cjk});
    return font;
}

// The order of the steps matters: menus and controls come first, since the language, the saved
// options and the command states are all applied to widgets that must exist by then. The message
// handler names run_ but touches it only when a message arrives, not while the members are being
// built.
TfrmMain::TfrmMain(WindowPrompts Prompts, QWidget* Parent)
    : QMainWindow(Parent), prompts_(std::move(Prompts)), FAppConfig(MakeItem<TAppConfig>()),
      FClassSearchHistory(MakeItem<TClassFindHistory>()),
      messages_([this](uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
          // The clock starts before run_ handles the message, so the time RunFinished reads from
          // it includes the work done in handling it.
          if (Msg == WM_DECOMP_FINISHED)
              endSteps_.start();
          run_.HandleMessage(Msg, WParam, LParam);
      }),
      run_(&messages_, this) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kestrin"));
    // The tree of a current saved analysis shows at once; its classes are read as they are looked at.
    run_.SetReadsInParts(true);
    setFont(FontWithChineseFallback(QStringLiteral("Tahoma")));

    BuildMenus();
    BuildControls();
    // The 570 are for what lies below the menu bar, whose height differs between styles and is
    // added: a bar of 22 gives a window 592 high.
    resize(1033, 570 + menuBar()->sizeHint().height());

    FAppConfig->LoadConfig();
    ApplyLanguage(LanguageOfCode(FAppConfig->Language()));
    // The menu items and labels were made with empty texts. This fills them in whatever
    // ApplyLanguage returned.
    RetranslateUi();
    // A saved width of 0 stands for no saved place, and the default size set above is kept.
    if (FAppConfig->MainWndWidth() != 0) {
        move(FAppConfig->MainWndLeft(), FAppConfig->MainWndTop());
        resize(FAppConfig->MainWndWidth(), FAppConfig->MainWndHeight());
    }
    codeView_ = FAppConfig->CodeViewOptions();
    // setChecked does not emit triggered, which the menu handlers hang on, so restoring the marks
    // neither runs CodeViewChanged nor writes the options back.
    menuitemDirectives->setChecked(codeView_.Directives);
    menuitemRegisters->setChecked(codeView_.Registers);
    menuitemJava->setChecked(codeView_.Java);
    UpdateCodeViewItems();
    menuitemSmaliPane->setChecked(FAppConfig->SmaliPaneShown());
    MemoSmali->setVisible(FAppConfig->SmaliPaneShown());
    // An empty family means that no code font was chosen, and the two panes keep the different
    // fonts BuildControls gave them.
    if (!FAppConfig->CodeFontFamily().empty())
        ApplyCodeFont(QFont(ToQString(FAppConfig->CodeFontFamily()), FAppConfig->CodeFontSize()));
    RebuildOpenHistoryMenu();
    // No analysis has finished yet, so this leaves search, full text search and export disabled
    // until RunFinished.
    UpdateCommandState();

    // Only set up here; StartTimer and StopTimer switch it on and off. A tick reaches the run as a
    // WM_TIMER message once a second.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { run_.HandleMessage(WM_TIMER, 1, 0); });
}

TfrmMain::~TfrmMain() {
    // The run's threads use the model, the queue and the error list: stop them before anything goes.
    run_.Stop();
    // Stopped after the run, so that no tick is passed to it while the rest of the window is taken
    // down.
    timer_.stop();
    // The dialogs go before ForgetModelViews and before the window's own members, since their
    // callbacks hold this window's pointer and reach into run_ and the kept texts.
    if (FSearchForm)
        delete FSearchForm.data();
    if (fullTextForm_)
        delete fullTextForm_.data();
    ForgetModelViews();
    // x and y count the window's frame while width and height do not, which is just what move and
    // resize take in the constructor, so the window comes back in the same place and size.
    FAppConfig->SetMainWndLeft(x());
    FAppConfig->SetMainWndTop(y());
    FAppConfig->SetMainWndWidth(width());
    FAppConfig->SetMainWndHeight(height());
    // The changes made to FAppConfig during the session are written here in one go. Zero means
    // saved; another value is the error shown with the file's name.
    if (const int error = FAppConfig->SaveConfig())
        ShowSaveError(TAppConfig::GetConfigFileName(), error);
}

// Makes the actions without texts, which RetranslateUi supplies and can replace later. The object
// names are fixed and independent of the language, so an action can be found by name whichever
// language is shown.
void TfrmMain::BuildMenus() {
    fileMenu_ = menuBar()->addMenu(QString());
    QMenu* file = fileMenu_;
    menuitemOpen = file->addAction(QString(), this, [this] { menuitemOpenClick(); });
    menuitemOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    menuitemOpenHistory = file->addMenu(QString());
    menuitemOpenHistory->setObjectName(QStringLiteral("menuitemOpenHistory"));
    menuitemSave = file->addAction(QString(), this, [this] { menuitemSaveClick(); });
    menuitemSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menuitemClose = file->addAction(QString());
    menuitemExport = file->addAction(QString(), this, [this] { menuitemExportClick(); });
    menuitemExport->setObjectName(QStringLiteral("menuitemExport"));
    file->addSeparator();
    menuitemExit = file->addAction(QString(), this, [this] { close(); });
    menuitemExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));

    searchMenu_ = menuBar()->addMenu(QString());
    QMenu* search = searchMenu_;
    menuitemSearch = search->addAction(QString(), this, [this] { menuitemSearchClick(); });
    menuitemSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    menuitemOpenSmali = search->addAction(QString(), this, [this] { menuitemOpenSmaliClick(); });
    menuitemOpenSmali->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menuitemFullTextSearch = search->addAction(QString(), this, [this] { menuitemFullTextSearchClick(); });
    menuitemFullTextSearch->setObjectName(QStringLiteral("menuitemFullTextSearch"));
    menuitemFullTextSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));

    viewMenu_ = menuBar()->addMenu(QString());
    QMenu* view = viewMenu_;
    view->setObjectName(QStringLiteral("menuView"));
    menuitemDirectives = view->addAction(QString(), this, [this] { CodeViewChanged(); });
    menuitemDirectives->setObjectName(QStringLiteral("menuitemDirectives"));
    menuitemDirectives->setCheckable(true);
    menuitemRegisters = view->addAction(QString(), this, [this] { CodeViewChanged(); });
    menuitemRegisters->setObjectName(QStringLiteral("menuitemRegisters"));
    menuitemRegisters->setCheckable(true);
    menuitemJava = view->addAction(QString(), this, [this] { CodeViewChanged(); });
    menuitemJava->setObjectName(QStringLiteral("menuitemJava"));
    menuitemJava->setCheckable(true);
    view->addSeparator();
    menuitemSmaliPane = view->addAction(QString(), this, [this] { SmaliPaneChanged(); });
    menuitemSmaliPane->setObjectName(QStringLiteral("menuitemSmaliPane"));
    menuitemSmaliPane->setCheckable(true);
    menuitemCodeFont = view->addAction(QString(), this, [this] { menuitemCodeFontClick(); });
    menuitemCodeFont->setObjectName(QStringLiteral("menuitemCodeFont"));
    // The languages, each named in its own, under a title in both: found whichever is shown.
    view->addSeparator();
    QMenu* languages = view->addMenu(QStringLiteral("语言 / Language"));
    languages->setObjectName(QStringLiteral("menuLanguage"));
    languages->menuAction()->setObjectName(QStringLiteral("menuitemLanguage"));
    // A QActionGroup is exclusive by default: checking one language takes the mark off the other.
    languageGroup_ = new QActionGroup(this);
    for (const auto& [language, name, objectName] :
         {std::tuple{UiLanguage::Chinese, "中文", "menuitemLanguageChinese"},
          std::tuple{UiLanguage::English, "English", "menuitemLanguageEnglish"}}) {
        // The copy language = language is needed because a structured binding cannot be captured
        // by name in C++17. The lambda outlives the loop, so it must hold a value and not a
        // reference.
        QAction* action = languages->addAction(QString::fromUtf8(name), this,
                                               [this, language = language] { LanguageChosen(language); });
        action->setObjectName(QString::fromLatin1(objectName));
        action->setCheckable(true);
        // RetranslateUi reads this value back to find the action whose language is in use.
        action->setData(static_cast<int>(language));
        languageGroup_->addAction(action);
    }

    helpMenu_ = menuBar()->addMenu(QString());
    QMenu* help = helpMenu_;
    menuitemUseage = help->addAction(QString(), this, [this] { menuitemUseageClick(); });
    menuitemUseage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    menuitemAbout = help->addAction(QString(), this, [this] { menuitemAboutClick(); });
    menuitemAbout->setObjectName(QStringLiteral("menuitemAbout"));

    // By default a shortcut works only while its own window is active. With the application-wide
    // context these also work from the program's other windows, such as the search dialog.
    for (QAction* action :
         {menuitemOpen, menuitemSave, menuitemClose, menuitemExit, menuitemSearch, menuitemOpenSmali, menuitemUseage})
        action->setShortcutContext(Qt::ApplicationShortcut);
    menuitemOpen->setObjectName(QStringLiteral("menuitemOpen"));
    menuitemSave->setObjectName(QStringLiteral("menuitemSave"));
    menuitemClose->setObjectName(QStringLiteral("menuitemClose"));
    menuitemExit->setObjectName(QStringLiteral("menuitemExit"));
    menuitemSearch->setObjectName(QStringLiteral("menuitemSearch"));
    menuitemOpenSmali->setObjectName(QStringLiteral("menuitemOpenSmali"));
    menuitemUseage->setObjectName(QStringLiteral("menuitemUseage"));

    // One menu serves both the class tree and the links of the code panes. The numbers 1 to 4 are
    // the tags FollowClick turns into a kind of reference, and TreeViewSourceChange enables the
    // entries that fit the selected element.
    PopupMenuMain = new QMenu(this);
    PopupMenuMain->setObjectName(QStringLiteral("PopupMenuMain"));
    menuitemFollowInheritRef = PopupMenuMain->addAction(QString(), this, [this] { FollowClick(1); });
    menuitemFollowDefineRef = PopupMenuMain->addAction(QString(), this, [this] { FollowClick(2); });
    menuitemFollowInvokRef = PopupMenuMain->addAction(QString(), this, [this] { FollowClick(3); });
    menuitemFollowInheritRef->setObjectName(QStringLiteral("menuitemFollowInheritRef"));
    menuitemFollowDefineRef->setObjectName(QStringLiteral("menuitemFollowDefineRef"));
    menuitemFollowInvokRef->setObjectName(QStringLiteral("menuitemFollowInvokRef"));
    menuitemFollowFieldRef = PopupMenuMain->addAction(QString(), this, [this] { FollowClick(4); });
    menuitemFollowFieldRef->setObjectName(QStringLiteral("menuitemFollowFieldRef"));
}

// Sets the texts that stay on screen; those of message boxes and folder dialogs are translated
// when they are shown. It touches menus and controls alike, so both must have been built before
// the first call.
void TfrmMain::RetranslateUi() {
    fileMenu_->setTitle(tr("文件[&F]"));
    menuitemOpen->setText(tr("打开(&O)..."));
    menuitemOpenHistory->setTitle(tr("打开历史(&H)"));
    menuitemSave->setText(tr("保存(&S)..."));
    menuitemClose->setText(tr("关闭(&C)"));
    menuitemExport->setText(tr("导出源代码(&E)..."));
    menuitemExit->setText(tr("退出(&x)"));
    searchMenu_->setTitle(tr("搜索[&S]"));
    menuitemSearch->setText(tr("查找(&F)..."));
    menuitemOpenSmali->setText(tr("打开当前文件(&Q)"));
    menuitemFullTextSearch->setText(tr("全文搜索(&T)..."));
    viewMenu_->setTitle(tr("视图(&V)"));
    menuitemDirectives->setText(tr("调试指令"));
    menuitemRegisters->setText(tr("寄存器名称"));
    menuitemJava->setText(tr("Java 代码"));
    menuitemSmaliPane->setText(tr("Smali 对照"));
    menuitemCodeFont->setText(tr("代码字体..."));
    helpMenu_->setTitle(tr("帮助[&H]"));
    menuitemUseage->setText(tr("使用简介(&A)..."));
    menuitemAbout->setText(tr("关于(&B)..."));
    menuitemFollowInheritRef->setText(tr("跟踪类继承树..."));
    menuitemFollowDefineRef->setText(tr("跟踪类型定义引用..."));
    menuitemFollowInvokRef->setText(tr("跟踪函数调用引用..."));
    menuitemFollowFieldRef->setText(tr("跟踪字段访问引用..."));
    Label2->setText(tr("路径(&D)"));
    GroupBoxFollowResult->setTitle(tr("跟踪结果"));
    BitBtnCloseFollow->setText(tr("关闭"));
    outputCaption_->setText(tr("输出"));
    // The marks are taken from the language in use and not from the last click, which is what lets
    // LanguageChosen undo the mark of a language that could not be applied.
    for (QAction* action : languageGroup_->actions())
        action->setChecked(static_cast<UiLanguage>(action->data().toInt()) == CurrentLanguage());
}

// Qt has already moved the check mark by the time this runs. Only a language that was applied goes
// to the configuration; a refused one leaves the stored choice as it was.
void TfrmMain::LanguageChosen(UiLanguage Language) {
    if (!ApplyLanguage(Language)) {
        RetranslateUi(); // the check mark back on the language in use
        return;
    }
    FAppConfig->SetLanguage(CodeOfLanguage(Language));
}

// Change events also come while the constructor sets the window's font, before the controls exist.
// Testing for LanguageChange first keeps those from reaching RetranslateUi.
void TfrmMain::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        // The status line, the output pane's lines and the description are made from the run:
        // made again.
        if (analysed_ && !run_.InDecompile()) {
            SetStatusText(run_.EndedStatusText());
            // ShowDeCompErrors appends, so without this the lines would stand there twice, once in
            // each language.
            MemoOutput->clear();
            ShowDeCompErrors();
            // The selection has not changed, and TreeViewSourceChange would skip a class it has
            // already described. Forgetting the class forces a new description.
            describedClass_ = nullptr;
            TreeViewSourceChange();
        }
    }
    QMainWindow::changeEvent(Event);
}

// Widgets made without a parent here get one when a splitter, stack or layout takes them in, and
// are deleted with it. The class selector and the progress panel are in no layout on purpose: they
// lie over the other controls and are placed by coordinates.
void TfrmMain::BuildControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);

    // The top bar: the path box with its history buttons.
    auto* Panel3 = new QWidget(central);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(33);
    Label2 = new QLabel(Panel3);
    Label2->setObjectName(QStringLiteral("Label2"));
    SpeedButtonPrevSearch = new QToolButton(Panel3);
    SpeedButtonPrevSearch->setObjectName(QStringLiteral("SpeedButtonPrevSearch"));
    SpeedButtonPrevSearch->setArrowType(Qt::LeftArrow);
    SpeedButtonPrevSearch->setFixedSize(27, 27);
    SpeedButtonNextSearch = new QToolButton(Panel3);
    SpeedButtonNextSearch->setObjectName(QStringLiteral("SpeedButtonNextSearch"));
    SpeedButtonNextSearch->setArrowType(Qt::RightArrow);
    SpeedButtonNextSearch->setFixedSize(27, 27);
    EditFullPath = new QLineEdit(Panel3);
    EditFullPath->setObjectName(QStringLiteral("EditFullPath"));
    // Makes the mnemonic in the label's text, Alt+D, move the focus to the path box.
    Label2->setBuddy(EditFullPath);
    auto* bar = new QHBoxLayout(Panel3);
    bar->setContentsMargins(6, 3, 6, 3);
    bar->addWidget(Label2);
    bar->addWidget(SpeedButtonPrevSearch);
    bar->addWidget(SpeedButtonNextSearch);
    bar->addWidget(EditFullPath, 1);
    connect(SpeedButtonPrevSearch, &QToolButton::clicked, this, [this] { SpeedButtonPrevSearchClick(true); });
    connect(SpeedButtonNextSearch, &QToolButton::clicked, this, [this] { SpeedButtonPrevSearchClick(false); });
    // Enter is caught in eventFilter, which starts the lookup.
    EditFullPath->installEventFilter(this);
    // Alt+Left and Alt+Right step through the places visited as the arrows do, wherever the focus is.
    for (const auto& [key, prev, name] :
         {std::tuple{Qt::Key_Left, true, "actionGoBack"}, std::tuple{Qt::Key_Right, false, "actionGoForward"}}) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(QKeySequence(Qt::ALT | key));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, prev = prev] { SpeedButtonPrevSearchClick(prev); });
        // An action that is in no menu gets its shortcut only once it is added to a widget, here
        // the window.
        addAction(action);
    }

    // The class tree, or the follow result covering it.
    TreeViewSource = new QTreeView;
    TreeViewSource->setObjectName(QStringLiteral("TreeViewSource"));
    TreeViewSource->setHeaderHidden(true);
    TreeViewSource->setIndentation(19);
    // Lets the view measure one row instead of each, which counts with many classes. It holds only
    // as long as the rows are equally high.
    TreeViewSource->setUniformRowHeights(true);
    TreeViewSource->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeViewSource->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeViewSource->setContextMenuPolicy(Qt::CustomContextMenu);
    treeModel_ = new ClassTreeModel(this);
    TreeViewSource->setModel(treeModel_);
    // Has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would not be to the one in use. This signal is what makes a change of row, by mouse,
    // key or SelectElement, fill the code panes.
    connect(TreeViewSource->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TreeViewSourceChange(); });
    connect(TreeViewSource, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // A right click selects the node under the mouse first.
        const QModelIndex index = TreeViewSource->indexAt(At);
        // A click below the last row gives an invalid index. The selection then stays, and the
        // menu acts on the element already selected.
        if (index.isValid())
            TreeViewSource->setCurrentIndex(index);
        PopupMenuMain->popup(TreeViewSource->viewport()->mapToGlobal(At));
    });

    GroupBoxFollowResult = new QGroupBox;
    GroupBoxFollowResult->setObjectName(QStringLiteral("GroupBoxFollowResult"));
    LabelFollowResultCaption = new QLabel(GroupBoxFollowResult);
    LabelFollowResultCaption->setObjectName(QStringLiteral("LabelFollowResultCaption"));
    TreeViewFollowResult = new QTreeWidget(GroupBoxFollowResult);
    TreeViewFollowResult->setObjectName(QStringLiteral("TreeViewFollowResult"));
    TreeViewFollowResult->setHeaderHidden(true);
    TreeViewFollowResult->setIndentation(19);
    TreeViewFollowResult->setUniformRowHeights(true);
    TreeViewFollowResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeViewFollowResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    BitBtnCloseFollow = new QPushButton(GroupBoxFollowResult);
    BitBtnCloseFollow->setObjectName(QStringLiteral("BitBtnCloseFollow"));
    auto* followLayout = new QVBoxLayout(GroupBoxFollowResult);
    followLayout->addWidget(LabelFollowResultCaption);
    followLayout->addWidget(TreeViewFollowResult, 1);
    followLayout->addWidget(BitBtnCloseFollow, 0, Qt::AlignRight);
    connect(TreeViewFollowResult, &QTreeWidget::itemDoubleClicked, this, [this] { TreeViewFollowResultDblClick(); });
    connect(BitBtnCloseFollow, &QPushButton::clicked, this, [this] { BitBtnCloseFollowClick(); });

    // Tree and follow result are two pages of one stack, so only one is seen at a time. The tree
    // was added first and is the page shown at the start.
    leftPane_ = new QStackedWidget;
    leftPane_->addWidget(TreeViewSource);
    leftPane_->addWidget(GroupBoxFollowResult);
    GroupBoxFollowResult->hide();

    MemoClassInfo = new CodePane;
    MemoClassInfo->setObjectName(QStringLiteral("MemoClassInfo"));
    MemoClassInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoClassInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont = FontWithChineseFallback(QStringLiteral("Microsoft YaHei"));
    memoFont.setPointSize(13);
    MemoClassInfo->setFont(memoFont);

    MemoSmali = new CodePane;
    MemoSmali->setObjectName(QStringLiteral("MemoSmali"));
    MemoSmali->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    codePanes_ = new CodePanes(MemoClassInfo, MemoSmali, this);
    // Finds the model element behind a link in the code. During a run the answer is null, since
    // the model is then being changed by the run's threads.
    codePanes_->Resolve = [this](TCodeSpanKind Kind, std::string_view Target) -> TDoubleDirLinkListItem* {
        if (!run_.Root() || run_.InDecompile())
            return nullptr;
        return ModelTargets(*run_.Root()).Resolve(Kind, Target);
    };
    codePanes_->Open = [this](TDoubleDirLinkListItem* Element) {
        OpenLinkedElement(Element);
    };
    // The element is selected first because the menu's commands work on the tree's selection and
    // are enabled for it. If it cannot be selected, no menu appears, as it would act on another
    // element.
    codePanes_->Menu = [this](TDoubleDirLinkListItem* Element, QPoint At) {
        if (OpenLinkedElement(Element))
            PopupMenuMain->popup(At);
    };
    auto* SplitterCode = new QSplitter(Qt::Horizontal);
    SplitterCode->setObjectName(QStringLiteral("SplitterCode"));
    SplitterCode->addWidget(MemoClassInfo);
    SplitterCode->addWidget(MemoSmali);

    // The code panes over their find bar: F3 opens it (or finds the next match), Shift+F3 the
    // previous; "/" in a pane opens it too.
    auto* codeArea = new QWidget;
    findBar_ = new FindBar(MemoClassInfo, MemoSmali, codeArea);
    auto* codeLayout = new QVBoxLayout(codeArea);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(0);
    codeLayout->addWidget(SplitterCode, 1);
    codeLayout->addWidget(findBar_);
    for (const auto& [keys, backward, name] :
         {std::tuple{QKeySequence(Qt::Key_F3), false, "actionFindInCode"},
          std::tuple{QKeySequence(Qt::SHIFT | Qt::Key_F3), true, "actionFindPreviousInCode"}}) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [this, backward = backward] {
            // While the bar is hidden both keys just open it; the direction counts from the next
            // press on.
            if (findBar_->isHidden())
                findBar_->Open();
            else
                findBar_->FindNext(backward);
        });
        addAction(action);
    }

    auto* SplitterLeftRight = new QSplitter(Qt::Horizontal);
    SplitterLeftRight->setObjectName(QStringLiteral("SplitterLeftRight"));
    SplitterLeftRight->addWidget(leftPane_);
    SplitterLeftRight->addWidget(codeArea);
    // Extra width goes to the code area when the window grows, and the tree keeps its own. The
    // sizes add up to 1033, the width the constructor gives the window.
    SplitterLeftRight->setStretchFactor(1, 1);
    SplitterLeftRight->setSizes({465, 1033 - 465});

    // The output list under its caption.
    auto* output = new QWidget;
    outputCaption_ = new QLabel(output);
    MemoOutput = new QPlainTextEdit(output);
    MemoOutput->setObjectName(QStringLiteral("MemoOutput"));
    MemoOutput->setReadOnly(true);
    MemoOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->setSpacing(2);
    outputLayout->addWidget(outputCaption_);
    outputLayout->addWidget(MemoOutput, 1);

    auto* vertical = new QSplitter(Qt::Vertical);
    vertical->addWidget(SplitterLeftRight);
    vertical->addWidget(output);
    vertical->setStretchFactor(0, 1);
    vertical->setSizes({420, 120});

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel3);
    layout->addWidget(vertical, 1);

    // The class selector pops up over the tree, below the top bar.
    ListBoxClassSelector = new QListWidget(central);
    ListBoxClassSelector->setObjectName(QStringLiteral("ListBoxClassSelector"));
    // The top edge at 33 equals the fixed height of Panel3, so a change to one needs the same
    // change to the other.
    ListBoxClassSelector->setGeometry(56, 33, 403, 121);
    ListBoxClassSelector->setUniformItemSizes(true);
    ListBoxClassSelector->hide();
    // Enter, Escape and the loss of focus are handled in eventFilter; the double click has its own
    // connection below.
    ListBoxClassSelector->installEventFilter(this);
    connect(ListBoxClassSelector, &QListWidget::itemDoubleClicked, this, [this] { ListBoxClassSelectorEnter(); });

    // The progress panel, centred over the window while a run goes on.
    PanelProgress = new QFrame(this);
    PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
    PanelProgress->setFrameShape(QFrame::StyledPanel);
    PanelProgress->setAutoFillBackground(true);
    PanelProgress->resize(593, 169);
    QFont panelFont = FontWithChineseFallback(QStringLiteral("Microsoft YaHei"));
    panelFont.setPixelSize(19);
    PanelProgress->setFont(panelFont);
    QPalette blue = PanelProgress->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    PanelProgress->setPalette(blue);
    panelCaption_ = new QLabel(PanelProgress);
    panelCaption_->setObjectName(QStringLiteral("PanelProgressCaption"));
    panelCaption_->setAlignment(Qt::AlignCenter);
    panelCaption_->setWordWrap(true);
    ProgressBar = new QProgressBar(PanelProgress);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The bar counts percent, which ShowProgress works out from the numbers it is given.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    LabelDeCompiled = new QLabel(PanelProgress);
    LabelDeCompiled->setObjectName(QStringLiteral("LabelDeCompiled"));
    LabelDeCompiled->setAlignment(Qt::AlignCenter);
    auto* panelLayout = new QVBoxLayout(PanelProgress);
    panelLayout->setContentsMargins(24, 16, 24, 16);
    panelLayout->addWidget(panelCaption_, 1);
    panelLayout->addWidget(ProgressBar);
    panelLayout->addWidget(LabelDeCompiled);
    PanelProgress->hide();

    statusPanel_ = new QLabel;
    statusPanel_->setObjectName(QStringLiteral("StatusBar1Panel0"));
    statusPanel_->setFixedWidth(550);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(statusPanel_);
}

// ---- the run ----

void TfrmMain::menuitemOpenClick() {
    const QString title = tr("请选择 APKTool 释放出 APK 的目录");
    const QString path = prompts_.ChooseFolder ? prompts_.ChooseFolder(title)
                                               : QFileDialog::getExistingDirectory(this, title, QString());
    OpenApkDir(path);
}

// The history grows only when the run accepted the folder, and takes the path as the run holds it,
// not as it was passed in. The commands are updated either way, because an accepted folder may
// have started a run.
void TfrmMain::OpenApkDir(const QString& Path) {
    if (run_.OpenApkDir(FromQString(Path)))
        FAppConfig->AddOpenHistory(run_.SourcePath());
    UpdateCommandEnables();
}

// Nothing on screen may point into the model the run is about to free.
void TfrmMain::ModelReleasing() {
    ForgetModelViews();
    // From here until RunFinished the window counts as having no analysis: export and full text
    // search refuse to start, and a change of language leaves the output alone.
    analysed_ = false;
}

// Empties whatever shows or remembers elements of the model, and ends the full text search, whose
// threads read it. Both ModelReleasing and the destructor rely on it, so a new view that keeps
// elements has to be cleared here as well.
void TfrmMain::ForgetModelViews() {
    treeModel_->Clear(true);
    // A class of the next model may be placed at the same address. TreeViewSourceChange would then
    // take it for the one already shown and leave the panes unfilled.
    describedClass_ = nullptr;
    codePanes_->Clear();
    // The items carry elements in their ElementRole data, which a later double click would follow
    // into the freed model.
    TreeViewFollowResult->clear();
    GroupBoxFollowResult->hide();
    leftPane_->setCurrentWidget(TreeViewSource);
    ListBoxClassSelector->clear();
    ListBoxClassSelector->hide();
    if (FSearchForm)
        FSearchForm->ClearResults();
    // The search prints from the model and reads the texts kept for it: it ends before either goes.
    StopFullTextSearch();
    // The units handed to a search only view these strings and do not own them, which is why the
    // search has to be stopped first.
    sourceTexts_.clear();
    sourceCache_.reset();
    smaliFiles_.reset();
}

// True only for an explicit Yes; closing the box counts as No.
bool TfrmMain::AskLoadSaved(std::u16string_view Text, std::u16string_view Caption) {
    if (prompts_.Question)
        return prompts_.Question(ToQString(Text), ToQString(Caption));
    return QMessageBox::question(this, ToQString(Caption), ToQString(Text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// Does two independent things: a text places and shows the panel with that caption, and a Total
// other than zero moves the counter. A null text leaves the caption as it is, and a zero Total
// leaves the bar alone and avoids dividing by zero.
void TfrmMain::ShowProgress(const UnicodeString* Text, int Total, int Done) {
    if (Text) {
        const QSize outer = frameGeometry().size();
        // Centred by the outer size: in a frame 1049 wide the panel of 593 starts at (1049 - 593)
        // / 2 = 228.
        PanelProgress->move((outer.width() - PanelProgress->width()) / 2,
                            (outer.height() - PanelProgress->height()) / 2);
        PanelProgress->show();
        // The panel overlaps the central widget, and without this it could be drawn behind it.
        PanelProgress->raise();
        panelCaption_->setText(ToQString(*Text));
        // Loading a saved analysis and the end steps run on this thread: paint the step now.
        PanelProgress->repaint();
    }
    if (Total != 0) {
        LabelDeCompiled->setText(QString::number(Done));
        // 50 of 200 gives 25. The product is made in 64 bits because Done * 100 passes the range
        // of a 32-bit int once Done is above about 21 million.
        ProgressBar->setValue(static_cast<int>(static_cast<int64_t>(Done) * 100 / Total));
    }
}

void TfrmMain::SetStatusText(std::u16string_view Text) {
    statusPanel_->setText(ToQString(Text));
}

void TfrmMain::StartTimer() {
    timer_.start();
}

void TfrmMain::StopTimer() {
    timer_.stop();
}

// Tree and output are locked for the length of the run; RebuildClassTree unlocks them again,
// whether or not there is a model to show.
void TfrmMain::RunStarted() {
    TreeViewSource->setEnabled(false);
    MemoOutput->setEnabled(false);
}

// The order counts. analysed_ is set first because UpdateCommandState reads it to enable the
// commands, and that call also empties the tree, the panes and the output, so it must come before
// the tree and the output lines are filled.
void TfrmMain::RunFinished() {
    analysed_ = true;
    RebuildOpenHistoryMenu();
    UpdateCommandState();
    RebuildClassTree();
    ShowDeCompErrors();
    PanelProgress->hide();
    // Milliseconds since the finishing message arrived, or -1 when the clock was never started.
    endStepsMs_ = endSteps_.isValid() ? endSteps_.elapsed() : -1;
}

// Appends to what is there, so a caller that wants the lines once has to clear MemoOutput first,
// as UpdateCommandState and changeEvent do.
void TfrmMain::ShowDeCompErrors() {
    for (const UnicodeString& line : run_.OutputLines())
        MemoOutput->appendPlainText(ToQString(line));
}

// Runs when the reader clicks one of the three view items. The options go to codeView_ first,
// since the new description is printed from it, and clearing describedClass_ makes
// TreeViewSourceChange print the same class again.
void TfrmMain::CodeViewChanged() {
    codeView_.Directives = menuitemDirectives->isChecked();
    codeView_.Registers = menuitemRegisters->isChecked();
    codeView_.Java = menuitemJava->isChecked();
    UpdateCodeViewItems();
    FAppConfig->SetCodeViewOptions(codeView_);
    describedClass_ = nullptr;
    TreeViewSourceChange();
}

// The debug directives and register names are the pseudo-source's: the Java view has variables.
void TfrmMain::UpdateCodeViewItems() {
    // A disabled item keeps its check mark, so both choices are back in force when the Java view
    // is turned off.
    menuitemDirectives->setEnabled(!codeView_.Java);
    menuitemRegisters->setEnabled(!codeView_.Java);
}

// Needs a finished analysis and no run in progress. The export works on its own thread while this
// one polls it, keeps the progress box alive and passes on a cancel; the method returns only when
// the export has ended.
void TfrmMain::menuitemExportClick() {
    TSmaliRoot* root = run_.Root();
    if (!root || run_.InDecompile() || !analysed_)
        return;
    const QString title = tr("请选择导出源代码的目录");
    const QString folder = prompts_.ChooseFolder ? prompts_.ChooseFolder(title)
                                                 : QFileDialog::getExistingDirectory(this, title, QString());
    if (folder.isEmpty())
        return;
    // The list is made once, before the worker starts, and also gives the length of the progress
    // bar.
    const std::vector<TSmaliClass*> classes = ClassesOf(*root);
    ExportOptions options;
    options.View = codeView_;
    options.Threads = std::max(1, GetProcessorCount());
    // The export runs beside the window, which a modal progress box keeps from changing the model.
    QProgressDialog progress(tr("正在导出源代码…"), tr("取消"), 0, static_cast<int>(classes.size()), this);
    progress.setObjectName(QStringLiteral("ProgressExport"));
    progress.setWindowModality(Qt::WindowModal);
    // The box appears only if the export looks like taking longer than 300 ms, so a small one does
    // not make it flash up.
    progress.setMinimumDuration(300);
    // The worker holds these locals by reference, so they must live until join returns. The
    // atomics are what the two threads share while it runs.
    std::atomic<bool> stop{false};
    std::atomic<size_t> done{0};
    std::atomic<bool> finished{false};
    // Not atomic, and need not be: the worker writes it before it ends, and this thread reads it
    // only after join.
    ExportResult result;
    std::thread worker([&] {
        result = ExportSources(*root, classes, FromQString(folder), options, stop,
                               [&](size_t Done, size_t) { done.store(Done); });
        finished.store(true);
    });
    while (!finished.load()) {
        progress.setValue(static_cast<int>(done.load()));
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // A cancel is only a request. The loop goes on until the worker has noticed it and ended,
        // as the model and the locals are in use until then.
        if (progress.wasCanceled())
            stop.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    progress.setValue(static_cast<int>(classes.size()));
    // Only the first failure is named and the others are counted: with 3 failed files the box
    // names one and says that 2 more could not be written.
    if (!result.Failed.empty()) {
        const auto& [file, error] = result.Failed.front();
        QString text = tr("无法写入文件 %1：%2")
                           .arg(ToQString(platform::DisplayPath(file)), ToQString(platform::ErrorText(error)));
        if (result.Failed.size() > 1)
            text += tr("\n另有 %1 个文件无法写入").arg(result.Failed.size() - 1);
        ShowError(text);
    }
    statusBar()->showMessage(result.Stopped ? tr("导出已取消，已写入 %1 个文件").arg(result.Written)
                                            : tr("已导出 %1 个类的源代码到 %2").arg(result.Written).arg(folder));
}

// Null until the dialog has been opened for the first time.
TfrmFullTextSearch* TfrmMain::FullTextForm() const {
    return fullTextForm_.data();
}

// Stop also waits for the search's threads, so when this returns nothing of the search reads the
// model any more.
void TfrmMain::StopFullTextSearch() {
    if (fullTextForm_)
        fullTextForm_->Stop();
}

// The dialog is built on the first call and connected to the window by three callbacks:
// FullTextUnits supplies what to look through, printed text comes back to be kept, and a chosen
// hit goes to ShowFullTextHit. Later calls show the same dialog.
void TfrmMain::menuitemFullTextSearchClick() {
    if (!fullTextForm_) {
        auto* form = new TfrmFullTextSearch(this);
        form->Prepare = [this](int Where) {
            return FullTextUnits(Where);
        };
        form->OnPrinted = [this](const std::vector<SearchUnit>& Units, std::vector<std::string>& Printed) {
            // Kept when every class was printed in the view the window prints in now.
            std::vector<std::string> texts;
            // Smali units have no class and are passed over. What remains is in the order of the
            // classes, the order in which FullTextUnits made the units.
            for (size_t i = 0; i < Units.size(); ++i)
                if (Units[i].Class)
                    texts.push_back(std::move(Printed[i]));
            if (!run_.Root())
                return;
            const std::vector<TSmaliClass*> classes = ClassesOf(*run_.Root());
            // A search in the smali files alone leaves no texts here, and the differing count
            // keeps it from replacing those already kept for the model's classes.
            if (texts.size() != classes.size())
                return;
            // From here a text belongs to the class with the same index in ClassesOf, which is how
            // FullTextUnits pairs them again.
            sourceTexts_ = std::move(texts);
            sourceTextsView_ = codeView_;
            // With a saved analysis the text is kept beside it too, for the next time; not for a
            // model brought up to date and not saved, which is not what that file holds.
            if (const UnicodeString saved = run_.SavedAnalysisOfModel(); !saved.empty()) {
                // The views point into sourceTexts_, so that must have been assigned already and
                // may not change until Save returns.
                std::vector<std::pair<AnsiString, std::string_view>> named;
                for (size_t i = 0; i < classes.size(); ++i)
                    named.emplace_back(classes[i]->FullName(), sourceTexts_[i]);
                SourceTextCache::Save(saved, codeView_, named);
            }
        };
        form->OnChoose = [this](const FullTextHit& Hit) {
            ShowFullTextHit(Hit);
        };
        fullTextForm_ = form;
    }
    // The smali files are listed while the reader types, not when the search starts.
    if (!smaliFiles_ && run_.Root() && analysed_ && !run_.InDecompile())
        smaliFiles_ = SmaliFilesBelow(run_.SourcePath());
    fullTextForm_->show();
    fullTextForm_->raise();
    fullTextForm_->activateWindow();
    fullTextForm_->EditPattern->setFocus();
}

// Collects the units of one search, smali files first and classes after them. The two tests on
// Where overlap: 0 passes only the first, 1 only the second, 2 both. Without a finished analysis
// the setup comes back with no units and no model.
FullTextSetup TfrmMain::FullTextUnits(int Where) {
    FullTextSetup setup;
    setup.Threads = std::max(1, GetProcessorCount());
    setup.View = codeView_;
    setup.Folder = run_.SourcePath();
    if (run_.InDecompile() || !run_.Root() || !analysed_)
        return setup;
    setup.Root = run_.Root();
    if (Where != 1) {
        if (!smaliFiles_)
            smaliFiles_ = SmaliFilesBelow(run_.SourcePath());
        for (const UnicodeString& file : *smaliFiles_)
            setup.Units.push_back(SearchUnit{file, nullptr, {}, std::nullopt});
    }
    if (Where != 0) {
        const std::vector<TSmaliClass*> classes = ClassesOf(*run_.Root());
        // The kept texts serve only while they match the classes in number and were printed with
        // the same directive and register options; otherwise each class falls back on the cache or
        // is printed anew.
        const bool kept = sourceTexts_.size() == classes.size() &&
                          sourceTextsView_.Directives == codeView_.Directives &&
                          sourceTextsView_.Registers == codeView_.Registers;
        // The saved texts are read only when nothing usable is in memory, none were loaded before
        // and the model belongs to a saved analysis.
        if (const UnicodeString saved = run_.SavedAnalysisOfModel(); !kept && !sourceCache_ && !saved.empty())
            sourceCache_ = SourceTextCache::Load(saved, codeView_);
        for (size_t i = 0; i < classes.size(); ++i) {
            // Left empty when neither source has the text, which leaves the printing of that class
            // to the search.
            std::optional<std::string_view> text;
            if (kept)
                text = sourceTexts_[i];
            else if (sourceCache_)
                text = sourceCache_->TextOf(i, classes[i]->FullName());
            setup.Units.push_back(SearchUnit{{}, classes[i], classes[i]->FullName(), text});
        }
    }
    return setup;
}

// Selects the class the hit belongs to, turns the hit's line into a line of the right pane and
// marks the match there. A hit whose class is no longer found does nothing.
void TfrmMain::ShowFullTextHit(const FullTextHit& Hit) {
    TSmaliRoot* root = run_.Root();
    if (!root || run_.InDecompile())
        return;
    TSmaliClass* cls = nullptr;
    if (!Hit.ClassName.empty()) {
        cls = root->FindClassByName(Hit.ClassName);
    } else {
        // A smali hit knows only its file, so the classes are gone through until one has that
        // path. A file that belongs to no class of the model cannot be shown.
        for (TSmaliClass* candidate : ClassesOf(*root))
            if (SmaliFileOf(run_.SourcePath(), candidate) == Hit.SmaliFile) {
                cls = candidate;
                break;
            }
    }
    // Changing the selection fills the panes before SelectElement returns, so the document read
    // below is already that of this class.
    if (!cls || !SelectElement(cls))
        return;
    // Hits count lines from 1, the panes from 0.
    const int line = static_cast<int>(Hit.Line) - 1;
    CodePane* pane = MemoSmali;
    int at = line;
    if (!Hit.ClassName.empty()) {
        // The pseudo-source follows the description and its empty line.
        pane = MemoClassInfo;
        const std::vector<TCodeLine>& lines = codePanes_->Document().Lines;
        const auto blank = std::find_if(lines.begin(), lines.end(), [](const TCodeLine& l) { return l.Text.empty(); });
        at = static_cast<int>(blank - lines.begin()) + 1 + line;
    } else if (pane->isHidden()) {
        // Setting the mark does not fire the menu's handler, so SmaliPaneChanged is called by
        // hand. It shows the pane and records it as shown in the configuration, as a click would.
        menuitemSmaliPane->setChecked(true);
        SmaliPaneChanged();
    }
    // The mark runs from the match's first column to the one after its last: a start of 4 and a
    // length of 3 give 4 and 7.
    pane->SetCursor({at, Hit.MatchStart}, CodePane::Position{at, Hit.MatchStart + Hit.MatchLength});
    pane->CentreOn(at);
    pane->setFocus();
}

// Returns true only when the tree has moved to the element, which the pane's menu relies on. The
// cast gives null both for no element and for one that is not a TSmaliBase, and both end here.
bool TfrmMain::OpenLinkedElement(TDoubleDirLinkListItem* Element) {
    auto* element = dynamic_cast<TSmaliBase*>(Element);
    if (!element || run_.InDecompile() || !SelectElement(element))
        return false;
    // The path box and its history move with it, as if the path had been looked up.
    const UnicodeString path = platform::AnsiToUnicode(element->FullName());
    EditFullPath->setText(ToQString(path));
    FClassSearchHistory->addSearch(path);
    return true;
}

void TfrmMain::ApplyCodeFont(const QFont& Font) {
    MemoClassInfo->setFont(Font);
    MemoSmali->setFont(Font);
}

// Starts from the font of the description pane and sets the chosen one in both panes. A cancelled
// dialog leaves font empty, and neither panes nor configuration change.
void TfrmMain::menuitemCodeFontClick() {
    std::optional<QFont> font;
    if (prompts_.ChooseFont) {
        font = prompts_.ChooseFont(MemoClassInfo->font());
    } else {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, MemoClassInfo->font(), this, tr("代码字体"));
        if (ok)
            font = chosen;
    }
    if (!font)
        return;
    ApplyCodeFont(*font);
    // Family and point size are what the constructor builds the code font from at the next start.
    FAppConfig->SetCodeFont(font->family().toStdU16String(), font->pointSize());
}

// Takes the state from the menu item's check mark, so code that wants to show the pane has to set
// the mark before calling this.
void TfrmMain::SmaliPaneChanged() {
    MemoSmali->setVisible(menuitemSmaliPane->isChecked());
    FAppConfig->SetSmaliPaneShown(menuitemSmaliPane->isChecked());
}

// Refused during a run, when the model is still changing. An error of 0 means saved; otherwise the
// message names the file the run tried to write.
void TfrmMain::menuitemSaveClick() {
    if (run_.InDecompile())
        return;
    const AnalysisRun::SaveResult saved = run_.Save();
    if (saved.Error != 0)
        ShowSaveError(saved.File, saved.Error);
}

void TfrmMain::ShowSaveError(const UnicodeString& File, int Error) {
    // Both values are filled in by one call to arg, so a "%2" that happens to be in the file name
    // is not taken for a place to fill.
    ShowError(
        tr("无法保存文件 %1：%2").arg(ToQString(platform::DisplayPath(File)), ToQString(platform::ErrorText(Error))));
}

// ---- navigation ----

void TfrmMain::RebuildClassTree() {
    TSmaliRoot* root = run_.Root();
    if (root && root->Source())
        treeModel_->Rebuild(root);
    TreeViewSource->setEnabled(true);
    MemoOutput->setEnabled(true);
}

// Tells two states apart: idle means that no run is going on, loaded that an analysis has finished
// as well. Opening needs only idle, saving and the smali file also need a model, and search and
// export need loaded. It changes nothing but the enabled states.
void TfrmMain::UpdateCommandEnables() {
    const bool idle = !run_.InDecompile();
    const bool loaded = idle && analysed_;
    menuitemOpen->setEnabled(idle);
    menuitemOpenHistory->setEnabled(idle);
    // The model changes under the workers while a run goes on: it is neither saved nor browsed then.
    menuitemSave->setEnabled(idle && run_.Root());
    menuitemClose->setEnabled(idle && run_.Root());
    menuitemOpenSmali->setEnabled(idle && run_.Root());
    menuitemSearch->setEnabled(loaded);
    menuitemFullTextSearch->setEnabled(loaded);
    menuitemExport->setEnabled(loaded);
}

// More than its name says: besides the commands it empties the tree, the output and the code
// panes. Call it before they are filled, as RunFinished does, never after.
void TfrmMain::UpdateCommandState() {
    UpdateCommandEnables();
    treeModel_->Clear(true);
    MemoOutput->clear();
    codePanes_->Clear();
    describedClass_ = nullptr;
}

// Built anew from the configuration each time, so the tags follow the order of the list as it is
// now.
void TfrmMain::RebuildOpenHistoryMenu() {
    menuitemOpenHistory->clear();
    TStringObj* history = FAppConfig->OpenHistory();
    int i = 0;
    for (TDoubleDirLinkListItem* c = history->First(); c; c = c->Next(), ++i) {
        auto* entry = static_cast<TStringObj*>(c);
        // A folder name may hold "&", which a menu would take for a mnemonic.
        QString caption = ToQString(entry->Str());
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const int tag = OpenHistoryTagBase + i;
        QAction* item = menuitemOpenHistory->addAction(caption, this, [this, tag] { OpenHistoryItemClick(tag); });
        item->setData(tag);
    }
}

void TfrmMain::OpenHistoryItemClick(int Tag) {
    TStringObj* history = FAppConfig->OpenHistory();
    const int index = Tag - OpenHistoryTagBase;
    // Also covers a tag from a menu built when the history was longer.
    if (index < 0 || index >= history->Count())
        return;
    int i = 0;
    for (TDoubleDirLinkListItem* c = history->First(); c; c = c->Next(), ++i)
        if (i == index) {
            // Opening may add to the very list being walked, so the method returns right after it
            // and does not touch the list again.
            OpenApkDir(ToQString(static_cast<TStringObj*>(c)->Str()));
            return;
        }
}

TSmaliBase* TfrmMain::SelectedElement() const {
    return treeModel_->ElementAt(TreeViewSource->currentIndex());
}

// The one way to move the tree to an element from code. It returns false, with the selection
// unchanged, when the tree has no row for it.
bool TfrmMain::SelectElement(TSmaliBase* Element) {
    const QModelIndex index = treeModel_->IndexOf(Element);
    if (!index.isValid())
        return false;
    // Opens the branches above the element, from its parent up to the top, so that its row can be
    // seen.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        TreeViewSource->expand(up);
    // Emits currentChanged at once if the row differs from the current one, which runs
    // TreeViewSourceChange. For a row that is already current nothing is emitted.
    TreeViewSource->setCurrentIndex(index);
    TreeViewSource->scrollTo(index);
    return true;
}

// Brings the path box, code panes and follow commands in line with the selected element. Moving
// between members of one class does not print it again; a caller that needs it printed anew sets
// describedClass_ to null first.
void TfrmMain::TreeViewSourceChange() {
    TSmaliBase* element = SelectedElement();
    if (!element)
        return;
    TSmaliClass* cls = DescribedClassOf(element);
    if (cls && cls != describedClass_) {
        EditFullPath->setText(QString::fromUtf8(cls->FullName()));
        // The smali file is read and decoded beside the description: a long class takes a while for both.
        std::future<QString> smali = std::async(std::launch::async, [file = SmaliFileOf(run_.SourcePath(), cls)] {
            std::string bytes;
            return platform::ReadWholeFile(file, bytes) ? QString::fromUtf8(bytes) : QString();
        });
        TCodeDocument document = DescribeClassDocument(*run_.Root(), *cls, codeView_);
        // get waits for the reading to end, so both panes change together.
        codePanes_->Show(std::move(document), smali.get());
        describedClass_ = cls;
    }
    // Reached for a member even when its class was already on display: the text stays and only the
    // place shown follows the selection.
    if (element != cls)
        codePanes_->ShowElement(element);
    const uint32_t id = element->ClassID();
    // Inheritance and type references are followed from a class, calls from a method, accesses
    // from a field. The popup menu acts on the selected element, so its entries are set here.
    menuitemFollowInheritRef->setEnabled(id == ClassIDs::TSmaliClass);
    menuitemFollowDefineRef->setEnabled(id == ClassIDs::TSmaliClass);
    menuitemFollowInvokRef->setEnabled(id == ClassIDs::TSmaliMethod);
    menuitemFollowFieldRef->setEnabled(id == ClassIDs::TSmaliField);
}

// Returning true keeps the key from the widget itself. Qt gives the main Enter key and the one on
// the number pad different codes, hence the two tests.
bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == EditFullPath && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditFullPathEnter();
            return true;
        }
    } else if (Watched == ListBoxClassSelector) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ListBoxClassSelectorEnter();
                return true;
            }
            if (key == Qt::Key_Escape) {
                ListBoxClassSelector->hide();
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut) {
            // Hides the list when the reader clicks elsewhere. The event is passed on, as the list
            // has to handle its loss of focus itself.
            ListBoxClassSelector->hide();
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// Looks the text up among all kinds of elements and offers what was found in the list below the
// box. With no match it does nothing: no message, and the text does not enter the history.
void TfrmMain::EditFullPathEnter() {
    const AnsiString text = PathBoxText(EditFullPath->text().toStdString());
    TSmaliRoot* root = run_.Root();
    if (text.empty() || !root || run_.InDecompile())
        return;
    const TSearchResult found = root->Search(text, stAll, {});
    if (found.empty())
        return;
    // Painting is held back while the list fills, so that a long result is drawn once.
    ListBoxClassSelector->setUpdatesEnabled(false);
    ListBoxClassSelector->clear();
    for (TSmaliBase* element : found) {
        auto* item = new QListWidgetItem(ToQString(ElementText(*element)), ListBoxClassSelector);
        item->setData(ElementRole, ElementValue(element));
    }
    // With the first row current, a second Enter opens the best placed result at once.
    ListBoxClassSelector->setCurrentRow(0);
    ListBoxClassSelector->setUpdatesEnabled(true);
    ListBoxClassSelector->show();
    ListBoxClassSelector->raise();
    // The keys must reach the list, and it closes itself on losing the focus, which it can only do
    // after having had it.
    ListBoxClassSelector->setFocus();
    FClassSearchHistory->addSearch(platform::AnsiToUnicode(text));
}

void TfrmMain::ListBoxClassSelectorEnter() {
    const QListWidgetItem* item = ListBoxClassSelector->currentItem();
    if (!item)
        return;
    SelectElement(ElementOf(item->data(ElementRole)));
    ListBoxClassSelector->hide();
    TreeViewSource->setFocus();
}

// An empty text means there is no further place in that direction, and the box is left as it is.
// Otherwise the text is looked up as if it had been typed.
void TfrmMain::SpeedButtonPrevSearchClick(bool Prev) {
    const UnicodeString text = Prev ? FClassSearchHistory->prevSearch() : FClassSearchHistory->nextSearch();
    if (text.empty())
        return;
    EditFullPath->setText(ToQString(text));
    EditFullPathEnter();
}

// Follows the references of the selected element. The result is a tree of nodes borrowed from the
// object pool: ShowFollowResult copies what it needs, and the result goes back to the pool here,
// also when it is empty.
void TfrmMain::FollowClick(int Tag) {
    TSmaliBase* element = SelectedElement();
    if (!element || run_.InDecompile())
        return;
    const TReferenceType type = FollowTypeOfTag(Tag);
    TStringObj* result = run_.Root()->Follow(element, type);
    if (result && result->First())
        ShowFollowResult(result, type, element);
    else
        ShowError(tr("没有跟踪到结果"));
    if (result)
        GlobalObjPool().ReturnObj(result, nullptr);
}

// Turns the tree of result nodes into tree items under the followed element. The items keep the
// text and the model's element but nothing of the nodes, so Result may be given back once this
// returns.
void TfrmMain::ShowFollowResult(TStringObj* Result, TReferenceType Type, TSmaliBase* Followed) {
    LabelFollowResultCaption->setText(tr("以下是 %1 的跟踪结果").arg(ToQString(ChainName(Type))));
    TreeViewFollowResult->setUpdatesEnabled(false);
    TreeViewFollowResult->clear();
    auto* top = new QTreeWidgetItem(TreeViewFollowResult, {QString::fromUtf8(Followed->Caption())});
    top->setData(0, ElementRole, ElementValue(Followed));
    // With our own stack: a follow chain can be far deeper than the call stack would like.
    std::vector<std::pair<QTreeWidgetItem*, TStringObj*>> pending{{top, Result}};
    while (!pending.empty()) {
        // For a result A with children B and C, the first round makes the item A and puts it on
        // the stack, and the second makes B and C below it. Siblings keep their order, because an
        // item is added to its parent when it is made and not when it is taken off the stack.
        auto [parentItem, node] = pending.back();
        pending.pop_back();
        for (TDoubleDirLinkListItem* c = node->First(); c; c = c->Next()) {
            auto* child = static_cast<TStringObj*>(c);
            auto* element = static_cast<TSmaliBase*>(child->Data());
            // A node without an element is left out together with all that hangs below it.
            if (!element)
                continue;
            // A field's readers and writers carry their mark: "run [Method] (写)".
            QString text = ToQString(ElementText(*element));
            // The mark is empty for references that neither read nor write, and nothing is added
            // then. Any mark other than the one for writing is shown as a read.
            if (!child->Str().empty())
                text += QStringLiteral(" (%1)").arg(child->Str() == TSmaliRoot::FollowWriteMark ? tr("写") : tr("读"));
            auto* item = new QTreeWidgetItem(parentItem, {text});
            item->setData(0, ElementRole, ElementValue(element));
            if (child->First())
                pending.emplace_back(item, child);
        }
    }
    TreeViewFollowResult->expandAll();
    TreeViewFollowResult->setCurrentItem(top);
    TreeViewFollowResult->setUpdatesEnabled(true);
    // The box was hidden explicitly, so it has to be shown again as well as made the current page.
    GroupBoxFollowResult->show();
    leftPane_->setCurrentWidget(GroupBoxFollowResult);
}

void TfrmMain::TreeViewFollowResultDblClick() {
    const QTreeWidgetItem* item = TreeViewFollowResult->currentItem();
    if (!item)
        return;
    auto* element = ElementOf(item->data(0, ElementRole));
    if (!element)
        return;
    SelectElement(element);
    GroupBoxFollowResult->hide();
    leftPane_->setCurrentWidget(TreeViewSource);
    TreeViewSource->setFocus();
    // Needed when the element was already the tree's current row: no signal is emitted then, and
    // the panes and follow commands would not be brought back to it.
    TreeViewSourceChange();
}

// Goes back to the tree without choosing anything from the result; the panes are brought to the
// element that was selected there.
void TfrmMain::BitBtnCloseFollowClick() {
    GroupBoxFollowResult->hide();
    leftPane_->setCurrentWidget(TreeViewSource);
    TreeViewSourceChange();
}

void TfrmMain::menuitemOpenSmaliClick() {
    TSmaliBase* element = nullptr;
    // The element is taken from whichever list is in front. The second test covers a follow result
    // that is the current page while the window itself is not visible, when isVisible is false.
    if (GroupBoxFollowResult->isVisible() || leftPane_->currentWidget() == GroupBoxFollowResult) {
        if (const QTreeWidgetItem* item = TreeViewFollowResult->currentItem())
            element = ElementOf(item->data(0, ElementRole));
    } else {
        element = SelectedElement();
    }
    const UnicodeString file = SmaliFileOf(run_.SourcePath(), element);
    // An empty name means there is no smali file to open for the selection.
    if (file.empty())
        return;
    const QString path = ToQString(file);
    if (prompts_.OpenFile) {
        prompts_.OpenFile(path);
        return;
    }
    // The path is handed over as one argument or one URL, never as part of a command line.
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("notepad.exe"), {path});
#else
    QDesktopServices::openUrl(LocalFileUrl(file));
#endif
}

void TfrmMain::menuitemSearchClick() {
    if (!FSearchForm) {
        auto* form = new TfrmSearch(this);
        // Closing the dialog deletes it, so the next call finds FSearchForm empty and builds a new
        // one with fresh callbacks.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->OnStartSearch = [this] {
            StartSearchClick();
        };
        form->OnChoose = [this](TSmaliBase* Element) {
            // The dialog stays open beside the window, so a result can be chosen at a moment when
            // a run is changing the model; the choice is then ignored.
            if (!run_.InDecompile())
                SelectElement(Element);
        };
        FSearchForm = form;
    }
    FSearchForm->show();
    FSearchForm->raise();
    FSearchForm->activateWindow();
}

// Runs the dialog's query over the whole model on this thread and hands it the elements found.
// They are the model's own, which is why ForgetModelViews clears them from the dialog.
void TfrmMain::StartSearchClick() {
    TSmaliRoot* root = run_.Root();
    if (!FSearchForm || !root || run_.InDecompile())
        return;
    const QString text = FSearchForm->SearchText();
    if (text.isEmpty()) {
        ShowError(tr("请指定搜索内容"));
        return;
    }
    FSearchForm->ShowResults(root->Search(text.toStdString(), FSearchForm->SearchType(), {}));
}

void TfrmMain::menuitemUseageClick() {
    // Lives on the stack: exec returns only when the dialog is closed, and it is destroyed right
    // after.
    TfrmUsage usage(this);
    usage.exec();
}

void TfrmMain::menuitemAboutClick() {
    const QString text = tr("Kestrin %1\n\n读取 APKTool 解码的 Android 应用：类树、描述、伪代码与引用链。")
                             .arg(QString::fromStdString(platform::VersionText()));
    const QString caption = tr("关于 Kestrin");
    if (prompts_.Information)
        prompts_.Information(text, caption);
    else
        QMessageBox::about(this, caption, text);
}

// The common way to report an error. The message box is modal, so the caller goes on only after
// the reader has closed it.
void TfrmMain::ShowError(const QString& Text) {
    const QString caption = tr("错误");
    if (prompts_.Error)
        prompts_.Error(Text, caption);
    else
        QMessageBox::critical(this, caption, Text);
}

} // namespace kestrin::gui
