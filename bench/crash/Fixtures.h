#pragma once

#include "Operation.h"

#include <QMap>
#include <QString>

class QRandomGenerator;

namespace Crash {

// What every database the bench starts from holds: the records with their
// checked columns, the pictures of some of them and the stored documents,
// the bytes by their digest.
struct Baseline
{
    QMap<qint64, RecordValue> records;
    QMap<qint64, QByteArray> photos;    // record ID → digest
    QMap<qint64, QByteArray> documents; // document ID → digest
    // What the other copy a merge takes in holds: records changed there
    // (their values after the merge) and records only it has.
    QMap<qint64, RecordValue> mergedChanges;
    int mergedAdditions = 0;
};

// The databases the iterations start from, built once: one of the current
// layout, the same protected by firstPassword(), and one as an older
// version of the program left it (older version stamp, the link column
// under its old name, long values in their cells), which the program
// upgrades at its start.
class Fixtures
{
public:
    // Builds both files in `folder`.
    explicit Fixtures(const QString &folder);

    const Baseline &baseline() const { return baseline_; }

    // Puts the database an operation starts from into the iteration's
    // program folder, and an earlier backup where a backup will go.
    void prepare(Kind kind, const Folders &folders) const;

private:
    void buildCurrent();
    void buildOlder();
    void buildProtected();
    void buildMergeSource();

    QString current_;
    QString older_;
    QString protected_;
    QString mergeSource_;
    Baseline baseline_;
    QMap<qint64, QByteArray> photoBytes_;
    QMap<qint64, QByteArray> documentBytes_;
};

// The Description of the records only the merged copy has start with this.
inline QString mergedPrefix() { return QStringLiteral("Merged in "); }

// Text of `length` random letters, blanks and a few non-ASCII letters.
QString randomText(QRandomGenerator &random, int length);

// A picture of noise in the given format ("JPG", "BMP").
QByteArray noisePicture(int width, int height, const char *format, quint32 seed);

} // namespace Crash
