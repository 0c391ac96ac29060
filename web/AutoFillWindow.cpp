/*
 * Shows a small stay-on-top tool window: a plain-text record line, a help text and four buttons.
 * Load, Save Fields and Fill only re-emit their clicks as this window's signals, for whoever
 * connects to them. Close, or Esc with no modifier, closes the window. The buttons and the record
 * label are public fields.
 */
#include "AutoFillWindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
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
    // Plain text, so a description containing markup shows exactly as stored.
    recordLabel->setTextFormat(Qt::PlainText);
    loadButton = new QPushButton(QStringLiteral("&Load"), this);
    saveFieldsButton = new QPushButton(QStringLiteral("&Save Fields"), this);
    fillButton = new QPushButton(QStringLiteral("&Fill"), this);
    closeButton = new QPushButton(QStringLiteral("&Close"), this);
    loadButton->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(loadButton);
    buttons->addWidget(saveFieldsButton);
    buttons->addWidget(fillButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(recordLabel);
    layout->addWidget(help);
    layout->addLayout(buttons);
    // The fixed width makes the help text wrap within 420 pixels, and the layout sets the height.
    setFixedWidth(420);

    connect(loadButton, &QPushButton::clicked, this, &AutoFillWindow::loadClicked);
    connect(saveFieldsButton, &QPushButton::clicked, this, &AutoFillWindow::saveFieldsClicked);
    connect(fillButton, &QPushButton::clicked, this, &AutoFillWindow::fillClicked);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void AutoFillWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc held with any modifier, and every other key, goes on to QWidget's own handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AutoFillWindow::setRecord(const QString &description)
{
    recordLabel->setText(QStringLiteral("Record: ") + description);
}
