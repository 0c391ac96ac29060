/*
 * Tests the favourites feature against a fixture database of Notes rows. With no marked record,
 * showing the list only reports a message and keeps the list hidden. Marking a record boxes the
 * form's marker and, through the form's own save, stores "pFav" in the Option column; marking it
 * again clears both. A helper reads Option with its own connection, so each check sees what was
 * saved rather than the window's state.
 */
#include "AppFixture.h"
#include "TestMain.h"

#include "app/MainWindow.h"
#include "db/DbPassword.h"
#include "records/Favourites.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QLabel>
#include <QTableView>
#include <QToolButton>

namespace {

// Opens a separate connection with the default password and returns the first field of the first
// row for that ID.
QVariant storedOption(AppFixture &app, int id)
{
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select Option from Notes where ID=%1").arg(id), connection);
    return rs.value(0);
}

} // namespace

class TestFavourites : public QObject
{
    Q_OBJECT
private slots:
    void emptyListIsReportedAndNothingShown()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description) VALUES ('A')")});
        app.start();
        Favourites &favourites = app.window().favourites();
        favourites.showList();
        QCOMPARE(app.dialogs.messageTexts().last(),
                 QString("Favorites List empty. Check Add to Favorite for each desired Record"));
        QVERIFY(!favourites.listView->isVisible());
        QVERIFY(!favourites.toolbarButton->isVisible()); // no entry point is ever shown
    }

    void markSurvivesTheSaveAndTogglingTwiceClearsIt()
    {
        // Record 1 starts unmarked and record 2 already marked, so after marking record 1 the list
        // must hold two rows and two markers, with Echo in the first row.
        AppFixture app({QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Zulu')"),
                        QStringLiteral("INSERT INTO Notes (ID, Description, Option) VALUES (2, 'Echo', 'pFav')")});
        app.start();
        Favourites &favourites = app.window().favourites();
        QLabel *marker = app.window().recordForm().favouriteMarker;
        QCOMPARE(marker->frameShape(), QFrame::NoFrame);

        favourites.toggleMark();
        QCOMPARE(marker->frameShape(), QFrame::Box);
        app.window().commands().save(); // the form's own save must keep the mark
        QCOMPARE(storedOption(app, 1).toString(), QString("pFav"));

        favourites.showList();
        QVERIFY(favourites.listView->isVisible());
        QCOMPARE(favourites.listView->model()->rowCount(), 2);
        QCOMPARE(favourites.listView->model()->index(0, 0).data().toString(), QString("Echo"));
        QCOMPARE(favourites.markers.size(), 2);

        // Toggling the same record again clears the mark, and the stored Option then reads as Null
        // rather than an empty string.
        favourites.toggleMark();
        app.window().commands().save();
        QCOMPARE(marker->frameShape(), QFrame::NoFrame);
        QVERIFY(storedOption(app, 1).isNull());
    }
};

LARKSPEN_TEST_MAIN(TestFavourites)
#include "tst_favourites.moc"
