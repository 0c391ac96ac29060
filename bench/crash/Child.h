#pragma once

#include "Operation.h"

namespace Crash {

// The child's side: starts the program on the iteration's folder with the
// scripted desktop, runs one operation through the program's own commands
// and reports on descriptor 3, each commit only once it has returned. It
// then waits to be killed. Returns only when it could not do its work.
int runChild(Kind kind, const Folders &folders, quint32 seed);

} // namespace Crash
