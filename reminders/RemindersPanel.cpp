#include "RemindersPanel.h"
#include "ui/AccessibleCaption.h"

#include "CalendarPicker.h"
#include "db/Recordset.h"
#include "ui/MainContext.h"
#include "ui/RecordsetModel.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {

constexpr double buttonSize = 300;

// By index: Add, Delete, Today's, Edit.
const char *const viewTooltips[] = {"Add", "Delete", "Today's", "Edit"};

QIcon viewButtonIcon(int index, const QStyle *style)
{
    switch (index) {
    case RemindersPanel::Add: return style->standardIcon(QStyle::SP_FileIcon);
    case RemindersPanel::Delete: return style->standardIcon(QStyle::SP_TrashIcon);
    case RemindersPanel::Edit: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return CalendarPicker::icon();
    }
}

// The entry panel's rows: caption index, caption, box index, top.
struct EntryRow
{
    int caption;
    const char *text;
    int box;
    double top;
};
const EntryRow entryRows[] = {
    {12, "Description", RemindersPanel::Description, 450},
    {11, "Date", RemindersPanel::Date, 870},
    {10, "Time", RemindersPanel::Hour, 1290},
    {9, "Comment", RemindersPanel::Comment, 1710},
};
constexpr double boxLeft = 1300;

QToolButton *imageButton(QWidget *parent, const QString &tooltip, const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->resize(Twips::toPixels(buttonSize), Twips::toPixels(buttonSize));
    return button;
}

QLineEdit *captionBox(const QString &text, QWidget *parent)
{
    auto *caption = new QLineEdit(text, parent);
    caption->setReadOnly(true);
    caption->setFrame(false);
    caption->setFocusPolicy(Qt::NoFocus);
    caption->setAccessibleName(text);
    return caption;
}

} // namespace

RemindersPanel::RemindersPanel(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , model_(new RecordsetModel(this))
{
    buildView();
    buildEntry();
}

void RemindersPanel::buildView()
{
    QWidget *panel = ctx_.remindersPanel;
    TextLabelFieldRem0 = captionBox(QStringLiteral("Remin  Appoint Tasks"), panel);
    TextLabelFieldRem0->setObjectName(QStringLiteral("TextLabelFieldRem0"));
    TextLabelFieldRem0->resize(Twips::toPixels(2200), Twips::toPixels(285));

    DataGridRem = new QTableView(panel);
    DataGridRem->setObjectName(QStringLiteral("DataGridRem"));
    setAccessibleCaption(DataGridRem, QStringLiteral("Reminders"));
    DataGridRem->setModel(model_);
    DataGridRem->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGridRem->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGridRem->setWordWrap(true);
    DataGridRem->setEditTriggers(QAbstractItemView::SelectedClicked
                                 | QAbstractItemView::EditKeyPressed);
    // Tab goes on to the next control; the arrow keys move between cells.
    DataGridRem->setTabKeyNavigation(false);
    DataGridRem->installEventFilter(this);
    connect(DataGridRem->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                Recordset *rs = model_->recordset();
                if (rs && rs->isOpen() && current.isValid() && rs->currentIndex() != current.row())
                    rs->setCurrentIndex(current.row());
            });
    // Binding, adding and deleting reset the grid's columns: set them again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        setColumns();
        followRecordset();
    });

    TextSearchRem = new TextBox(TextBox::Lines::Single, panel);
    TextSearchRem->setObjectName(QStringLiteral("TextSearchRem"));
    TextSearchRem->setText(QStringLiteral("Find"));
    TextSearchRem->setToolTip(QStringLiteral("Find Task"));
    setAccessibleCaption(TextSearchRem, TextSearchRem->toolTip());
    TextSearchRem->resize(Twips::toPixels(1500), Twips::toPixels(300));

    for (int i = 0; i < 4; ++i) {
        ImageRem[size_t(i)] = imageButton(panel, QString::fromLatin1(viewTooltips[i]),
                                          viewButtonIcon(i, panel->style()));
        ImageRem[size_t(i)]->setObjectName(QStringLiteral("ImageRem%1").arg(i));
    }
    // As they sit: the find box and the buttons left to right, then the grid.
    QWidget *order[] = {TextSearchRem, ImageRem[Add], ImageRem[Edit], ImageRem[Delete], ImageRem[Todays],
                        DataGridRem};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void RemindersPanel::buildEntry()
{
    PictureRemAddNew = new QWidget(ctx_.remindersPanel);
    PictureRemAddNew->setObjectName(QStringLiteral("PictureRemAddNew"));
    PictureRemAddNew->setAutoFillBackground(true);
    PictureRemAddNew->hide();

    for (const EntryRow &row : entryRows) {
        QLineEdit *caption = captionBox(QString::fromLatin1(row.text), PictureRemAddNew);
        caption->setGeometry(Twips::rect(150, row.top + 30, 1050, 285));
        TextAddRem[size_t(row.caption)] = caption;
    }
    auto box = [this](int index, TextBox::Lines lines, double left, double top, double width,
                      int maxLength) {
        auto *b = new TextBox(lines, PictureRemAddNew);
        b->setObjectName(QStringLiteral("TextFieldAddRem%1").arg(index));
        b->setMaxLength(maxLength);
        b->setGeometry(Twips::rect(left, top, width, 330));
        TextFieldAddRem[size_t(index)] = b;
        return b;
    };
    box(Description, TextBox::Lines::Single, boxLeft, 450, 3600, 250);
    box(Date, TextBox::Lines::Single, boxLeft, 870, 1600, 250);
    CommandRemCalendar = CalendarPicker::openerButton(PictureRemAddNew);
    CommandRemCalendar->setObjectName(QStringLiteral("CommandRemCalendar"));
    CommandRemCalendar->setGeometry(Twips::rect(boxLeft + 1650, 870, 330, 330));

    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this);
    for (auto [index, left] : {std::pair{Hour, boxLeft}, std::pair{Minute, boxLeft + 500}}) {
        TextBox *b = box(index, TextBox::Lines::Single, left, 1290, 420, 2);
        static_cast<QLineEdit *>(b->editor())->setValidator(digits);
    }
    auto *dots = new QLabel(QStringLiteral(":"), PictureRemAddNew);
    dots->setAlignment(Qt::AlignCenter);
    dots->setGeometry(Twips::rect(boxLeft + 420, 1290, 80, 330));
    TextBox *amPm = box(AmPm, TextBox::Lines::Single, boxLeft + 1000, 1290, 540, 0);
    amPm->setText(QStringLiteral("AM"));
    amPm->setLocked(true);
    static_cast<QLineEdit *>(amPm->editor())->setAlignment(Qt::AlignCenter);
    amPm->editor()->installEventFilter(this);
    connect(amPm, &TextBox::clicked, this, &RemindersPanel::amPmToggled);

    TextBox *comment = box(Comment, TextBox::Lines::Multi, boxLeft, 1710, 3600, 0);
    comment->setScrollBars(Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff);
    for (const EntryRow &row : entryRows)
        setAccessibleCaption(TextFieldAddRem[size_t(row.box)], QString::fromLatin1(row.text));
    setAccessibleCaption(TextFieldAddRem[Minute], QStringLiteral("Minute"));
    setAccessibleCaption(amPm, QStringLiteral("AM or PM"));

    CmdRemOK = imageButton(PictureRemAddNew, QStringLiteral("Update"),
                           PictureRemAddNew->style()->standardIcon(QStyle::SP_DialogSaveButton));
    CmdRemOK->setObjectName(QStringLiteral("CmdRemOK"));
    CmdRemCancel = imageButton(PictureRemAddNew, QStringLiteral("Exit"),
                               PictureRemAddNew->style()->standardIcon(QStyle::SP_DialogCloseButton));
    CmdRemCancel->setObjectName(QStringLiteral("CmdRemCancel"));

    QWidget *order[] = {TextFieldAddRem[Description], TextFieldAddRem[Date], CommandRemCalendar,
                        TextFieldAddRem[Hour], TextFieldAddRem[Minute], TextFieldAddRem[AmPm],
                        TextFieldAddRem[Comment], CmdRemOK, CmdRemCancel};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void RemindersPanel::bind(Recordset *rs)
{
    if (Recordset *old = model_->recordset())
        disconnect(old, nullptr, this, nullptr);
    if (rs)
        connect(rs, &Recordset::currentChanged, this, &RemindersPanel::followRecordset);
    model_->setRecordset(rs);
}

void RemindersPanel::setColumns()
{
    struct Column
    {
        const char *name;
        double width; // 0: hidden
    };
    static const Column columns[] = {
        {"ID", 0}, {"Description", 3200}, {"Date", 1000}, {"Time", 1000}, {"Comment", 4000},
    };
    Recordset *rs = model_->recordset();
    if (!rs || !rs->isOpen())
        return;
    for (const Column &c : columns) {
        const int column = rs->fieldIndex(QString::fromLatin1(c.name));
        if (column < 0)
            continue;
        DataGridRem->setColumnHidden(column, c.width == 0);
        if (c.width > 0)
            DataGridRem->setColumnWidth(column, Twips::toPixels(c.width));
    }
    // The Date column holds the widest date whole, in the grid's own font.
    const int date = rs->fieldIndex(QStringLiteral("Date"));
    if (date >= 0)
        DataGridRem->setColumnWidth(date, qMax(DataGridRem->columnWidth(date), dateColumnWidth()));
    model_->setLocked(rs->fieldIndex(QStringLiteral("ID")), true);
}

int RemindersPanel::dateColumnWidth() const
{
    // Dates are m/d/yyyy: at most "00/00/0000" with the font's widest digit.
    const QFontMetrics metrics(DataGridRem->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    const QString text = QString(2, widest) + QLatin1Char('/') + QString(2, widest) + QLatin1Char('/')
                         + QString(4, widest);
    const int margin = DataGridRem->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DataGridRem) + 1;
    return metrics.horizontalAdvance(text) + 2 * margin + 4;
}

void RemindersPanel::followRecordset()
{
    Recordset *rs = model_->recordset();
    if (!rs || !rs->isOpen())
        return;
    const int row = rs->currentIndex();
    if (row < 0 || row >= model_->rowCount()) {
        DataGridRem->selectionModel()->clearCurrentIndex();
        DataGridRem->clearSelection();
        return;
    }
    if (DataGridRem->currentIndex().row() == row)
        return;
    const int description = qMax(0, rs->fieldIndex(QStringLiteral("Description")));
    DataGridRem->setCurrentIndex(model_->index(row, description));
}

void RemindersPanel::arrangeView()
{
    QWidget *panel = ctx_.remindersPanel;
    const double width = Twips::fromPixels(panel->width());
    const double height = Twips::fromPixels(panel->height());

    TextLabelFieldRem0->move(Twips::toPixels(100), Twips::toPixels(100));
    const double gridTop = Twips::fromPixels(TextLabelFieldRem0->y() + TextLabelFieldRem0->height()) + 100;
    DataGridRem->setGeometry(Twips::rect(Twips::fromPixels(TextLabelFieldRem0->x()), gridTop,
                                         qMax(0.0, width - 300), qMax(0.0, height - 700)));

    // Right to left: Today's, Delete, Edit, Add.
    double left = width - 100 - buttonSize;
    for (Button b : {Todays, Delete, Edit, Add}) {
        ImageRem[size_t(b)]->move(Twips::toPixels(left), Twips::toPixels(50));
        if (b != Add)
            left -= buttonSize + 20;
    }
    // The find box ends 100 twips left of Add.
    const double searchWidth = Twips::fromPixels(TextSearchRem->width());
    TextSearchRem->move(Twips::toPixels(left - 100 - searchWidth), Twips::toPixels(70));
    if (isEntryShown())
        showEntry();
}

void RemindersPanel::showEntry()
{
    QWidget *panel = ctx_.remindersPanel;
    PictureRemAddNew->setGeometry(0, 0, panel->width(), panel->height());
    const double width = Twips::fromPixels(panel->width());
    const double height = Twips::fromPixels(panel->height());
    const double exitLeft = width - 50 - buttonSize;
    CmdRemCancel->move(Twips::toPixels(exitLeft), Twips::toPixels(50));
    CmdRemOK->move(Twips::toPixels(exitLeft - 50 - buttonSize), Twips::toPixels(50));
    TextFieldAddRem[Comment]->setGeometry(Twips::rect(boxLeft, 1710, qMax(1000.0, width - boxLeft - 300),
                                                      qMax(330.0, height - 1710 - 300)));
    PictureRemAddNew->show();
    PictureRemAddNew->raise();
}

void RemindersPanel::hideEntry()
{
    PictureRemAddNew->hide();
}

bool RemindersPanel::isEntryShown() const
{
    return !PictureRemAddNew->isHidden();
}

bool RemindersPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Left by the keyboard, the grid shows its first columns again.
    if (event->type() == QEvent::FocusOut && watched == DataGridRem)
        DataGridRem->horizontalScrollBar()->setValue(DataGridRem->horizontalScrollBar()->minimum());
    // The type first: while the panel's boxes are being destroyed their
    // editors still send events here, and the box may no longer be asked.
    if (event->type() == QEvent::KeyPress && watched == TextFieldAddRem[AmPm]->editor()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Up || key == Qt::Key_Down) {
            emit amPmToggled();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
