#pragma once

#include <QMessageBox>

class QPushButton;

// A Yes/No question that keys typed for another window cannot answer: its
// buttons have no access keys and stay disabled for a moment after it shows,
// as browsers do for their own permission prompts. No is the default and
// Esc's answer.
class GuardedQuestion : public QMessageBox
{
    Q_OBJECT
public:
    GuardedQuestion(QWidget *parent, const QString &text, const QString &title);

    // Asks and returns Yes or No; No when the parent goes meanwhile.
    static QMessageBox::StandardButton ask(QWidget *parent, const QString &text, const QString &title);

    static constexpr int guardMs = 1000;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *yes_;
    QPushButton *no_;
};
