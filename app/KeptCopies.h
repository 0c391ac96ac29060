#pragma once

#include "db/FileKey.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The copies of the database the program keeps beside it: "LarkspenWas.mdb"
// (the file as it was before an upgrade) and the conflict copies moved to
// "merged" once merged. They hold the same records as the database, so they
// follow its key: when the key changes they are re-keyed with it, and one
// that cannot be is named to the user, who may remove it. They are
// owner-only.
namespace KeptCopies {

// The kept copies in the data folder `folder` that exist, full paths.
QStringList find(const QString &folder);

// A copy left with the key it had, and why.
struct Left
{
    QString path;
    QString cause;
};

// Gives every kept copy in `folder` that opens with one of `oldKeys` the
// key `newKey`, one after the other, each the way the database itself is
// re-keyed (a checked copy renamed over it); a copy that opens with
// `newKey` already is left as it is. Every copy ends owner-only. Returns the
// copies that could not be re-keyed, unchanged.
QList<Left> changeKey(const QString &folder, const QList<FileKey> &oldKeys, const FileKey &newKey);

// Tells the user where the copies are that kept their old key and why, and
// offers to remove them (No is the default).
void offerRemoval(QWidget *parent, const QList<Left> &left);

} // namespace KeptCopies
