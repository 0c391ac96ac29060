/*
 * Builds the documents view on ctx.documentsPanel: a read-only caption, four tool buttons that run
 * Documents actions by index, and a grid over the document list through a RecordsetModel. The grid
 * and the list recordset follow each other's current row. Each model reset sets the columns, the
 * locks and the size delegate again. Signals from Documents rebind the grid after the list is
 * reopened and switch the busy look on and off. An event filter on the panel lays everything out
 * again on resize and show, and on show asks Documents to filter the list to the current record.
 */
#include "DocumentsPanel.h"
#include "ui/AccessibleCaption.h"

#include "Documents.h"
#include "db/Recordset.h"
#include "ui/RecordsetModel.h"
#include "ui/MainContext.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

namespace {

// The tooltip and standard style icon of one action button. The array index is the
// Documents::Action value.
struct Button
{
    const char *tooltip;
    QStyle::StandardPixmap icon;
};

// By index: Delete, Open, Add, View All Documents.
const Button buttons[] = {
    {"Delete", QStyle::SP_TrashIcon},
    {"Open", QStyle::SP_DialogOpenButton},
    {"Add", QStyle::SP_FileDialogNewFolder},
    {"View All Documents", QStyle::SP_FileDialogDetailedView},
};

// The side of each square button, in twips.
constexpr double buttonSize = 300;

// Shows whole kilobytes with thousands separators ("#,##0").
class KilobytesDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        // The locale argument is ignored; kilobytesText uses the default locale.
        return DocumentsPanel::kilobytesText(value);
    }
};

} // namespace

DocumentsPanel::DocumentsPanel(MainContext &ctx, Documents &documents, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , documents_(documents)
{
    QWidget *panel = ctx.documentsPanel;

    viewCaption = new QLineEdit(QStringLiteral("Stored Documents"), panel);
    viewCaption->setObjectName(QStringLiteral("TextLabelFieldDocuments1"));
    viewCaption->setReadOnly(true);
    viewCaption->setFrame(false);
    viewCaption->setFocusPolicy(Qt::NoFocus);
    viewCaption->setAccessibleName(viewCaption->text());
    viewCaption->setGeometry(Twips::rect(100, 100, 2500, 285));

    // Button i runs Documents::Action(i), so the buttons array must keep the enum's order: Delete,
    // Open, Add, View All.
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("ImageDocs%1").arg(i));
        button->setToolTip(QString::fromLatin1(buttons[i].tooltip));
        button->setIcon(panel->style()->standardIcon(buttons[i].icon));
        button->setAutoRaise(true);
        button->resize(Twips::toPixels(buttonSize), Twips::toPixels(buttonSize));
        connect(button, &QToolButton::clicked, this, [this, i] { documents_.perform(Documents::Action(i)); });
        actionButtons[size_t(i)] = button;
    }

    model_ = new RecordsetModel(this);

    listView = new QTableView(panel);
    setAccessibleCaption(listView, viewCaption->text());
    listView->setObjectName(QStringLiteral("DataGridDocuments"));
    listView->setModel(model_);
    // The grid owns the delegate, and setColumns attaches it only to the Size_Kb column.
    kilobytes_ = new KilobytesDelegate(listView);
    listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView->setSelectionMode(QAbstractItemView::SingleSelection);
    listView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    listView->verticalHeader()->setDefaultSectionSize(Twips::toPixels(300));
    // Tab goes on to the next control; the arrow keys move between cells.
    listView->setTabKeyNavigation(false);
    // As they sit: the buttons left to right, then the grid.
    QWidget *order[] = {actionButtons[3], actionButtons[2], actionButtons[1], actionButtons[0], listView};
    // Each pair links one widget to the next, giving View All, Add, Open, Delete, then the grid.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(listView, &QTableView::doubleClicked, this,
            [this] { documents_.perform(Documents::Open); });
    connect(listView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                Recordset *list = model_->recordset();
                // Only a differing row is pushed to the recordset. followListRow checks the grid's
                // row the same way, so the two sides do not keep resetting each other.
                if (list && current.isValid() && list->currentIndex() != current.row())
                    list->setCurrentIndex(current.row());
            });
    // Binding a recordset resets the grid's columns: set them again each time.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        setColumns();
        followListRow();
    });

    connect(&documents_, &Documents::listReopened, this, &DocumentsPanel::bindList);
    connect(&documents_, &Documents::busy, this, &DocumentsPanel::showBusy);
    connect(&documents_, &Documents::finished, this, &DocumentsPanel::showIdle);

    panel->installEventFilter(this);
    // Binds once here, so the grid shows a list that is already open. Later bindings come from
    // listReopened.
    bindList();
    arrange();
}

void DocumentsPanel::bindList()
{
    Recordset *list = ctx_.documentList.get();
    // Connections change only when a different recordset comes in. The old recordset's connections
    // to this panel are dropped first, so it can no longer move the grid.
    if (list != model_->recordset()) {
        if (Recordset *old = model_->recordset())
            disconnect(old, nullptr, this, nullptr);
        if (list)
            connect(list, &Recordset::currentChanged, this, &DocumentsPanel::followListRow);
    }
    // Runs even for the same recordset, so a reopened list is bound again.
    model_->setRecordset(list);
}

void DocumentsPanel::setColumns()
{
    struct Column
    {
        const char *name;
        double width; // 0: hidden; -1: the grid's default
    };
    Recordset *list = model_->recordset();
    if (!list || !list->isOpen())
        return;
    // Widths are in twips, and a column missing from the query is skipped. For example, Name is
    // 1950 twips wide, ID and DocSize are hidden, and Size_Kb is shown at the grid's default
    // width.
    static const Column columns[] = {
        {"ID", 0}, {"RecID", 600}, {"Name", 1950}, {"Description", 1950}, {"DocSize", 0},
        {"Size_Kb", -1},
    };
    for (const Column &c : columns) {
        const int column = list->fieldIndex(QString::fromLatin1(c.name));
        if (column < 0)
            continue;
        // A width of -1 counts as shown; only widths above zero are applied.
        listView->setColumnHidden(column, c.width == 0);
        if (c.width > 0)
            listView->setColumnWidth(column, Twips::toPixels(c.width));
    }
    // Only the description is typed into the list.
    for (int column = 0; column < list->fieldCount(); ++column)
        model_->setLocked(column, column != list->fieldIndex(QStringLiteral("Description")));
    const int size = list->fieldIndex(QStringLiteral("Size_Kb"));
    // Setting nullptr on every other column removes any delegate left from a binding where Size_Kb
    // sat at another index.
    for (int column = 0; column < list->fieldCount(); ++column)
        listView->setItemDelegateForColumn(column, column == size ? kilobytes_ : nullptr);
}

QString DocumentsPanel::kilobytesText(const QVariant &value)
{
    if (value.isNull())
        return {};
    // Group separators are switched on even where the locale omits them, so in an English locale
    // 12345 becomes "12,345". A null value gives empty text.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value.toLongLong());
}

// The grid's current row is the list's current row.
void DocumentsPanel::followListRow()
{
    Recordset *list = model_->recordset();
    if (!list || !list->isOpen())
        return;
    const int row = list->currentIndex();
    // A row outside the model, such as -1 before the first row, clears the grid's current index
    // instead.
    if (row < 0 || row >= model_->rowCount()) {
        listView->selectionModel()->clearCurrentIndex();
        return;
    }
    if (listView->currentIndex().row() == row)
        return;
    const int name = list->fieldIndex(QStringLiteral("Name"));
    // The current cell goes in the Name column, or in column 0 when the list has no Name field.
    listView->setCurrentIndex(model_->index(row, qMax(0, name)));
}

void DocumentsPanel::arrange()
{
    QWidget *panel = ctx_.documentsPanel;
    const double panelWidth = Twips::fromPixels(panel->width());
    const double panelHeight = Twips::fromPixels(panel->height());

    QLineEdit *caption = viewCaption;
    caption->move(Twips::toPixels(100), Twips::toPixels(100));
    // The grid starts 100 twips below the caption and leaves 300 twips of width and 700 twips of
    // height for the rest of the panel. Neither size goes below zero.
    const double gridTop = Twips::fromPixels(caption->y() + caption->height()) + 100;
    listView->setGeometry(Twips::rect(Twips::fromPixels(caption->x()), gridTop,
                                               qMax(0.0, panelWidth - 300),
                                               qMax(0.0, panelHeight - 700)));

    // The buttons align to the records view's width when there is one, otherwise to the panel's
    // width.
    const double width = ctx_.recordsView ? Twips::fromPixels(ctx_.recordsView->width()) : panelWidth;
    double left = width - 100 - buttonSize;
    for (int i = 0; i < 4; ++i) {
        actionButtons[size_t(i)]->move(Twips::toPixels(left), Twips::toPixels(50));
        // Worked from the right with width W: Delete sits at W-400, Open at W-800 and Add at
        // W-1200. An extra 100-twip gap after Add puts View All at W-1700.
        left -= buttonSize + (i == 2 ? 200 : 100);
    }
}

bool DocumentsPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other objects pass straight through. The panel's own events are never consumed
    // either.
    if (watched != ctx_.documentsPanel)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Resize)
        arrange();
    // Whenever the view comes up, the list follows the record shown again.
    if (event->type() == QEvent::Show) {
        arrange();
        documents_.viewShown();
    }
    return QObject::eventFilter(watched, event);
}

void DocumentsPanel::showBusy(bool buttonsHidden)
{
    // The flag keeps the override cursor from being set twice, so the single restore in showIdle
    // balances it.
    if (!waitCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor_ = true;
    }
    if (!buttonsHidden)
        return;
    // Indexes 0 to 2 are Delete, Open and Add; View All stays visible.
    for (int i = 0; i < 3; ++i)
        actionButtons[size_t(i)]->hide();
    setGridBackground(true);
}

void DocumentsPanel::showIdle()
{
    if (waitCursor_) {
        QApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
    // All three buttons are shown again, even after busy(false), which never hid them.
    for (int i = 0; i < 3; ++i)
        actionButtons[size_t(i)]->show();
    setGridBackground(false);
}

void DocumentsPanel::setGridBackground(bool busy)
{
    QPalette palette = listView->palette();
    const QPalette &app = QApplication::palette();
    // A busy grid takes the button colour as its base; an idle grid takes the application's base
    // colour.
    palette.setColor(QPalette::Base, busy ? app.color(QPalette::Button) : app.color(QPalette::Base));
    listView->setPalette(palette);
}
