#pragma once
// The database files that loggers of this process hold open, known by file system identity (device and
// inode) rather than by name, so that another spelling of the path still finds them. The viewer asks
// before deleting a file: on Linux nothing stops a file in use from being unlinked.
#include <QString>
#include <optional>
#include <sys/types.h>

namespace LiveFiles {

struct Key {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Key&) const = default;
};

// The identity of the file at `path`, taken with stat(2): opening and closing a descriptor would drop
// the locks the engine holds on it. Nothing when there is no file there.
std::optional<Key> keyOf(const QString& path);
// Registers the file at `path`; nothing when it cannot be looked up (then nothing is registered).
std::optional<Key> add(const QString& path);
// Forgets one registration made by add(); nothing happens for an empty key.
void remove(const std::optional<Key>& key);
bool contains(const QString& path);

} // namespace LiveFiles
