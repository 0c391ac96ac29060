#pragma once

#include <QString>

// Brings the whole main window up on the database in `folder` and times one
// keystroke of the quick search (criterion, Find, PUpdateFields) for `term`,
// and one switch of the category filter on `category`, as the user runs them.
// Returns false when the window did not find what it should.
bool printSearchFigures(const QString &folder, int rows, const QString &term, const QString &category);
