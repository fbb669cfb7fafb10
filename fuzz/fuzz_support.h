#pragma once
// Shared by the fuzz targets: a scratch folder of the process for inputs that must be files, and a
// check that aborts (so libFuzzer keeps the input) when a property does not hold.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vxfuzz {

inline const QDir& scratch() {
    static QTemporaryDir dir;
    static const QDir d(dir.path());
    return d;
}

// Writes the input to a file in the scratch folder and returns its path.
inline QString inputFile(const QString& name, const std::uint8_t* data, std::size_t size) {
    const QString path = scratch().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

} // namespace vxfuzz
