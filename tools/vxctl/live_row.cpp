/*
 * Turns a snapshot into the row and the link word that are shown to the user. Both judge a value
 * by whether its poll entry was read, so a failed read appears as an unknown value in the row and
 * as a failing link.
 */
#include "live_row.h"

#include "database/store/db_row.h"
#include "session/poll_table.h"
#include "snapshot_text.h"

namespace LiveRow {

std::vector<CDbValue> build(const CSnapshot& snapshot, const QDateTime& time) {
    std::vector<CDbValue> row = DbRow::build(snapshot, snapshot.firmware.load(), time, QString());
    for (std::size_t c = 0; c < row.size(); ++c) {
        const int entry = DbRow::sourceEntry(c);
        // A negative entry means no poll entry to judge by, so that column keeps its value.
        if (entry >= 0 && !snapshot.readOk(PollIndex(entry)))
            row[c] = std::monostate{};
    }
    return row;
}

QString link(const CSnapshot& snapshot) {
    if (snapshot.linkState.load() == kLinkNotConnected)
        return SnapshotText::linkWord(kLinkNotConnected);
    const std::uint32_t firmware = snapshot.firmware.load();
    for (unsigned i = 0; i < kPollCount; ++i)
        if (firmware >= kPollTable[i].min_fw && !snapshot.readOk(PollIndex(i)))
            return SnapshotText::linkWord(kLinkReadFailed);
    return SnapshotText::linkWord(kLinkReadOk);
}

} // namespace LiveRow
