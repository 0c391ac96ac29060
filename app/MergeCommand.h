#pragma once

#include <QObject>

class ProgramSession;
class QWidget;
struct MainContext;

// Utilities > "Merge DataBase…", and the offer, once per run when the main
// window first shows, to merge the conflict copies a sync service left
// beside the database (see ConflictCopies). A merged conflict copy moves to
// the folder "merged" beside it.
class MergeCommand : public QObject
{
    Q_OBJECT
public:
    MergeCommand(ProgramSession &session, MainContext &ctx, QWidget *window);

    void mergeDataBase();
    void offerConflictCopies();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Merges the file into the database and reports the outcome; returns
    // whether it was merged. The main window is not reloaded here.
    bool mergeFile(const QString &path);

    ProgramSession &session_;
    MainContext &ctx_;
    QWidget *window_;
};
