#pragma once

#include <QString>

// Brings the whole main window up on the database in `folder` and times the
// quick search as the user meets it (the first key, a Backspace, a pasted
// term, each searching from the first record; a keystroke that goes on from
// the last match) for `term`, whose first letter must appear in no record
// before the one holding `term`, and one switch of the category filter on
// `category`. Times are also given against `sqlScanMs`, the engine's own LIKE
// scan of the same file in the same run. Returns false when the window did
// not find what it should. Every figure's name starts with `prefix`.
bool printSearchFigures(const QString &folder, int rows, const QString &term, const QString &category,
                        double sqlScanMs, const char *prefix = "");
