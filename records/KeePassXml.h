#pragma once

#include "ImportedRecords.h"

class QIODevice;

// The XML export of KeePassXC (and of KeePass 2): every entry of every group
// becomes a record. Title, UserName, Password, URL and Notes fill
// Description, UserID, Pwd, Link and Note; the path of groups below the
// database's root group becomes the Category ("Banking/Online"); attachments
// become stored documents and an expiry date a reminder. Other attributes
// (TOTP, custom ones), tags and history have no place and are counted.
// Entry metadata (icon, times, auto-type settings) is not carried over.
namespace KeePassXml {

// Whether the first bytes are those of an XML file (after a byte-order
// mark and white space, markup starts): such a file is read as KeePassXC's
// export, which says so when it is another kind. A long document type
// declaration or comment may come before the root element.
bool recognises(const QByteArray &head);

// Reads the whole file; throws std::runtime_error naming what is wrong, or
// ImportCancelled when `progress` says so.
ImportedRecords read(QIODevice &file, const ImportProgress &progress);

} // namespace KeePassXml
