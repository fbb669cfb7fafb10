/*
 * Moves a parameter set to and from an ini file whose keys are decimal register addresses and
 * whose values are raw register numbers, so a one-decimal 10.0 is stored as 100. Saving writes key
 * by key and puts a failed key to the callback; loading reads the whole file first and then walks
 * the items. Both settle the changed mark: saving clears it, loading sets it where the register
 * value differs.
 */
#include "param_file.h"

#include "ini_file.h"

#include <QFileInfo>

#include "param_numbers.h"

namespace {
// The platform reader was called with a 20-character buffer: at most 19 characters of a value count.
constexpr int kValueBufferChars = 20;

QString keyOf(const ParamItem& item) {
    return QString::number(item.addr());
}
} // namespace

QString proposedParamFileName(const QDate& date) {
    return QString::asprintf("%.4d%.2d%.2d", date.year(), date.month(), date.day());
}

QString withParamFileExtension(const QString& path) {
    // An empty path stays empty instead of turning into a bare ".vx742"; "a" becomes "a.vx742",
    // while "a.txt" keeps its own suffix.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + u'.' + QLatin1String(kParamFileExtension);
}

WalkEnd saveParamFile(ParamSet& set, const QString& path, const WalkCallbacks& cb) {
    const QString section = QLatin1String(kParamFileSection);
    for (std::size_t g = 0; g < set.size(); ++g) {
        for (std::size_t i = 0; i < set[g].items.size(); ++i) {
            ParamItem& item = set[g].items[i];
            for (;;) {
                if (CIniFile::writeString(path, section, keyOf(item),
                                          QString::number(item.registerValue()))) {
                    // The mark is cleared before the callback runs, so the listener sees the
                    // item's final state.
                    item.setChanged(false);
                    if (cb.itemUpdated)
                        cb.itemUpdated(g, i, item);
                    break;
                }
                const ItemAnswer answer = cb.ask ? cb.ask(writeFailureText(item)) : ItemAnswer::Cancel;
                if (answer == ItemAnswer::Cancel)
                    return WalkEnd::Cancelled;
                if (answer == ItemAnswer::Continue)
                    break;
            }
        }
    }
    return WalkEnd::Completed;
}

QString paramFileProblem(const QString& path) {
    CIniFile file;
    return CIniFile::problemText(file.load(path), path);
}

QString loadParamFile(ParamSet& set, const QString& path) {
    CIniFile file;
    if (const QString problem = CIniFile::problemText(file.load(path), path); !problem.isEmpty())
        return problem;
    const QString section = QLatin1String(kParamFileSection);
    for (ParamGroup& group : set) {
        for (ParamItem& item : group.items) {
            // Taken before the setters below overwrite it, because the mark depends on the
            // comparison with the old register value.
            const int current = item.registerValue();
            const QString text = file.value(section, keyOf(item), QString(), kValueBufferChars);
            if (text.isEmpty()) {
                item.setChanged(false);
                continue;
            }
            // An entry of 123 becomes 123 for a whole item and 12.3 for a one-decimal one. A value
            // outside the range is stored all the same; writeAllToDevice() refuses it later.
            const int v = parseLeadingInt(text);
            if (item.kind() == ParamKind::Whole)
                item.setIntValue(v);
            else
                item.setFloatValue(float(v) / 10.0f);
            item.setChanged(v != current);
        }
    }
    return QString();
}
