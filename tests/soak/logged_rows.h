#pragma once
// What the logging thread left in the database folder, seen with the engine directly: one entry per
// connection (from its EVENT_START row to its EVENT_STOP row) with the gaps between its rows.
#include <QString>
#include <vector>

struct LoggedConnection {
    unsigned rows = 0;    // including the start and stop rows
    bool stopped = false; // ends with an EVENT_STOP row
    int spanSeconds = 0;  // from the start row's time to the last row's
    int longestGapSeconds = 0;
    unsigned twoSecondGaps = 0; // a period's row late by a whole second, or one row lost
};

struct LoggedRows {
    std::vector<LoggedConnection> connections;
    unsigned files = 0;
    unsigned filesIntact = 0; // open and pass PRAGMA integrity_check
    unsigned rowsOutsideConnections = 0;
};

LoggedRows readLoggedRows(const QString& folder);
