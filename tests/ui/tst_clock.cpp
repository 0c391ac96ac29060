/*
 * Checks the two clocks behind Clock::instance(): while a ScriptedClock exists, it answers today()
 * and now() from a settable time and counts each sleep() instead of waiting; once none exists, the
 * SystemClock really waits and follows the wall time.
 */
#include "ScriptedClock.h"
#include "TestMain.h"

#include "ui/SystemClock.h"

#include <QElapsedTimer>

class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void scriptedClockIsSettableAndSleepsAtOnce()
    {
        ScriptedClock clock(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59)));
        QCOMPARE(Clock::instance().today(), QDate(2026, 3, 1));
        QElapsedTimer wall;
        wall.start();
        // Sleeping 60 000 ms from 23:59:59 carries the scripted time past midnight, so today()
        // then reads 2 March.
        Clock::instance().sleep(60'000);
        QVERIFY(wall.elapsed() < 5'000);
        QCOMPARE(clock.sleptMilliseconds(), 60'000);
        QCOMPARE(Clock::instance().today(), QDate(2026, 3, 2));
        clock.setNow(QDateTime(QDate(2027, 1, 1), QTime(8, 0)));
        QCOMPARE(Clock::instance().now().time(), QTime(8, 0));
    }

    void systemClockReallyWaits()
    {
        QVERIFY(dynamic_cast<SystemClock *>(&Clock::instance()));
        QElapsedTimer wall;
        wall.start();
        Clock::instance().sleep(50);
        QVERIFY(wall.elapsed() >= 50);
        QVERIFY(qAbs(Clock::instance().now().secsTo(QDateTime::currentDateTime())) <= 1);
    }
};

LARKSPEN_TEST_MAIN(TestClock)
#include "tst_clock.moc"
