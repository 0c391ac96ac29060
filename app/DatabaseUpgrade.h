#pragma once

struct AppState;
class Connection;

// Rebuilds an older database on the current schema: the old file is kept as
// "LarkspenWas.mdb", every old row is copied into a fresh empty database by
// column name, and the result replaces "Larkspen.mdb".
class DatabaseUpgrade
{
public:
    explicit DatabaseUpgrade(AppState &app) : app_(app) {}

    // Called with cn closed; returns with cn open on the rebuilt file.
    void UpgradeDataBase(Connection &cn);
    void RenameOldFields();
    void EmptyTemplateTables();

private:
    AppState &app_;
};
