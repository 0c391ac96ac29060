/*
 * Checks the password generator, the passphrase builder, the strength estimate and how they are
 * used in the record form. The generation tests call password() with a seeded random source, so
 * each run sees the same sequence. Every password is checked against alphabet() for its options
 * and for which character classes appear in it. The form test types into the Pwd box and reads the
 * strength bar. It then opens the modal generator dialog twice with Ctrl+G and closes it from a
 * zero-delay timer, because the key click only returns once the dialog has closed.
 */
#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "records/PasswordGenerator.h"
#include "records/PasswordGeneratorDialog.h"
#include "records/PasswordStrength.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

using namespace PasswordGenerator;

namespace {

// A fixed random source: the same sequence in every run.
Uniform fixedRandom()
{
    // The state sits in a shared_ptr so that every copy of the returned lambda advances one
    // sequence. Each new call to fixedRandom starts again from 12345, and the final comparison in
    // passwordsTakeTheChosenSets relies on that.
    auto state = std::make_shared<quint64>(12345);
    return [state](quint32 bound) {
        *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The high bits are taken before reducing modulo bound. The bound must not be zero,
        // because integer division by zero is undefined.
        return quint32((*state >> 33) % bound);
    };
}

} // namespace

class TestPasswordGenerator : public QObject
{
    Q_OBJECT
private slots:
    // Rows cover every set, a single set, letters without look-alikes, and length 4 with all four
    // sets and no look-alikes. In that last row each set must appear exactly once.
    void passwordsTakeTheChosenSets_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<bool>("symbols");
        QTest::addColumn<bool>("avoid");
        QTest::newRow("all sets, 20") << 20 << true << true << true << true << false;
        QTest::newRow("digits only, 6") << 6 << false << false << true << false << false;
        QTest::newRow("letters, no look-alikes, 64") << 64 << true << true << false << false << true;
        QTest::newRow("all sets, no look-alikes, 4") << 4 << true << true << true << true << true;
    }

    void passwordsTakeTheChosenSets()
    {
        QFETCH(int, length);
        QFETCH(bool, upper);
        QFETCH(bool, lower);
        QFETCH(bool, digits);
        QFETCH(bool, symbols);
        QFETCH(bool, avoid);
        Options o;
        o.length = length;
        o.upper = upper;
        o.lower = lower;
        o.digits = digits;
        o.symbols = symbols;
        o.avoidLookAlike = avoid;
        const Uniform random = fixedRandom();
        const QString allowed = alphabet(o);
        // Two hundred draws from one sequence, so each password comes from a different stretch of
        // the stream.
        for (int run = 0; run < 200; ++run) {
            const QString made = password(o, random);
            QCOMPARE(made.size(), length);
            for (QChar c : made) {
                QVERIFY2(allowed.contains(c), qPrintable(made));
                // With avoidLookAlike set, no character from this fixed list may appear, whatever
                // alphabet() returned.
                if (avoid)
                    QVERIFY2(!QStringLiteral("0O1lI5S8B|`").contains(c), qPrintable(made));
            }
            // has() is true when any character passes the test. Each class must appear exactly
            // when its option is on: a chosen set is never left out and an unchosen one never
            // appears.
            const auto has = [&](auto test) { return std::any_of(made.cbegin(), made.cend(), test); };
            QCOMPARE(has([](QChar c) { return c.isUpper(); }), upper);
            QCOMPARE(has([](QChar c) { return c.isLower(); }), lower);
            QCOMPARE(has([](QChar c) { return c.isDigit(); }), digits);
            // A symbol is counted as anything that is neither a letter nor a digit.
            QCOMPARE(has([](QChar c) { return !c.isLetterOrNumber(); }), symbols);
        }
        // The same source gives the same passwords: nothing else is mixed in.
        QCOMPARE(password(o, fixedRandom()), password(o, fixedRandom()));
    }

    void noSetChosenIsRefused()
    {
        Options o;
        o.upper = o.lower = o.digits = o.symbols = false;
        // With all four sets off, password() must throw std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, password(o, fixedRandom()));
    }

    void passphrasesAreWordsOfTheList()
    {
        // An empty list means no dictionary was found, and the test then skips instead of failing.
        const QStringList list = systemWordList();
        if (list.isEmpty())
            QSKIP("No word list installed (wamerican)");
        QVERIFY(list.size() > 10000);
        const QString phrase = passphrase(6, list, fixedRandom());
        // The words are joined by '-', so splitting on it must give back exactly six entries of
        // the list.
        const QStringList words = phrase.split(QLatin1Char('-'));
        QCOMPARE(words.size(), 6);
        for (const QString &w : words)
            QVERIFY2(list.contains(w), qPrintable(w));
        // An empty word list is refused with std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, passphrase(4, {}, fixedRandom()));
    }

    void strengthOfAWeakAndAStrongPassword()
    {
        const double weak = PasswordStrength::guessesLog2(QStringLiteral("password1"));
        const double strong = PasswordStrength::guessesLog2(QStringLiteral("v9#Lq2!xZ8$wE4&tR7pK"));
        // level() maps the log2 guess count to 0..4. The form's bar shows level plus one, as the
        // values 1 and 5 in the next test show.
        QCOMPARE(PasswordStrength::level(weak), 0);
        QCOMPARE(PasswordStrength::level(strong), 4);
        QVERIFY(PasswordStrength::describe(weak).endsWith(QStringLiteral("very weak")));
        QVERIFY(PasswordStrength::describe(strong).endsWith(QStringLiteral("very strong")));
    }

    // In the record form: the bar under Pwd follows what is typed; the
    // generator's OK puts its password in Pwd, Cancel changes nothing.
    void recordFormGeneratorAndStrength()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (ID, Description, Pwd) VALUES (1, 'Bank', 'old')")});
        app.start();
        MainWindow &window = app.window();
        QVERIFY(WindowHelpers::showActive(&window));
        MainContext &ctx = app.ctx();
        TextBox *pwd = ctx.fieldBox[RecordField::Password];
        auto *bar = window.findChild<QProgressBar *>(QStringLiteral("PwdStrength"));
        QVERIFY(bar);
        pwd->setText(QStringLiteral("password1"));
        // Bar value 1 is level 0, very weak. The strong password gives 5, which is level 4.
        QCOMPARE(bar->value(), 1);
        QVERIFY(bar->toolTip().endsWith(QStringLiteral("very weak")));
        pwd->setText(QStringLiteral("v9#Lq2!xZ8$wE4&tR7pK"));
        QCOMPARE(bar->value(), 5);
        // The stored value is put back so the cancelled dialog can be seen to leave it untouched.
        pwd->setText(QStringLiteral("old"));

        QString offered;
        // The zero-delay timer fires inside the dialog's own event loop, once the dialog is the
        // active modal widget.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<PasswordGeneratorDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->reject();
        });
        // Ctrl+G opens the generator modally, and this call returns only after the dialog closes.
        QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(pwd->text(), QStringLiteral("old"));
        // The window must be active again after the modal dialog closes, or later key clicks would
        // miss it.
        QVERIFY(WindowHelpers::showActive(&window));

        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<PasswordGeneratorDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->lengthBox->setValue(24);
            // The password is read after the length change, so the dialog must already have
            // regenerated it at 24 characters.
            offered = dialog->password();
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(offered.size(), 24);
        QCOMPARE(pwd->text(), offered);
        QVERIFY(WindowHelpers::showActive(&window));
        // F9 saves the record, after which the database row must hold the generated password.
        QTest::keyClick(&window, Qt::Key_F9);
        QCOMPARE(app.select(QStringLiteral("SELECT Pwd FROM Notes WHERE ID = 1")).value(0).value(0).toString(), offered);
    }
};

LARKSPEN_TEST_MAIN(TestPasswordGenerator)
#include "tst_passwordgenerator.moc"
