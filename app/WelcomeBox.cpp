/*
 * Builds the fixed-size welcome dialog: the program icon, the maker's name over a white shadow
 * copy, a read-only welcome text, the database path and a web link, above a painted strip that
 * holds the version caption and the OK button. Positions and sizes are given in twips and turned
 * into pixels through Twips. The constructor fills every public widget pointer, paints the strip
 * once through paintStrip, and centres the box on the primary screen. OK accepts the dialog.
 */
#include "WelcomeBox.h"

#include "Version.h"
#include "ui/AppIcon.h"
#include "ui/GradientBase.h"
#include "ui/PaintVerticalGradient.h"
#include "ui/PaintedSurface.h"
#include "ui/Shell.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Makes a bold Arial label in the given colour and sizes it to its text, so callers can place it
// with move alone. Two labels with the same text, one white and one dark, drawn slightly apart
// form each shadowed caption.
QLabel *shadowedLabel(const QString &text, QWidget *parent, const QColor &color, int pointSize)
{
    auto *label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"), pointSize, QFont::Bold);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->adjustSize();
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

WelcomeBox::WelcomeBox(const QString &databasePath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(QStringLiteral("Larkspen"));
    // Fixed size, because every widget below sits at an absolute twip position and nothing lays
    // them out again.
    setFixedSize(Twips::toPixels(7404), Twips::toPixels(4836));

    auto *picture = new QLabel(this);
    picture->setPixmap(AppIcon::icon().pixmap(48, 48));
    picture->setGeometry(Twips::rect(240, 240, 900, 900));

    // The maker's name with a white copy underneath, offset as a shadow.
    QLabel *shadow = shadowedLabel(Version::makerName(), this, Qt::white, 16);
    QLabel *maker = shadowedLabel(Version::makerName(), this, QColor(0, 0, 128), 16);
    maker->move(Twips::toPixels(1400), Twips::toPixels(360));
    // The white copy sits 30 twips right of and below the dark one. raise keeps the dark label on
    // top, so only the offset edge of the copy shows.
    shadow->move(maker->pos() + QPoint(Twips::toPixels(30), Twips::toPixels(30)));
    maker->raise();

    welcomeMessage = new QPlainTextEdit(this);
    welcomeMessage->setReadOnly(true);
    welcomeMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    welcomeMessage->setGeometry(Twips::rect(240, 1200, 6900, 1900));
    // The welcome text is kept with CR-LF breaks and is reduced to LF here before it goes into the
    // editor.
    welcomeMessage->setPlainText(welcomeText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    welcomeMessage->setAccessibleName(QStringLiteral("Welcome"));

    // The full path, elided in the middle where it is too long for its place
    // (the file's name stays in view); the tool tip holds it whole.
    databaseLabel = new QLabel(QStringLiteral("DataBase:"), this);
    databaseLabel->setGeometry(Twips::rect(240, 3180, 1000, 330));
    const QString path = QDir::toNativeSeparators(databasePath);
    databasePathLabel = new QLabel(this);
    databasePathLabel->setGeometry(Twips::rect(1260, 3160, 5880, 330));
    // Elided against the width the label was just given, so the text fits its fixed place. It is
    // worked out only here, at construction.
    databasePathLabel->setText(
        databasePathLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, databasePathLabel->width()));
    databasePathLabel->setToolTip(path);
    databasePathLabel->setAccessibleName(QStringLiteral("DataBase"));
    databasePathLabel->setAccessibleDescription(path);

    linkLabel = new QLabel(this);
    linkLabel->setText(QStringLiteral("<a href=\"%1\">Visit %2 on the web</a>")
                           .arg(makerAddress(), Version::makerName()));
    linkLabel->setAccessibleName(QStringLiteral("Visit %1 on the web").arg(Version::makerName()));
    linkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    linkLabel->setGeometry(Twips::rect(240, 3560, 6900, 300));
    // Activating the link passes its address to Shell, which opens it.
    connect(linkLabel, &QLabel::linkActivated, this,
            [](const QString &link) { Shell::instance().open(link, true); });

    buttonStrip = new PaintedSurface(this);
    // The strip spans the full width along the bottom 800 twips. It relies on setFixedSize above,
    // so that width() and height() are already final.
    buttonStrip->setGeometry(0, height() - Twips::toPixels(800), width(),
                                    Twips::toPixels(800));
    const QString caption = QStringLiteral("LarkspenVorel V%1.%2.%3")
                                .arg(Version::major).arg(Version::minor).arg(Version::revision);
    versionShadow = shadowedLabel(caption, buttonStrip, Qt::white, 11);
    versionLabel = shadowedLabel(caption, buttonStrip, QColor(0, 0, 128), 11);
    versionLabel->move(Twips::toPixels(300), Twips::toPixels(240));
    // A one-pixel offset here, against 30 twips for the larger maker caption.
    versionShadow->move(versionLabel->pos() + QPoint(1, 1));
    versionLabel->raise();

    okButton = new QPushButton(QStringLiteral("OK"), buttonStrip);
    okButton->setDefault(true);
    okButton->setFocus();
    // Right-aligned: 1500 twips in from the strip's right edge with a width of 1200 twips, which
    // leaves a 300-twip margin.
    okButton->setGeometry(buttonStrip->width() - Twips::toPixels(1500), Twips::toPixels(200),
                          Twips::toPixels(1200), Twips::toPixels(400));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    paintStrip();
    // Centres the box on the primary screen's available area. With no primary screen the box keeps
    // its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void WelcomeBox::paintStrip()
{
    const GradientBase base = GradientBase::fromPalette();
    QImage &canvas = buttonStrip->canvas();
    // Fills the canvas's full height with a vertical gradient in colours GradientBase takes from
    // the palette. The height is converted from pixels back to twips for PaintVerticalGradient.
    // update then schedules a repaint of the strip.
    PaintVerticalGradient(canvas, base, base.gradBlue, Twips::fromPixels(canvas.height()));
    buttonStrip->update();
}

QString WelcomeBox::welcomeText()
{
    // CR-LF breaks, which the constructor turns into LF before display.
    return QStringLiteral("Welcome to Larkspen Vorel.\r\n\r\nCreated Database 'Larkspen.mdb'. \r\n\r\n"
                          "If you have used an earlier version: when application not running, copy "
                          "your DataBase over the existing one, and run the application. The System "
                          "will automatically update your DataBase. Help is on F1 (Help in the "
                          "toolbar) - Click OK to Start.");
}

QString WelcomeBox::makerAddress()
{
    return QStringLiteral("https://kelbrook-crafts.example/larkspen-vorel");
}
