// Arbitrary bytes opened as a measurement database file, as the viewer opens a file it is pointed at:
// every call returns a result code and nothing else happens.
#include "database/store/measure_db.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString name = CMeasureDb::dayFileName(QDate(2024, 5, 4));
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(vxfuzz::scratch().filePath(name + suffix));
    const QString path = vxfuzz::inputFile(name, data, size);

    CMeasureDb db;
    db.onMessage = [](const QString&) {};
    vxfuzz::require(db.setPath(path), "the scratch folder is usable");
    if (db.open(false) != CMeasureDb::kOk)
        return 0;
    if (db.checkTable(false) == CMeasureDb::kOk) {
        int rows = 0;
        (void)db.countRows(rows);
        QDateTime first, last;
        (void)db.firstTime(first);
        (void)db.lastTime(last);
        std::vector<CDbSample> samples;
        (void)db.readRange(QStringLiteral("phacur"), std::nullopt, std::nullopt, samples);
        samples.clear();
        (void)db.readRange(QStringLiteral("device_errors"), QDate(2024, 5, 4), QDate(2024, 5, 4), samples);
    }
    db.close();
    return 0;
}
