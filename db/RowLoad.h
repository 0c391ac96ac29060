#pragma once

class Connection;
class RowStore;
struct QueryShape;

// Reads a recordset's rows into its store. A large table read whole is read
// as two row-id ranges at once, the second on a connection of its own on
// another thread: decrypting the pages is most of the work of opening, and
// the two halves decrypt on two cores. The rows and their order are those
// of one read.
namespace RowLoad {

void load(Connection &cn, const QueryShape &shape, RowStore &store);

} // namespace RowLoad
