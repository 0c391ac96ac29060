#pragma once

#include <functional>

// Long file work (upgrade, compaction, backup) runs on a thread of its own
// while the user-interface thread keeps the progress box painted; the
// progress box is application-modal, so no other window takes input
// meanwhile. The work must not touch widgets.
namespace BackgroundWork {

// Returns when the work is done; rethrows its failure here.
void run(const std::function<void()> &work);

} // namespace BackgroundWork
