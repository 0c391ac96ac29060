#pragma once

#include <QFrame>

#include <array>
#include <memory>

class Connection;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class Recordset;

// The forms-fill window's "Labels List" panel, laid over the whole window:
// the shared list of label texts the picker offers, with a box to type a
// new one, Add, Delete and Exit.
class LabelsListPanel : public QFrame
{
    Q_OBJECT
public:
    enum Command { Add = 0, Delete = 1 };

    explicit LabelsListPanel(QWidget *window);
    ~LabelsListPanel() override;

    // Reads the list from the database again; labelsRead hands it to the picker.
    void read(Connection &connection);
    // Forgets the list's recordset before its connection closes.
    void close();
    // Add (0) or Delete (1); a failure is told and the list read again.
    void edit(int command);
    // Lays the panel over the window and brings it to the front.
    void open();

    QLineEdit *labelEntry = nullptr;
    QListWidget *items = nullptr;
    std::array<QToolButton *, 2> buttons{};
    QPushButton *exitButton = nullptr;

signals:
    // The list was read: the labels in order, for the picker.
    void labelsRead(const QStringList &labels);

private:
    void addLabel();
    void deleteLabel();

    Connection *connection_ = nullptr;
    std::unique_ptr<Recordset> labels_;
};
