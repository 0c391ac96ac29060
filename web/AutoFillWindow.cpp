#include "AutoFillWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AutoFillWindow::AutoFillWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("AutoFill"));
    auto *help = new QLabel(
        QStringLiteral("Load opens the record's link. Fill in the login form by hand once and "
                       "click Save Fields; from then on Fill writes the user name and password "
                       "into the same fields."),
        this);
    help->setWordWrap(true);
    recordLabel = new QLabel(this);
    recordLabel->setTextFormat(Qt::PlainText);
    CommandLoad = new QPushButton(QStringLiteral("&Load"), this);
    CommandSaveFields = new QPushButton(QStringLiteral("&Save Fields"), this);
    CommandFill = new QPushButton(QStringLiteral("&Fill"), this);
    CommandLoad->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CommandLoad);
    buttons->addWidget(CommandSaveFields);
    buttons->addWidget(CommandFill);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(recordLabel);
    layout->addWidget(help);
    layout->addLayout(buttons);
    setFixedWidth(360);

    connect(CommandLoad, &QPushButton::clicked, this, &AutoFillWindow::loadClicked);
    connect(CommandSaveFields, &QPushButton::clicked, this, &AutoFillWindow::saveFieldsClicked);
    connect(CommandFill, &QPushButton::clicked, this, &AutoFillWindow::fillClicked);
}

void AutoFillWindow::setRecord(const QString &description)
{
    recordLabel->setText(QStringLiteral("Record: ") + description);
}
