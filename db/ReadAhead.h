#pragma once

// A layer between the engine and the file system for a file read front to
// back, such as the old file an upgrade copies: the engine reads one page
// per system call, a quarter of a million calls for a gigabyte of small
// pages. Where reads move forward, this layer serves them from a buffer that
// one system read fills, a stretch that doubles up to 1 MiB while they go
// on; a read elsewhere goes to the file as it is and starts over. Any lock
// change, write or truncation drops what was read ahead, so the engine never
// sees bytes older than its lock allows.
namespace ReadAhead {

// The name to open a file with (the last argument of sqlite3_open_v2, or a
// URI's vfs parameter); registered with the engine on first use.
const char *vfsName();

} // namespace ReadAhead
