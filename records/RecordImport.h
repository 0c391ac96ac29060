#pragma once

#include <QObject>
#include <functional>

class WorkProgress;
struct MainContext;

// File > Import…: records from a KeePassXC XML export, from the CSV
// KeePassXC writes, or from the program's own CSV export, added as one
// transaction with the progress box showing the count; a summary at the end
// names what had no place. Cancelled or failed, nothing is added.
class RecordImport : public QObject
{
    Q_OBJECT
public:
    // `imported` brings the window's lists up to date after a commit.
    RecordImport(MainContext &ctx, WorkProgress &progress, std::function<void()> imported,
                 QObject *parent = nullptr);

    // Asks for the file, then imports it.
    void run();
    // Imports one file; returns whether records were added. Every outcome
    // is told to the user.
    bool importFile(const QString &path);

private:
    // The progress box's count, kept painted: events run every few
    // hundredths of a second whatever the pace of the work.
    bool tick(const QString &line1, const QString &line2, bool force = false);

    MainContext &ctx_;
    WorkProgress &progress_;
    std::function<void()> imported_;
    qint64 lastTick_ = -1;
};
