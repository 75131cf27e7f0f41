/*
 * Runs a full-text search on a worker thread and lists the hits in a dialog that stays usable
 * meanwhile. Start ends the former search, compiles the pattern, gets the units from Prepare and
 * starts the worker. The worker sends its batches to Deliver and its end to Finish as queued
 * calls, so the widgets and hits_ are touched on the GUI thread alone. Each search has a number,
 * and a call that arrives with an old one is dropped. Through stop_ the GUI thread asks the worker
 * to end.
 */
#include "gui/frmFullTextSearch.h"

#include "gui/QtText.h"
#include "platform/Path.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrin::gui {

namespace {

// Both roles are set on the text column. They start after Qt::UserRole, which column 0 uses for
// the hit's index.
constexpr int kMatchStartRole = Qt::UserRole + 1;
constexpr int kMatchLengthRole = Qt::UserRole + 2;
constexpr int kTextColumn = 2;

// Draws a hit's line with its match marked.
class HitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        if (Index.column() != kTextColumn) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        QStyleOptionViewItem option(Option);
        initStyleOption(&option, Index);
        const QString text = option.text;
        // The style still draws the cell and its selection, but without the text, which would
        // otherwise appear twice: it is drawn below with the match marked.
        option.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &option, Painter, widget);
        QTextLayout layout(text, option.font);
        QTextLayout::FormatRange match;
        // Start and length count UTF-16 units, as QTextLayout does; the worker has already
        // converted them from bytes.
        match.start = Index.data(kMatchStartRole).toInt();
        match.length = Index.data(kMatchLengthRole).toInt();
        match.format.setFontWeight(QFont::Bold);
        QColor marked = option.palette.color(QPalette::Highlight);
        marked.setAlpha(90);
        match.format.setBackground(marked);
        layout.setFormats({match});
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough that a long line does not wrap, since only one text line is created and
        // drawn. The clip below cuts off what goes past the cell.
        line.setLineWidth(1e6);
        layout.endLayout();
        Painter->save();
        Painter->setClipRect(option.rect);
        Painter->setPen(
            option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(Painter,
                    QPointF(option.rect.left() + 3, option.rect.top() + (option.rect.height() - line.height()) / 2));
        Painter->restore();
    }
};

QString Located(const FullTextHit& Hit, const UnicodeString& Folder) {
    if (Hit.SmaliFile.empty())
        return QString::fromUtf8(Hit.ClassName) + QStringLiteral(".java");
    std::u16string_view path = Hit.SmaliFile;
    // The trailing delimiter keeps a folder with a longer name from matching: for /out, the file
    // /out/a/B.smali becomes a/B.smali, while /out2/a/B.smali stays whole.
    const UnicodeString root = platform::IncludeTrailingPathDelim(Folder);
    if (path.starts_with(root))
        path.remove_prefix(root.size());
    return ToQString(platform::DisplayPath(path));
}

} // namespace

TfrmFullTextSearch::TfrmFullTextSearch(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("frmFullTextSearch"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(760, 520);

    patternLabel_ = new QLabel(this);
    EditPattern = new QLineEdit(this);
    EditPattern->setObjectName(QStringLiteral("EditPattern"));
    patternLabel_->setBuddy(EditPattern);
    ButtonStart = new QPushButton(this);
    ButtonStart->setObjectName(QStringLiteral("ButtonStart"));
    ButtonStart->setDefault(true);
    CheckRegex = new QCheckBox(this);
    CheckRegex->setObjectName(QStringLiteral("CheckRegex"));
    CheckCase = new QCheckBox(this);
    CheckCase->setObjectName(QStringLiteral("CheckCase"));
    whereLabel_ = new QLabel(this);
    ComboWhere = new QComboBox(this);
    ComboWhere->setObjectName(QStringLiteral("ComboWhere"));
    // The items start empty because RetranslateUi sets their texts by index and needs them to
    // exist. Prepare is given the index: 0 for smali files, 1 for pseudo-code, 2 for both, the
    // default.
    ComboWhere->addItems({QString(), QString(), QString()});
    ComboWhere->setCurrentIndex(2);
    whereLabel_->setBuddy(ComboWhere);

    ListHits = new QTreeWidget(this);
    ListHits->setObjectName(QStringLiteral("ListHits"));
    ListHits->setColumnCount(3);
    ListHits->setRootIsDecorated(false);
    ListHits->setUniformRowHeights(true);
    ListHits->setItemDelegate(new HitDelegate(ListHits));
    ListHits->header()->resizeSection(0, 260);
    ListHits->header()->resizeSection(1, 60);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));

    auto* query = new QHBoxLayout;
    query->addWidget(patternLabel_);
    query->addWidget(EditPattern, 1);
    query->addWidget(ButtonStart);
    auto* options = new QHBoxLayout;
    options->addWidget(CheckRegex);
    options->addWidget(CheckCase);
    options->addSpacing(16);
    options->addWidget(whereLabel_);
    options->addWidget(ComboWhere);
    options->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(query);
    layout->addLayout(options);
    layout->addWidget(ListHits, 1);
    layout->addWidget(LabelStatus);

    RetranslateUi();

    connect(ButtonStart, &QPushButton::clicked, this, [this] { Start(); });
    connect(EditPattern, &QLineEdit::returnPressed, this, [this] { Start(); });
    const auto choose = [this](QTreeWidgetItem* item) {
        if (!item || !OnChoose)
            return;
        // Column 0 holds the place in hits_ that Deliver gave the row, so the rows and hits_ must
        // be cleared together.
        const auto at = item->data(0, Qt::UserRole).toULongLong();
        if (at < hits_.size())
            OnChoose(hits_[at]);
    };
    connect(ListHits, &QTreeWidget::itemDoubleClicked, this, [choose](QTreeWidgetItem* item, int) { choose(item); });
    connect(ListHits, &QTreeWidget::itemActivated, this, [choose](QTreeWidgetItem* item, int) { choose(item); });
}

TfrmFullTextSearch::~TfrmFullTextSearch() {
    // The worker uses this object, and destroying a std::thread that is still joinable ends the
    // program, so it is joined before the members go.
    Stop();
}

void TfrmFullTextSearch::closeEvent(QCloseEvent* Event) {
    Stop();
    QDialog::closeEvent(Event);
}

void TfrmFullTextSearch::Stop() {
    // The flag goes first, or the join would wait for the whole search. Blocking here works
    // because the worker queues its results and does not wait for them to be handled.
    stop_.store(true);
    if (worker_.joinable())
        worker_.join();
    // After Finish running_ is already false, and the number and the status line stay as they are.
    if (running_) {
        running_ = false;
        ++search_; // what the stopped search posted last is not this one's
        ShowStatus();
    }
}

void TfrmFullTextSearch::Start() {
    // Comes before the clearing, so that no batch still queued from the former search can add rows
    // to the emptied list.
    Stop();
    ListHits->clear();
    hits_.clear();
    total_ = 0;
    const QString pattern = EditPattern->text();
    if (pattern.isEmpty()) {
        LabelStatus->setText(tr("请输入要查找的内容"));
        return;
    }
    std::string reason;
    // Compiled before Prepare is called, so a faulty expression costs no preparation. The third
    // value is true when case is to be ignored, the reverse of the check box.
    std::optional<TextMatcher> matcher =
        TextMatcher::Compile({pattern.toStdString(), CheckRegex->isChecked(), !CheckCase->isChecked()}, &reason);
    if (!matcher) {
        LabelStatus->setText(tr("表达式有误：%1").arg(QString::fromStdString(reason)));
        return;
    }
    if (!Prepare)
        return;
    FullTextSetup setup = Prepare(ComboWhere->currentIndex());
    const uint64_t search = ++search_;
    folder_ = setup.Folder;
    running_ = true;
    // Cleared only now that the former worker is joined, since clearing it sooner could let that
    // one run on. It must also precede the new thread, which would otherwise see the old stop.
    stop_.store(false);
    ShowStatus();
    worker_ = std::thread([this, search, matcher = std::move(*matcher), setup = std::move(setup)]() mutable {
        bool wantPrinted = false;
        // Printed texts are collected only when some unit has a class but no text yet; otherwise
        // SearchUnits gets a null pointer.
        for (const SearchUnit& unit : setup.Units)
            wantPrinted = wantPrinted || (unit.Class && !unit.Text);
        std::vector<std::string> printed;
        size_t total = 0;
        const bool complete = SearchUnits(
            setup.Units, matcher, setup.Root, setup.View, setup.Threads, stop_,
            [&](const SearchUnit& unit, std::vector<FoundLine>& lines) {
                std::vector<FullTextHit> found;
                found.reserve(lines.size());
                for (const FoundLine& line : lines) {
                    FullTextHit hit{unit.SmaliFile, unit.ClassName, line.Line, QString::fromUtf8(line.Text), 0, 0};
                    // The matcher counts bytes and the list UTF-16 units, so the part before the
                    // match is converted and measured. In "é=x" the match "x" starts at byte 3 but
                    // at unit 2.
                    hit.MatchStart = static_cast<int>(
                        QString::fromUtf8(std::string_view(line.Text).substr(0, line.MatchStart)).size());
                    hit.MatchLength = static_cast<int>(
                        QString::fromUtf8(std::string_view(line.Text).substr(line.MatchStart, line.MatchLength))
                            .size());
                    found.push_back(std::move(hit));
                }
                // A running sum over the batches, sent along by value, so Deliver sets total_ and
                // does not add to it. It is a plain variable, so the callback must be run by one
                // thread at a time.
                total += lines.size();
                QMetaObject::invokeMethod(
                    this,
                    [this, search, found = std::move(found), total]() mutable {
                        Deliver(search, std::move(found), total);
                    },
                    Qt::QueuedConnection);
                return true;
            },
            wantPrinted ? &printed : nullptr);
        const bool whole = !stop_.load();
        // Posted once SearchUnits has returned, so it is handled after the batches queued before
        // it.
        QMetaObject::invokeMethod(
            this,
            [this, search, whole, complete, units = std::move(setup.Units), printed = std::move(printed)]() mutable {
                Finish(search, whole, complete, std::move(units), std::move(printed));
            },
            Qt::QueuedConnection);
    });
}

void TfrmFullTextSearch::Deliver(uint64_t Search, std::vector<FullTextHit> Found, size_t Total) {
    if (Search != search_)
        return;
    total_ = Total;
    QList<QTreeWidgetItem*> items;
    for (FullTextHit& hit : Found) {
        // Beyond the limit hits get no row, but total_ already counts them, and ShowStatus gives
        // both numbers.
        if (hits_.size() >= ListedHits)
            break;
        auto* item = new QTreeWidgetItem({Located(hit, folder_), QString::number(hit.Line), hit.Text});
        // Read before the push_back below, so it is the place this hit is about to take.
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(hits_.size()));
        item->setData(kTextColumn, kMatchStartRole, hit.MatchStart);
        item->setData(kTextColumn, kMatchLengthRole, hit.MatchLength);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
        hits_.push_back(std::move(hit));
    }
    ListHits->addTopLevelItems(items);
    ShowStatus();
}

void TfrmFullTextSearch::Finish(uint64_t Search, bool Whole, bool Complete, std::vector<SearchUnit> Units,
                                std::vector<std::string> Printed) {
    if (Search != search_)
        return;
    // Posting this call was the worker's last step, so the wait is short.
    if (worker_.joinable())
        worker_.join();
    running_ = false;
    ShowStatus();
    // Added after ShowStatus, which replaces the whole text of the label.
    if (!Complete && Whole)
        LabelStatus->setText(LabelStatus->text() + tr("（表达式在个别行上因回溯过多而放弃）"));
    if (Whole && !Printed.empty() && OnPrinted)
        OnPrinted(Units, Printed);
}

void TfrmFullTextSearch::RetranslateUi() {
    setWindowTitle(tr("全文搜索"));
    patternLabel_->setText(tr("查找内容(&N):"));
    ButtonStart->setText(tr("搜索(&S)"));
    CheckRegex->setText(tr("正则表达式(&R)"));
    CheckCase->setText(tr("区分大小写(&C)"));
    whereLabel_->setText(tr("范围(&W):"));
    const QString places[] = {tr("Smali 文件"), tr("伪代码"), tr("两者")};
    // Changing the texts in place keeps the user's choice when the language changes.
    for (int i = 0; i < 3; ++i)
        ComboWhere->setItemText(i, places[i]);
    ListHits->setHeaderLabels({tr("文件"), tr("行"), tr("内容")});
}

void TfrmFullTextSearch::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(Event);
}

void TfrmFullTextSearch::ShowStatus() {
    QString text;
    if (running_)
        text = tr("正在搜索… 已找到 %1 处").arg(total_);
    else if (total_ == 0)
        text = stop_.load() ? tr("已停止") : tr("没有找到");
    else
        text = tr("找到 %1 处").arg(total_);
    // If 1500 lines were found and 1000 listed, the text gives 1500 and then says that the first
    // 1000 are shown.
    if (total_ > hits_.size())
        text += tr("，列出前 %1 处").arg(hits_.size());
    LabelStatus->setText(text);
}

} // namespace kestrin::gui
