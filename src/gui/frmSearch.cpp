/*
 * Builds the search and usage dialogs in code, without a form file. The search dialog finds
 * nothing itself: a press of the start button runs OnStartSearch, SearchText and SearchType tell
 * what was asked for, and ShowResults fills the list from a result handed in. Each row carries its
 * element under ElementRole, and that is how ResultAt and ChooseCurrent get from a row back to an
 * element. All visible texts of the search dialog are set in RetranslateUi, so a language change
 * reruns only that.
 */
#include "gui/frmSearch.h"

#include "gui/QtText.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrin::gui {

TfrmSearch::TfrmSearch(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("frmSearch"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Taller than the bare form: the results are listed below the kinds.
    resize(492, 482);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Label1"));
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    label_->setBuddy(EditSearch);

    BitBtnStartSearch = new QPushButton(this);
    BitBtnStartSearch->setObjectName(QStringLiteral("BitBtnStartSearch"));
    // As the default button of the dialog, it is also pressed by Enter in the text field.
    BitBtnStartSearch->setDefault(true);
    BitBtnClose = new QPushButton(this);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));

    RadioGroupSearchDetail = new QGroupBox(this);
    RadioGroupSearchDetail->setObjectName(QStringLiteral("RadioGroupSearchDetail"));
    kinds_ = new QButtonGroup(this);
    auto* kindsLayout = new QVBoxLayout(RadioGroupSearchDetail);
    // The button ids 0 to 5 are cast to TSearchType in SearchType and index kindNames in
    // RetranslateUi, so a new kind has to be added in all of these places, at the same position.
    for (int i = 0; i < 6; ++i) {
        auto* button = new QRadioButton(RadioGroupSearchDetail);
        kinds_->addButton(button, i);
        kindsLayout->addWidget(button);
    }
    kinds_->button(0)->setChecked(true);

    ListResults = new QTreeWidget(this);
    ListResults->setObjectName(QStringLiteral("ListResults"));
    ListResults->setColumnCount(3);
    ListResults->setRootIsDecorated(false);
    // With equal row heights the view measures one row instead of each, which matters for long
    // result lists.
    ListResults->setUniformRowHeights(true);

    auto* top = new QHBoxLayout;
    top->addWidget(label_);
    top->addWidget(EditSearch, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BitBtnStartSearch);
    buttons->addWidget(BitBtnClose);
    buttons->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(RadioGroupSearchDetail, 1);
    middle->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addWidget(ListResults, 1);

    // OnStartSearch is tested at the press, not here, so it can be set after construction; without
    // it the press does nothing.
    connect(BitBtnStartSearch, &QPushButton::clicked, this, [this] {
        if (OnStartSearch)
            OnStartSearch();
    });
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ListResults, &QTreeWidget::itemActivated, this, [this] { ChooseCurrent(); });
    // Comes last because it writes into the labels, buttons and header made above.
    RetranslateUi();
}

QString TfrmSearch::SearchText() const {
    return TrimmedText(EditSearch->text());
}

// checkedId gives -1 when no button is checked; that case counts as kind 0, the one checked at
// construction.
TSearchType TfrmSearch::SearchType() const {
    const int id = kinds_->checkedId();
    return static_cast<TSearchType>(id < 0 ? 0 : id);
}

// Replaces the earlier list. The rows are built apart and added in one call, so the view is not
// updated once per row.
void TfrmSearch::ShowResults(const TSearchResult& Found) {
    ListResults->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(Found.size()));
    for (TSmaliBase* element : Found) {
        auto* item =
            new QTreeWidgetItem({QString::fromUtf8(element->Caption()), QString::fromUtf8(element->GetKindName()),
                                 QString::fromUtf8(element->FullName())});
        // Stored in column 0, whichever column is clicked later: the readers ask for this column
        // and role.
        item->setData(0, ElementRole, ElementValue(element));
        items.append(item);
    }
    ListResults->addTopLevelItems(items);
    // A current row lets the keyboard choose a result without a click first.
    if (!items.isEmpty())
        ListResults->setCurrentItem(items.front());
    ListResults->resizeColumnToContents(0);
}

void TfrmSearch::RetranslateUi() {
    setWindowTitle(tr("搜索"));
    label_->setText(tr("搜索"));
    BitBtnStartSearch->setText(tr("启动搜索(&S)"));
    BitBtnClose->setText(tr("关闭(&C)"));
    RadioGroupSearchDetail->setTitle(tr("搜索目标"));
    // In the order of the button ids: the fourth name, at index 3, goes to the button with id 3.
    const QString kindNames[] = {tr("未指定"), tr("类"),       tr("类成员字段"),
                                 tr("函数"),   tr("函数参数"), tr("函数返回值")};
    for (int i = 0; i < 6; ++i)
        kinds_->button(i)->setText(kindNames[i]);
    ListResults->setHeaderLabels({tr("名称"), tr("类型"), tr("完整名称")});
}

void TfrmSearch::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(Event);
}

void TfrmSearch::ClearResults() {
    ListResults->clear();
}

int TfrmSearch::ResultCount() const {
    return ListResults->topLevelItemCount();
}

// topLevelItem gives null for a negative Row or one past the end, and this passes on as no
// element.
TSmaliBase* TfrmSearch::ResultAt(int Row) const {
    const QTreeWidgetItem* item = ListResults->topLevelItem(Row);
    return item ? ElementOf(item->data(0, ElementRole)) : nullptr;
}

// Runs on activation of a row. It works from the current item, and does nothing without one or
// while OnChoose is unset.
void TfrmSearch::ChooseCurrent() {
    const QTreeWidgetItem* item = ListResults->currentItem();
    if (!item || !OnChoose)
        return;
    if (auto* element = ElementOf(item->data(0, ElementRole)))
        OnChoose(element);
}

// A free function has no tr of its own, so it borrows the context of TfrmUsage. The texts are
// looked up at each call, in the language installed then.
QStringList UsageText() {
    return {
        TfrmUsage::tr("Smali 反编译器使用说明："),
        TfrmUsage::tr("    本程序是一个图形界面应用程序，用于把 smali 文件转换成更便于人阅读的形式。程序不依赖 "
                      "\".line\" 伪代码，而是解析代码本身的逻辑，因此对 smali 源码没有任何限制；"
                      "它的输出并不是纯粹的 Java 代码。"),
        TfrmUsage::tr("    使用方法：先用 APKTool 把 APK 包解码到任意目录，再用本程序的打开对话框打开该目录，"
                      "等待翻译全部完成即可。APKTool 的命令行形如 \"APKTool d xxxx.apk xxxxxx\"。"),
        TfrmUsage::tr("    欢迎提出意见和建议；如果发现翻译错误，请附上对应的 smali 源码告诉我们。"
                      "部分源码可能仍未被翻译，这在第一个版本中属于正常现象。"),
    };
}

TfrmUsage::TfrmUsage(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("frmUsage"));
    setWindowTitle(tr("Smali decompiler 使用简介 "));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(635, 196);
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setReadOnly(true);
    memo->setPlainText(UsageText().join(QLatin1Char('\n')));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
}

// Escape closes the window here; other keys keep the handling of QDialog.
void TfrmUsage::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(Event);
}

} // namespace kestrin::gui
