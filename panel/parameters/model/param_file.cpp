#include "parameters/model/param_file.h"

#include "core/ini_file.h"
#include "core/language.h"
#include "parameters/model/param_numbers.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <utility>
#include <vector>

namespace {
// The platform reader was called with a 20-character buffer: at most 19 characters of a value count.
constexpr int kValueBufferChars = 20;

QString keyOf(const ParamItem& item) {
    return QString::number(item.addr());
}

// Writes one entry, putting a failure to cb.ask: true when written, false when the operator went on
// without it; nullopt for Cancel.
std::optional<bool> writeEntry(const QString& path, const ParamItem& item, const QString& value,
                               const WalkCallbacks& cb) {
    for (;;) {
        if (CIniFile::writeString(path, QLatin1String(kParamFileSection), keyOf(item), value))
            return true;
        const ItemAnswer answer = cb.ask ? cb.ask(writeFailureText(item)) : ItemAnswer::Cancel;
        if (answer == ItemAnswer::Cancel)
            return std::nullopt;
        if (answer == ItemAnswer::Continue)
            return false;
    }
}

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}
} // namespace

QString proposedParamFileName(const QDate& date) {
    return QString::asprintf("%.4d%.2d%.2d", date.year(), date.month(), date.day());
}

QString withParamFileExtension(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + u'.' + QLatin1String(kParamFileExtension);
}

WalkEnd saveParamFile(ParamSet& set, const QString& path, const WalkCallbacks& cb) {
    CIniFile before;
    before.load(path);
    for (std::size_t g = 0; g < set.size(); ++g) {
        for (std::size_t i = 0; i < set[g].items.size(); ++i) {
            ParamItem& item = set[g].items[i];
            if (item.isUnread()) {
                // Nothing to save; a value an earlier save left for it would pass for part of this set.
                if (before.hasKey(QLatin1String(kParamFileSection), keyOf(item)) &&
                    !writeEntry(path, item, QString(), cb).has_value())
                    return WalkEnd::Cancelled;
                continue;
            }
            const std::optional<bool> written =
                writeEntry(path, item, QString::number(item.registerValue()), cb);
            if (!written)
                return WalkEnd::Cancelled;
            if (*written) {
                item.setChanged(false);
                if (cb.itemUpdated)
                    cb.itemUpdated(g, i, item);
            }
        }
    }
    return WalkEnd::Completed;
}

QString paramFileProblem(const QString& path) {
    CIniFile file;
    return CIniFile::problemText(file.load(path), path, file.problemLine());
}

QString loadParamFile(ParamSet& set, const QString& path) {
    CIniFile file;
    const CIniFile::LoadResult loaded = file.load(path);
    if (loaded == CIniFile::LoadResult::Missing)
        return formatS(Str::ParamFileMissing, shownPath(path).toUtf8().constData());
    if (const QString problem = CIniFile::problemText(loaded, path, file.problemLine()); !problem.isEmpty())
        return problem;

    // Every entry is understood before any item changes: a file is taken whole or not at all.
    const QString section = QLatin1String(kParamFileSection);
    std::vector<std::pair<ParamItem*, int>> entries;
    for (ParamGroup& group : set) {
        for (ParamItem& item : group.items) {
            const QString text = file.value(section, keyOf(item), QString(), kValueBufferChars);
            if (text.isEmpty())
                continue; // the item keeps its value and its mark
            const std::optional<TypedNumber> number = parseTypedNumber(text, 0);
            if (!number)
                return formatS(Str::ParamFileValueNotNumber, shownPath(path).toUtf8().constData(),
                               item.addr(), text.toUtf8().constData());
            entries.emplace_back(&item, number->rounded());
        }
    }
    if (entries.empty())
        return formatS(Str::ParamFileWithoutParams, shownPath(path).toUtf8().constData(), kParamFileSection);
    for (const auto& [item, reg] : entries)
        item->takeFileValue(reg);
    return QString();
}
