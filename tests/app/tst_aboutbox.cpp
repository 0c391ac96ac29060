#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/AboutBox.h"

#include <QDialogButtonBox>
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
        QVERIFY(box.versionText().contains("2011.1.1"));
        QCOMPARE(box.makerText(), QString("Kelbrook Crafts"));
        box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QVERIFY(!box.isVisible());
    }
};

LARKSPEN_TEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
