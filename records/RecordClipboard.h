#pragma once

#include <QString>

class QWidget;
struct MainContext;

// Copy Record to Clipboard: the record form's filled boxes as plain text,
// one "Field: value" line each, as the form shows them (unsaved edits too).
namespace RecordClipboard {

QString text(const MainContext &ctx);
// Puts the text on the clipboard and says so.
void copy(const MainContext &ctx);

} // namespace RecordClipboard
