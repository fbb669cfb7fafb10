#pragma once
// The real Mosquitto broker on a loopback port for a test, and a subscriber that keeps every message it
// receives.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace vxtest {

class MqttBroker {
  public:
    // Picks a free port; start() starts the broker on it.
    MqttBroker();
    ~MqttBroker();
    // From the next start on, only this login is let in (mosquitto_passwd writes the broker's file).
    bool requireLogin(const QString& user, const QString& password);
    // From the next start on, a second listener on tlsPort() speaks TLS with a certificate for 127.0.0.1
    // signed by caFile(), both made here with the openssl tool.
    bool addTlsListener();
    int tlsPort() const { return m_tlsPort; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    // Starts mosquitto (again, on the same port) and waits until it accepts connections; false when it
    // does not within a generous deadline or the program is missing.
    bool start();
    // SIGKILL, so that nothing is stored or said.
    void stop();
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_login = false;
    int m_tlsPort = 0;
};

struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class MqttSubscriber {
  public:
    // Subscribes to `filter` at the broker; retries the connection by itself.
    explicit MqttSubscriber(int port, const std::string& user = {}, const std::string& password = {},
                            const std::string& filter = "vx742/#");
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Connected and subscribed.
    bool connected() const;
    std::vector<MqttMessage> messages() const;
    std::vector<MqttMessage> on(const std::string& topic) const;
    std::size_t count(const std::string& topic) const { return on(topic).size(); }

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    mosquitto* m_client = nullptr;
    std::string m_filter;
    mutable std::mutex m_lock;
    bool m_connected = false;
    std::vector<MqttMessage> m_messages;
};

} // namespace vxtest
