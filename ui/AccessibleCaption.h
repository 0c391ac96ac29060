#pragma once

class QString;
class QWidget;

// Names a control for screen readers: after the caption beside it (its
// access-key "&" and a trailing colon left out), or, for an image button, the
// command its tool tip names. A text box of the record form passes the name
// on to the editor inside it, which is what takes the focus.
void setAccessibleCaption(QWidget *control, const QString &caption);

// Names every image button under root that has no name yet after its tool
// tip, the only words it shows. Run once a window has all its buttons.
void nameImageButtons(QWidget *root);
