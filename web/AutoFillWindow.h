#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The small window that drives the stored-field login: Load opens the
// record's link, Save Fields remembers which inputs the user filled by
// hand, Fill writes the user name and password into those inputs again.
// Close and Esc close it.
class AutoFillWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AutoFillWindow(QWidget *parent = nullptr);

    // Names the record the buttons work on.
    void setRecord(const QString &description);

    QPushButton *loadButton = nullptr;
    QPushButton *saveFieldsButton = nullptr;
    QPushButton *fillButton = nullptr;
    QPushButton *closeButton = nullptr;
    QLabel *recordLabel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

signals:
    void loadClicked();
    void saveFieldsClicked();
    void fillClicked();
};
