/*
 * Gives controls accessible names taken from their visible captions or, for image buttons, from
 * their tool tips.
 */
#include "AccessibleCaption.h"

#include "TextBox.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QWidget>

void setAccessibleCaption(QWidget *control, const QString &caption)
{
    QString name = caption;
    // Each "&" is dropped and the letter after it kept, so "&User ID:" ends up as "User ID" once
    // it is trimmed and the colon is cut.
    name.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    control->setAccessibleName(name);
    // The TextBox's inner editor takes the focus, so it needs the name as well.
    if (auto *box = qobject_cast<TextBox *>(control))
        box->editor()->setAccessibleName(name);
}

void nameImageButtons(QWidget *root)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        // A button is skipped if it already has a name, shows text, or has only a blank tool tip.
        if (button->accessibleName().isEmpty() && button->text().isEmpty()
            && !button->toolTip().trimmed().isEmpty())
            setAccessibleCaption(button, button->toolTip());
    }
}
