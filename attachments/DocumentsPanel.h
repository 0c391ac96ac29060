#pragma once

#include <QObject>
#include <array>

class Documents;
class QLineEdit;
class QStyledItemDelegate;
class QTableView;
class QToolButton;
class RecordsetModel;
struct MainContext;

// The widgets of the documents view inside ctx.documentsPanel: the
// caption, the four buttons and the list of the stored documents. They
// show the list and hand every click to Documents.
class DocumentsPanel : public QObject
{
    Q_OBJECT
public:
    DocumentsPanel(MainContext &ctx, Documents &documents, QObject *parent = nullptr);

    // Places the caption, the list and the buttons within the panel.
    void arrange();

    QLineEdit *viewCaption = nullptr;
    std::array<QToolButton *, 4> actionButtons{};
    QTableView *listView = nullptr;
    RecordsetModel *model() const { return model_; }
    // A Size_Kb value as the list shows it.
    static QString kilobytesText(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bindList();
    void setColumns();
    void followListRow();
    void showBusy(bool buttonsHidden);
    void showIdle();
    void setGridBackground(bool busy);

    MainContext &ctx_;
    Documents &documents_;
    RecordsetModel *model_ = nullptr;
    QStyledItemDelegate *kilobytes_ = nullptr;
    bool waitCursor_ = false;
};
