/*
 * Tests Dialogs::instance() in two modes. While a ScriptedDialogs exists it is the instance: it
 * answers each question from its queue of prepared answers in order and records every question
 * asked, and once it is destroyed the QtDialogs serves again. The real-box tests start a
 * zero-delay QTimer before calling a modal method, so the timer's lambda runs inside the box's own
 * event loop, finds the box as the active modal widget and answers it.
 */
#include "ScriptedDialogs.h"
#include "TestMain.h"

#include "ui/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void scriptedAnswersInOrderAndRecords()
    {
        ScriptedDialogs dialogs;
        // Constructing the scripted dialogs installs them as the shared instance, and the
        // comparison checks that this very object is returned.
        QCOMPARE(&Dialogs::instance(), static_cast<Dialogs *>(&dialogs));
        // Answers are used up in the order queued: the button goes to the first message, the two
        // texts to the input and open-file calls that follow.
        dialogs.answerButton(QMessageBox::Cancel);
        dialogs.answerText(QStringLiteral("typed"));
        dialogs.answerText(QStringLiteral("/tmp/a.txt"));

        QCOMPARE(Dialogs::instance().message(nullptr, "Proceed?", "Title", QMessageBox::Information,
                                             QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Cancel);
        QCOMPARE(Dialogs::instance().input(nullptr, "Name:", "Ask", "dflt"), QString("typed"));
        QCOMPARE(Dialogs::instance().openFile(nullptr, "Open", "/tmp", "*.txt"),
                 QString("/tmp/a.txt"));
        // Queue empty: a message gets its OK/Yes, a dialog is cancelled.
        QCOMPARE(Dialogs::instance().message(nullptr, "Sure?", "T", QMessageBox::Critical,
                                             QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::Yes);
        QCOMPARE(Dialogs::instance().saveFile(nullptr, "Save", "/tmp/x.html", "*.html"), QString());
        // inform is given no title here, so its record carries Dialogs::defaultTitle(), which the
        // check on the sixth record relies on.
        Dialogs::instance().inform(nullptr, "Done.");

        const auto &q = dialogs.questions();
        // Every call counts, answered from the queue or not: two messages, the input, both file
        // dialogs and the inform make six.
        QCOMPARE(q.size(), 6);
        QCOMPARE(q[0].text, QString("Proceed?"));
        QCOMPARE(q[0].title, QString("Title"));
        QCOMPARE(q[0].icon, QMessageBox::Information);
        QCOMPARE(q[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(q[1].kind, ScriptedDialogs::Kind::Input);
        QCOMPARE(q[1].defaultText, QString("dflt"));
        QCOMPARE(q[4].kind, ScriptedDialogs::Kind::SaveFile);
        QCOMPARE(q[5].title, Dialogs::defaultTitle());
        // Only the message-style calls, the two messages and inform, appear here; input and file
        // dialogs are left out.
        QCOMPARE(dialogs.messageTexts(), QStringList({"Proceed?", "Sure?", "Done."}));
    }

    void realDialogsAreBackWhenScriptEnds()
    {
        {
            // The inner scope ends the scripted dialogs' lifetime before the check below.
            ScriptedDialogs dialogs;
        }
        QVERIFY(dynamic_cast<QtDialogs *>(&Dialogs::instance()));
    }

    void realMessageBoxReturnsTheClickedButton()
    {
        // With zero delay the timer fires only once message() has opened its modal box and is
        // running the box's event loop.
        QTimer::singleShot(0, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->text(), QString("Real box"));
            // The click ends the box's loop, and message() must return the button clicked.
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(Dialogs::instance().message(nullptr, "Real box", "T", QMessageBox::Warning,
                                             QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
    }
    // Keys meant for the page behind it cannot answer the question: its
    // buttons take no access key and nothing in its first moment.
    void realGuardedQuestionIgnoresEarlyKeys()
    {
        QStringList captions;
        bool openAfterEarlyKeys = false;
        // At once: the first event the question's own loop runs.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            // These keys, Alt+Y and a click on the first button would each answer an ordinary box;
            // sent in its first moment they must leave it open, which openAfterEarlyKeys records.
            for (int key : {int(Qt::Key_Y), int(Qt::Key_Return), int(Qt::Key_Space), int(Qt::Key_Escape)})
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key(key));
            QTest::keyClick(box, Qt::Key_Y, Qt::AltModifier);
            box->buttons().first()->click();
            openAfterEarlyKeys = box->isVisible();
            // 1100 ms later the first moment has passed; Y and Alt+Y still must not answer Yes,
            // and if the box is still open, Return on the focused button answers it, expected to
            // give No.
            QTimer::singleShot(1100, [box] {
                QTest::keyClick(box, Qt::Key_Y);
                QTest::keyClick(box, Qt::Key_Y, Qt::AltModifier);
                if (box->isVisible())
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
        });
        QCOMPARE(Dialogs::instance().guardedQuestion(nullptr, QStringLiteral("Send it?")), QMessageBox::No);
        QVERIFY(openAfterEarlyKeys);
        captions.sort();
        // Sorting makes the check independent of button order; the captions must read exactly No
        // and Yes.
        QCOMPARE(captions, (QStringList{"No", "Yes"}));
    }

    void realGuardedQuestionTakesAClickAfterItsFirstMoment()
    {
        // At 1200 ms the click comes after the question's first moment, so it must be taken and
        // give Yes.
        QTimer::singleShot(1200, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QLatin1String("Yes"))
                    b->click();
        });
        QCOMPARE(Dialogs::instance().guardedQuestion(nullptr, QStringLiteral("Send it?")), QMessageBox::Yes);
    }

    void realMessageBoxShowsTextAsItIs()
    {
        // Record text that looks like markup must read exactly as typed.
        const QString text = QStringLiteral("Are you sure you want to Delete <script>alert(1)</script> & Co?");
        // Both start as AutoText, so the checks below prove the box was switched to PlainText.
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextFormat labelFormat = Qt::AutoText;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            format = box->textFormat();
            // qt_msgbox_label is the object name QMessageBox gives the label holding its main
            // text, so this reads what is actually displayed.
            if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                labelFormat = label->textFormat();
                shown = label->text();
            }
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(Dialogs::instance().message(nullptr, text, Dialogs::defaultTitle(), QMessageBox::Critical,
                                             QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(labelFormat, Qt::PlainText);
        // The displayed text must equal the input character for character, tags and ampersand
        // included.
        QCOMPARE(shown, text);
    }
};

LARKSPEN_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
