#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/AboutBox.h"
#include "ui/AppIcon.h"
#include "ui/Dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

class TestAboutBox : public QObject
{
    Q_OBJECT
private slots:
    void showsNameVersionAndMaker()
    {
        AboutBox box;
        QVERIFY(WindowHelpers::showActive(&box));
        QCOMPARE(box.nameText(), QString("Larkspen Vorel"));
        // Message boxes are titled with the same name.
        QCOMPARE(Dialogs::defaultTitle(), box.nameText());
        QVERIFY(box.versionText().contains("2011.1.1"));
        QCOMPARE(box.makerText(), QString("Kelbrook Crafts"));
        // The program's own icon, as the desktop entry and the windows show it.
        const QLabel *icon = box.findChild<QLabel *>("icon");
        QVERIFY(icon);
        QCOMPARE(icon->pixmap().toImage(),
                 AppIcon::icon().pixmap(64, 64).toImage().convertToFormat(icon->pixmap().toImage().format()));
        box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QVERIFY(!box.isVisible());
    }

    void iconComesInEveryPackagedSize()
    {
        const QIcon icon = AppIcon::icon();
        for (int size : AppIcon::sizes()) {
            QVERIFY(icon.availableSizes().contains(QSize(size, size)));
            // Drawn, not blank: the corners are clear and the middle is not.
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
        }
    }
};

LARKSPEN_TEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
