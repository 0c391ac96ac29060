#include "CipherCheck.h"

#include <sqlcipher/sqlite3.h>

QString CipherCheck::version()
{
    sqlite3 *db = nullptr;
    QString result;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &stmt, nullptr) == SQLITE_OK) {
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                if (const auto *text = sqlite3_column_text(stmt, 0))
                    result = QString::fromUtf8(reinterpret_cast<const char *>(text));
            }
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(db);
    return result;
}
