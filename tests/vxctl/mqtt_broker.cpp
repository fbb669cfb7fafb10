/*
 * Runs a private mosquitto process for a test and records what a client receives from it.
 * Passwords and certificates are made beforehand in the temporary directory; start() turns them
 * into a new config file, launches the broker and probes the plain port until a connection
 * succeeds. The subscriber's callbacks run on libmosquitto's network thread and fill the message
 * list and the connected flag, which the test thread reads under the same mutex.
 */
#include "mqtt_broker.h"

#include "loopback.h"
#include "sim_process.h"

#include <QFile>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxtest {

namespace {

bool accepts(int port) {
    const int fd = connectLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

struct LibraryInit {
    LibraryInit() { mosquitto_lib_init(); }
};

} // namespace

// The port is picked once and kept, so url() stays valid for clients across a stop() and start().
MqttBroker::MqttBroker() : m_port(freeLoopbackPort()) {}

MqttBroker::~MqttBroker() {
    stop();
}

bool MqttBroker::requireLogin(const QString& user, const QString& password) {
    QProcess tool;
    tool.start(QStringLiteral("mosquitto_passwd"),
               {QStringLiteral("-c"), QStringLiteral("-b"), m_dir.filePath(QStringLiteral("passwords")), user,
                password});
    // A missing tool, a timeout or a non-zero exit all give false. m_login is then false too, and
    // a later start() writes allow_anonymous true, so callers must check the result.
    m_login = tool.waitForFinished(20'000) && tool.exitCode() == 0;
    // A broker started as root reads its files as the mosquitto user.
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(m_dir.filePath(QStringLiteral("passwords")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    return m_login;
}

bool MqttBroker::addTlsListener() {
    // The working directory lets the openssl arguments below use bare file names inside m_dir.
    const auto run = [this](const QStringList& args) {
        QProcess tool;
        tool.setWorkingDirectory(m_dir.path());
        tool.start(QStringLiteral("openssl"), args);
        return tool.waitForFinished(60'000) && tool.exitCode() == 0;
    };
    QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // Clients that verify an IP address look for it in the subjectAltName, not in the common name.
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    // Three steps, each needing the files of the one before: a self-signed authority, the server's
    // key and request, then the request signed by that authority. The first failure ends the
    // chain.
    const bool made = run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                           "ca.pem", "-days", "2", "-subj", "/CN=vxctl test authority"}) &&
                      run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                           "server.csr", "-subj", "/CN=127.0.0.1"}) &&
                      run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                           "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    if (!made)
        return false;
    // A broker started as root reads its files as the mosquitto user.
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
    // ca.key is left out because the broker never reads it; it only signs.
    for (const char* name : {"ca.pem", "server.pem", "server.key"})
        QFile::setPermissions(m_dir.filePath(QLatin1String(name)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // Set last, because a non-zero m_tlsPort is what makes start() write the second listener and
    // name these files.
    m_tlsPort = freeLoopbackPort();
    return m_tlsPort > 0;
}

bool MqttBroker::start() {
    stop();
    QString program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    // Distributions often install the broker in /usr/sbin, which an ordinary user's PATH may lack.
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")});
    if (program.isEmpty())
        return false;
    const QString config = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Without persistence a restarted broker comes up with no retained messages.
    file.write(QStringLiteral("listener %1 127.0.0.1\npersistence false\n").arg(m_port).toUtf8());
    if (m_tlsPort)
        file.write(QStringLiteral("listener %1 127.0.0.1\ncafile %2\ncertfile %3\nkeyfile %4\n")
                       .arg(m_tlsPort)
                       .arg(caFile(), m_dir.filePath(QStringLiteral("server.pem")),
                            m_dir.filePath(QStringLiteral("server.key")))
                       .toUtf8());
    file.write(m_login ? QStringLiteral("allow_anonymous false\npassword_file %1\n")
                             .arg(m_dir.filePath(QStringLiteral("passwords")))
                             .toUtf8()
                       : QByteArray("allow_anonymous true\n"));
    file.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the log of earlier runs when a test restarts the broker.
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("broker.log")), QIODevice::Append);
    m_process.start(program, {QStringLiteral("-c"), config});
    if (!m_process.waitForStarted(10'000))
        return false;
    // A started process may not be listening yet, so only a successful connection to the plain
    // port counts as ready.
    return waitUntil([this] { return accepts(m_port); }, std::chrono::seconds(20),
                     std::chrono::milliseconds(20));
}

void MqttBroker::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waiting for the end frees the port before start() uses it again.
    m_process.waitForFinished(10'000);
}

MqttSubscriber::MqttSubscriber(int port, const std::string& user, const std::string& password,
                               const std::string& filter)
    : m_filter(filter) {
    // A function-local static is initialised once, even when several threads construct
    // subscribers.
    static LibraryInit once;
    // A null id makes the library generate one, so several subscribers can share a broker; `this`
    // comes back as `self` in the callbacks.
    m_client = mosquitto_new(nullptr, true, this);
    if (!user.empty())
        mosquitto_username_pw_set(m_client, user.c_str(), password.c_str());
    mosquitto_connect_callback_set(m_client, &MqttSubscriber::onConnect);
    mosquitto_message_callback_set(m_client, &MqttSubscriber::onMessage);
    mosquitto_subscribe_callback_set(m_client, &MqttSubscriber::onSubscribe);
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    mosquitto_loop_start(m_client);
    mosquitto_connect_async(m_client, "127.0.0.1", port, 30);
}

MqttSubscriber::~MqttSubscriber() {
    mosquitto_disconnect(m_client);
    // The network thread has to end before the client and the members its callbacks use are
    // destroyed.
    mosquitto_loop_stop(m_client, true);
    mosquitto_destroy(m_client);
}

void MqttSubscriber::onConnect(mosquitto* client, void* self, int rc) {
    // Subscribing here and not in the constructor renews the subscription after each reconnect,
    // since a clean session keeps none.
    if (rc == 0)
        mosquitto_subscribe(client, nullptr, static_cast<MqttSubscriber*>(self)->m_filter.c_str(), 1);
}

void MqttSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* me = static_cast<MqttSubscriber*>(self);
    std::lock_guard lock(me->m_lock);
    me->m_connected = true;
}

void MqttSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* me = static_cast<MqttSubscriber*>(self);
    // The payload has no terminating zero, so its length is passed; the copy is needed because the
    // library frees the message after the callback.
    MqttMessage m{message->topic,
                  std::string(static_cast<const char*>(message->payload), std::size_t(message->payloadlen)),
                  message->retain};
    std::lock_guard lock(me->m_lock);
    me->m_messages.push_back(std::move(m));
}

bool MqttSubscriber::connected() const {
    std::lock_guard lock(m_lock);
    return m_connected;
}

std::vector<MqttMessage> MqttSubscriber::messages() const {
    std::lock_guard lock(m_lock);
    return m_messages;
}

std::vector<MqttMessage> MqttSubscriber::on(const std::string& topic) const {
    std::vector<MqttMessage> out;
    // Loops over a copy. Taking m_lock here as well would deadlock, because messages() locks it
    // and the mutex is not recursive.
    for (const MqttMessage& m : messages())
        if (m.topic == topic)
            out.push_back(m);
    return out;
}

} // namespace vxtest
