/*
 * A minimal main window, titled with the product name, whose File menu has one entry that opens
 * the About box modally.
 */
#include "Form1.h"

#include "AboutBox.h"
#include "Version.h"

#include <QMenuBar>

Form1::Form1(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(Version::productName());
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral(" About %1").arg(Version::productName()), this,
                    &Form1::showAbout);
}

void Form1::showAbout()
{
    AboutBox box(this);
    box.exec();
}
