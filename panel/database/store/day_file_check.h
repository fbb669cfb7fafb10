#pragma once
// Whether an existing SQLite file opened as a day file really is one, told before anything is written
// into it. Making a foreign file into a day file (a new table beside its own tables) would bury what it
// held, and the engine replays a write-ahead log ("-wal") found beside a file without asking whether the
// log was written for it: a stray log of another database would hide the day's rows and, once copied
// back at a checkpoint, overwrite them.
#include <QString>
#include <optional>

class SqliteConnection;

// Why the file is not a day file, as a description for message 227; nothing when it is one, or when it
// holds nothing yet (no table at all: a file whose making was cut short). Reads only, in one read
// transaction; the caller keeps the engine from checkpointing into the file until it has the answer.
// Throws SqliteError.
std::optional<QString> whyNotADayFile(SqliteConnection& connection, const QString& path);
