/*
 * The XXXXXX is replaced with random characters, so each fixture gets its own folder.
 */
#include "TempAppFolder.h"

#include <QDir>

TempAppFolder::TempAppFolder()
    : dir_(QDir::tempPath() + QStringLiteral("/larkspen-test-XXXXXX"))
{
}
