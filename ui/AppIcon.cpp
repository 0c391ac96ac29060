#include "AppIcon.h"

static void initIconResource()
{
    Q_INIT_RESOURCE(larkspen);
}

QList<int> AppIcon::sizes()
{
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

QIcon AppIcon::icon()
{
    initIconResource();
    // Rendered PNGs rather than the SVG: no SVG plugin is needed at run time
    // and the small sizes keep their hand-checked look.
    QIcon icon;
    for (int size : sizes())
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}
