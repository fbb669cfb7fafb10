/*
 * Keeps a process-wide list of file identities under one mutex, so that contains() can tell
 * whether a path leads to a registered file. Paths are looked up before the lock is taken, so a
 * slow file system does not hold up other threads.
 */
#include "database/store/live_files.h"

#include <QFile>
#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<LiveFiles::Key> g_files; // one entry per registration: two loggers may share a file

} // namespace

namespace LiveFiles {

std::optional<Key> keyOf(const QString& path) {
    struct stat info {};
    // stat follows symbolic links, so a link and its target give the same key.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Key{info.st_dev, info.st_ino};
}

std::optional<Key> add(const QString& path) {
    const std::optional<Key> key = keyOf(path);
    if (key) {
        std::lock_guard lock(g_lock);
        g_files.push_back(*key);
    }
    return key;
}

void remove(const std::optional<Key>& key) {
    if (!key)
        return;
    std::lock_guard lock(g_lock);
    // Erases a single match: a file added twice is still found after one removal.
    const auto found = std::find(g_files.begin(), g_files.end(), *key);
    if (found != g_files.end())
        g_files.erase(found);
}

bool contains(const QString& path) {
    const std::optional<Key> key = keyOf(path);
    if (!key)
        return false;
    std::lock_guard lock(g_lock);
    return std::find(g_files.begin(), g_files.end(), *key) != g_files.end();
}

} // namespace LiveFiles
