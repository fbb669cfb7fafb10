#include "database/store/jet_file.h"

#include "core/paths.h"
#include "database/store/jet_wire.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mdbtools.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace JetWire;

const QString kReaderName = QStringLiteral("vxpanel-jet-reader");

// A descriptor that becomes readable when the process ends, so that its end can be awaited under the
// deadline; -1 where the kernel has none.
int processHandle(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Starts the reader program (fork and exec in one step, so nothing of this threaded process runs in
// the child) with its standard output on `outputFd`, no input, and the library's warnings, which can
// run to millions of lines for a damaged file, thrown away. 0 or the errno of the failure.
int startReader(const QString& program, const QList<QByteArray>& arguments, int outputFd, pid_t& pid) {
    const QByteArray file = QFile::encodeName(program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.constData()));
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Files and sockets this program opened without close-on-exec stay out of the reader.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    // A thread of this program may block signals it waits for; the reader starts with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    const int result = ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// Runs the reader program with `arguments` and returns what it wrote to its standard output; nothing,
// with `error` set, when it could not be started, failed, crashed or was still running at the deadline
// (it is then killed).
std::optional<QByteArray> runReader(const QString& program, const QList<QByteArray>& arguments,
                                    std::chrono::milliseconds deadline, QString& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = QStringLiteral("No pipe for the Jet reader: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    pid_t child = 0;
    const int started = startReader(program, arguments, fds[1], child);
    ::close(fds[1]);
    if (started != 0) {
        error = QStringLiteral("No process for the Jet reader: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(started)));
        ::close(fds[0]);
        return std::nullopt;
    }
    const int childHandle = processHandle(child);

    // Until the answer has ended and the reader has exited, or the deadline.
    QByteArray answer;
    bool answered = false, exited = false, timedOut = false;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!(answered && exited)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd waits[2];
        nfds_t count = 0;
        if (!answered)
            waits[count++] = {fds[0], POLLIN, 0};
        if (!exited && childHandle >= 0)
            waits[count++] = {childHandle, POLLIN, 0};
        if (count == 0)
            break; // no handle on the process: its end is awaited below
        const int ready = ::poll(waits, count, int(std::min<std::int64_t>(left.count(), 1'000'000)));
        if (ready <= 0)
            continue; // interrupted, or the deadline, which is checked above
        for (nfds_t i = 0; i < count; ++i) {
            if (waits[i].revents == 0)
                continue;
            if (waits[i].fd == childHandle) {
                exited = ::waitpid(child, &status, WNOHANG) == child;
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                answered = true; // the reader closed its end
            else
                answer.append(buffer, qsizetype(n));
        }
    }
    ::close(fds[0]);
    if (childHandle >= 0)
        ::close(childHandle);
    if (timedOut && !exited)
        ::kill(child, SIGKILL);
    while (!exited && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        error = QStringLiteral("Reading the file took longer than %1 s; it may be damaged.")
                    .arg(double(deadline.count()) / 1000.0);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = QStringLiteral("The Jet reader failed on this file; it may be damaged.");
        return std::nullopt;
    }
    return answer;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

JetFile::JetFile(QString path, std::chrono::milliseconds deadline, QString readerProgram,
                 std::vector<Table> tables)
    : m_path(std::move(path)), m_deadline(deadline), m_readerProgram(std::move(readerProgram)),
      m_tables(std::move(tables)) {}
JetFile::~JetFile() = default;

QString JetFile::engineName() {
    return QStringLiteral("mdbtools %1").arg(QString::fromLatin1(mdb_get_version()));
}

QString JetFile::readerProgramFor(const QString& programFolder) {
    const QDir folder(programFolder);
    const QString beside = folder.filePath(kReaderName);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(folder.filePath(QStringLiteral(VX_JET_READER_FROM_PROGRAM "/") + kReaderName));
}

QString JetFile::defaultReaderProgram() {
    return readerProgramFor(AppPaths::executableFolder());
}

std::unique_ptr<JetFile> JetFile::open(const QString& path, QString* error,
                                       std::chrono::milliseconds deadline, const QString& readerProgram) {
    QString failure;
    // The reader lists the user tables with their columns, or its failure as a text.
    const auto answer = runReader(readerProgram, {QByteArrayLiteral("catalogue"), QFile::encodeName(path)},
                                  deadline, failure);

    std::vector<Table> tables;
    if (answer) {
        QDataStream in(*answer);
        const QString incomplete = QStringLiteral("The Jet reader gave an incomplete answer.");
        bool opened = false;
        in >> opened;
        if (in.status() != QDataStream::Ok) {
            failure = incomplete;
        } else if (!opened) {
            in >> failure;
            if (failure.isEmpty() || in.status() != QDataStream::Ok)
                failure = incomplete;
        } else {
            quint8 tag = TagEnd;
            while ((in >> tag, tag == TagRow) && in.status() == QDataStream::Ok) {
                Table table;
                quint32 count = 0;
                in >> table.name >> count;
                for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                    JetColumn column;
                    qint32 type = 0, size = 0;
                    in >> column.name >> type >> size;
                    column.type = type;
                    column.size = size;
                    table.columns.push_back(std::move(column));
                }
                tables.push_back(std::move(table));
            }
            if (tag != TagEnd || in.status() != QDataStream::Ok)
                failure = incomplete;
        }
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return std::unique_ptr<JetFile>(new JetFile(path, deadline, readerProgram, std::move(tables)));
}

const JetFile::Table* JetFile::table(const QString& name) const {
    // The catalogue's own lookup ignores case; a table name must match exactly here.
    for (const Table& t : m_tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

QStringList JetFile::userTables() const {
    QStringList names;
    for (const Table& t : m_tables)
        names << t.name;
    return names;
}

std::optional<std::vector<JetColumn>> JetFile::columns(const QString& name) const {
    const Table* t = table(name);
    return t ? std::optional<std::vector<JetColumn>>(t->columns) : std::nullopt;
}

bool JetFile::readRows(const QString& tableName, const QStringList& columnNames,
                       const std::function<void(const std::vector<JetValue>& values)>& row,
                       QString* error) const {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const Table* t = table(tableName);
    if (!t)
        return fail(QStringLiteral("The table %1 cannot be read.").arg(tableName));
    // Where each wanted column sits in the table.
    std::vector<unsigned> positions;
    for (const QString& name : columnNames) {
        unsigned found = 0;
        while (found < t->columns.size() && t->columns[found].name != name)
            ++found;
        if (found == t->columns.size())
            return fail(QStringLiteral("The table %1 has no column %2.").arg(tableName, name));
        positions.push_back(found);
    }

    QList<QByteArray> arguments = {QByteArrayLiteral("rows"), QFile::encodeName(m_path), tableName.toUtf8(),
                                   QByteArray::number(qulonglong(t->columns.size()))};
    for (unsigned position : positions)
        arguments << QByteArray::number(position);
    QString failure;
    const auto answer = runReader(m_readerProgram, arguments, m_deadline, failure);
    if (!answer)
        return fail(failure);

    QDataStream in(*answer);
    std::vector<JetValue> values(positions.size());
    quint8 tag = TagEnd;
    while ((in >> tag, tag == TagRow) && in.status() == QDataStream::Ok) {
        for (JetValue& v : values)
            v = readValue(in);
        if (in.status() != QDataStream::Ok)
            break;
        row(values);
    }
    bool complete = false;
    in >> complete;
    if (tag != TagEnd || in.status() != QDataStream::Ok || !complete)
        return fail(QStringLiteral("The table %1 cannot be read.").arg(tableName));
    return true;
}
