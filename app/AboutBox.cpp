/*
 * Builds a fixed-size About dialog: the application icon, then the product name, version and maker
 * taken from Version, then an OK button. The name, version and maker are kept as member labels so
 * the three accessors can return exactly the text the dialog shows.
 */
#include "AboutBox.h"

#include "Version.h"
#include "ui/AppIcon.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

AboutBox::AboutBox(QWidget *parent)
    : QDialog(parent)
    , name_(new QLabel(Version::productName(), this))
    , version_(new QLabel(QStringLiteral("Version %1").arg(Version::text()), this))
    , maker_(new QLabel(Version::makerName(), this))
{
    setWindowTitle(QStringLiteral("About %1").arg(Version::productName()));
    QFont big = name_->font();
    // The name is drawn 1.6 times the default size and bold, e.g. a 9 pt font becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name_->setFont(big);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK closes the dialog through accept().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    // The icon is drawn at 64 by 64 pixels.
    icon->setPixmap(AppIcon::icon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    for (QLabel *label : {name_, version_, maker_}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addWidget(buttons);
    // Wide enough for the window manager to show the whole title.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

// Reads back the label's text, so the result always matches what the constructor put on screen.
QString AboutBox::nameText() const { return name_->text(); }
QString AboutBox::versionText() const { return version_->text(); }
QString AboutBox::makerText() const { return maker_->text(); }
