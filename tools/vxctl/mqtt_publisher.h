#pragma once
// Live values of one device to an MQTT broker through libmosquitto: a retained status topic that the
// broker's last will turns to "offline" when the program dies, the retained state after every reading,
// the retained set of active alarms, and alarms as they rise and clear.
//
// Every call returns at once: the network runs on libmosquitto's own thread, which also reconnects by
// itself. While the broker is away the newest state and alarm set wait in place of the older ones and go
// out once connected; alarm messages wait for the broker, but never more than kMaxPending messages:
// beyond that the newest is dropped and counted. Every change of the connection (connected, refused,
// TLS failure, lost, back) is reported once through `report`.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct mosquitto;

struct MqttUrl {
    bool tls = false;
    QString host;
    int port = 0;

    // mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883); nothing after the port.
    static std::optional<MqttUrl> parse(const QString& text);
};

struct MqttSettings {
    MqttUrl url;
    // One line per change of the broker connection; called on the network thread. Empty: silent.
    std::function<void(const QString&)> report;
    QString user;     // empty: no login
    QString password; // from a file or the environment, never the command line
    QString caFile;   // mqtts: the authority to trust; empty: the system's
};

class MqttPublisher {
  public:
    static constexpr int kMaxPending = 64;

    MqttPublisher(MqttSettings settings, const QString& label);
    // Publishes "offline" while connected (waiting a moment for the broker to take it), then disconnects.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Starts the network thread and the first connection attempt. Fails only on settings the library
    // refuses (TLS files, a bad host); a broker that cannot be reached yet is retried in the background.
    bool start(QString& error);

    // Retained; the newest waits while the broker is away.
    void publishState(const QByteArray& json);
    void publishActiveAlarms(const QByteArray& json);
    void publishLink(const QByteArray& json);
    // Queued within the bound.
    void publishAlarms(const QByteArray& json);
    // Retained (topic, payload) messages said now when connected and again on every connection, after
    // the status: a broker that lost its retained messages learns them again.
    void publishOnEveryConnection(std::vector<std::pair<QString, QByteArray>> messages);

    // What the status topic says. Online (the default) and Offline are said on every connection and at
    // once when set while connected; Unsaid leaves the retained one as it is until one of them is set.
    // A device not connected yet is Unsaid, one that cannot be connected Offline, though the broker
    // connection is up; the end of the publisher always says Offline.
    enum class Presence { Unsaid, Online, Offline };
    void setPresence(Presence presence);
    // The broker refused the login or the TLS handshake failed, and no connection has succeeded since:
    // the reason, else empty.
    QString unhealedRefusal() const;
    // "HOST:PORT".
    QString brokerName() const;

    QString topic(const char* leaf) const;
    bool connected() const { return m_connected.load(); }
    std::uint64_t published() const { return m_published.load(); }
    std::uint64_t dropped() const { return m_dropped.load(); }

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);
    // Latest: while the broker is away only the newest per topic waits. Queued: waits for the broker,
    // within the bound. Status: always handed over.
    enum class Kind { Latest, Queued, Status };
    void publish(const QString& topic, const QByteArray& payload, int qos, bool retain, Kind kind);
    void handOver(const QString& topic, const QByteArray& payload, int qos, bool retain, Kind kind);
    void publishStatus();
    void publishStatusLocked(); // with m_orderLock held
    // A new connection outcome: reported when it differs from the last one.
    void said(const QString& outcome, bool refusal);
    void saidDisconnected(bool wasConnected, int rc);

    MqttSettings m_settings;
    QString m_label;
    mosquitto* m_client = nullptr;
    bool m_loopRunning = false;
    std::atomic<bool> m_connected{false};
    std::atomic<std::uint64_t> m_published{0};
    std::atomic<std::uint64_t> m_dropped{0};
    // Messages handed to the library and not yet written (QoS 0) or acknowledged (QoS 1), by id with
    // their QoS; ids whose callback came before the hand-over returned; hand-overs under way.
    std::mutex m_lock;
    std::condition_variable m_settled;
    std::map<int, int> m_pending;
    std::set<int> m_earlyDone;
    int m_reserved = 0;
    // The newest retained message per topic not handed over because the broker was away, with its QoS.
    std::map<QString, std::pair<QByteArray, int>> m_latest;
    // Held while the status or a retained message is decided and handed over, so that they reach the
    // broker in the order they were decided.
    std::mutex m_orderLock;
    std::vector<std::pair<QString, QByteArray>> m_everyConnection; // under m_orderLock
    std::atomic<Presence> m_presence{Presence::Online};
    std::atomic<bool> m_closing{false};
    // The connection's story, on the network thread and read at the end.
    mutable std::mutex m_outcomeLock;
    QString m_lastOutcome;
    QString m_refusal;
    QString m_tlsError; // the library's last TLS complaint, for the disconnect that follows it
    bool m_everConnected = false;
};
