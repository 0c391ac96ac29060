#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The advanced search window (caption "Search"): a field, an operator and
// a text, or the text in any field. It only shows the choices and forwards
// the buttons; AdvancedSearch does the searching. Esc means Restore.
class FormFind : public QDialog
{
    Q_OBJECT
public:
    explicit FormFind(QWidget *parent = nullptr);

    // "RecID" and the field names, sorted; selects Description and
    // "contains".
    void fillFields(const QStringList &names);

    QLabel *fieldLabel = nullptr;
    QComboBox *ComboField = nullptr;
    QLabel *operatorLabel = nullptr;
    QComboBox *ComboOperator = nullptr;
    QLabel *textLabel = nullptr;
    QLineEdit *TextSearch = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *CommandRestore = nullptr;
    QPushButton *cmdExit = nullptr;
    QCheckBox *CheckBiDirctSearch = nullptr;
    QLabel *Image1_3 = nullptr;

signals:
    void searchClicked();
    void restoreClicked();

public slots:
    void reject() override;

protected:
    // Closing unloads the window; only Esc means Restore.
    void closeEvent(QCloseEvent *event) override;

private:
    void fieldChosen(int index);
    void allFieldsToggled(bool checked);
};
