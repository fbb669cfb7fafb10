#pragma once
// Parameter files (.vx742): one ini section, register address = register value per item. Saving replaces
// the keys it writes and keeps every other line of an existing file.
#include "parameters/model/param_item.h"
#include "parameters/model/param_transfer.h"

#include <QDate>
#include <QString>

inline constexpr char kParamFileSection[] = "VX742config";
inline constexpr char kParamFileExtension[] = "vx742";

// Name the save dialog proposes: the date as YYYYMMDD.
QString proposedParamFileName(const QDate& date);

// Appends ".vx742" when the file name has no extension.
QString withParamFileExtension(const QString& path);

// Writes every item in listing order; a key that cannot be written is put to cb.ask with the write-failure
// text (Try Again writes it again, Continue leaves its mark, Cancel stops). Written items lose their mark.
// Unread items are left out, and an entry the file already holds for one is emptied (an empty entry reads
// as missing).
WalkEnd saveParamFile(ParamSet& set, const QString& path, const WalkCallbacks& cb);

// Takes every item's entry from the file, without a range test: a whole decimal number in register units
// (blanks and a sign allowed). A missing or empty entry leaves the item as it was. An item is marked when
// its value changed or was unread. A file that is missing, cannot be read, holds none of the items'
// entries, or holds an entry that is no such number changes nothing: the result is the text to tell the
// user (naming the file and the reason), empty when the file was taken.
QString loadParamFile(ParamSet& set, const QString& path);

// Why an existing file must not be saved into (it could not be read, so its content would be lost), or
// an empty text.
QString paramFileProblem(const QString& path);
