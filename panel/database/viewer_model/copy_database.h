#pragma once
// Copies a database file through SQLite's online backup, so that rows still waiting in the
// write-ahead log of a file being logged are part of the copy and the copy is never half-written.
// A Jet file, which nothing here writes, is copied as it stands.
#include <QString>

// Replaces `to`. False when the source cannot be read or the copy cannot be written; then no partial
// copy is left behind.
bool copyDatabaseFile(const QString& from, const QString& to);
