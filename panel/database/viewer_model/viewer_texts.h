#pragma once
// The viewer's texts that the fixed string table has no ids for (the export commands), in both
// languages, chosen by the current language like the table's own texts.
#include <QString>

enum class ViewerText {
    ExportCsvTip,     // tool tip of the CSV export button
    ExportPngTip,     // tool tip of the picture button
    ExportCsvCaption, // caption of the CSV save dialog
    ExportPngCaption, // caption of the picture save dialog
    CsvFilter,        // file-type filter of the CSV save dialog
    PngFilter,        // file-type filter of the picture save dialog
    RowsRead,         // "%1 of %2" rows: progress of a long read in the wait window
    CancelRead,       // the wait window's button that stops a long read
    NoSeriesToExport, // nothing chosen to export
    SaveFailed,       // "%s": the path that could not be written
};

QString viewerText(ViewerText id);
QString viewerText(ViewerText id, unsigned language);
