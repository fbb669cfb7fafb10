#pragma once
// Parameter files written byte for byte, for the tests of the file functions and of the editor.
#include "core/ini_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

inline void writeRawFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A parameter file just beyond the size limit, with a valid start.
inline void writeOversizedParamFile(const QString& path) {
    QFile huge(path);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("[VX742config]\n151=300\n");
    ASSERT_TRUE(huge.resize(CIniFile::kMaxFileBytes + 1)); // sparse: costs no disk space
}
