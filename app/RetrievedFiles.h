#pragma once

#include <QString>
#include <QStringList>

// The temporary files the program leaves in its folder while it runs:
// retrieved documents ("00000" + name) and the help page.
namespace RetrievedFiles {

QStringList retrievedDocuments(const QString &appFolder);
QString helpPage(const QString &appFolder);

// Whether some process holds the file open. A document still open in the
// user's editor must not be deleted under it.
bool isOpenElsewhere(const QString &path);

// Deletes every retrieved document that no program holds open, and the
// help page; returns the documents that stay.
QStringList removeAll(const QString &appFolder);

} // namespace RetrievedFiles
