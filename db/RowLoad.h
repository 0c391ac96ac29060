#pragma once

class Connection;
class RowStore;
struct QueryShape;

// Reads a recordset's rows into its store. A large table read whole is read
// as row-id ranges shared out between two connections, the second on a
// thread of its own: decrypting the pages is most of the work of opening,
// and two cores decrypt twice as fast. The rows and their order are those of
// one read.
namespace RowLoad {

void load(Connection &connection, const QueryShape &shape, RowStore &store);

} // namespace RowLoad
