#pragma once

#include <QPixmap>

// The small pictures of the view tabs: a tab shape with a glyph for the view
// (picture, documents, records, reminders, categories). The tab of the view
// on show is drawn in the light colour of the view below it.
namespace TabPictures {

constexpr int count = 5;

QPixmap picture(int view, bool current);

} // namespace TabPictures
