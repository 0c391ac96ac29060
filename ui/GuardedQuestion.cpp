#include "GuardedQuestion.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

GuardedQuestion::GuardedQuestion(QWidget *parent, const QString &text, const QString &title)
    : QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent)
{
    setTextFormat(Qt::PlainText);
    // Plain captions: no "&", so no letter typed elsewhere presses them.
    yes_ = addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    no_ = addButton(QStringLiteral("No"), QMessageBox::NoRole);
    setDefaultButton(no_);
    setEscapeButton(no_);
}

void GuardedQuestion::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    // A disabled button ignores Return, Space, Esc and clicks alike.
    yes_->setEnabled(false);
    no_->setEnabled(false);
    QTimer::singleShot(guardMs, this, [this] {
        yes_->setEnabled(true);
        no_->setEnabled(true);
        no_->setFocus();
    });
}

QMessageBox::StandardButton GuardedQuestion::ask(QWidget *parent, const QString &text, const QString &title)
{
    // On the heap: a parent window closed during the question takes it along.
    QPointer<GuardedQuestion> box = new GuardedQuestion(parent, text, title);
    box->exec();
    if (!box)
        return QMessageBox::No;
    const bool yes = box->clickedButton() == box->yes_;
    delete box;
    return yes ? QMessageBox::Yes : QMessageBox::No;
}
