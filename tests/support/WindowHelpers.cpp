/*
 * Activation is requested only after exposure succeeds; false means either wait timed out.
 */
#include "WindowHelpers.h"

#include <QTest>
#include <QWidget>

bool WindowHelpers::showActive(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
