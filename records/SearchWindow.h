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
class SearchWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SearchWindow(QWidget *parent = nullptr);

    // "RecID" and the field names, sorted; selects Description and
    // "contains".
    void fillFields(const QStringList &names);

    QLabel *fieldLabel = nullptr;
    QComboBox *fieldChooser = nullptr;
    QLabel *operatorLabel = nullptr;
    QComboBox *operatorChooser = nullptr;
    QLabel *textLabel = nullptr;
    QLineEdit *searchBox = nullptr;
    QPushButton *searchButton = nullptr;
    QPushButton *restoreButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QCheckBox *allFieldsBox = nullptr;
    QLabel *searchIcon = nullptr;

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
