#pragma once
// Live values of one device to an MQTT broker through libmosquitto: a retained status topic that the
// broker's last will turns to "offline" when the program dies, the state after every reading, and alarms
// as they rise and clear.
//
// Every call returns at once: the network runs on libmosquitto's own thread, which also reconnects by
// itself. While the broker is away a state message is dropped (the next one replaces it anyway); alarm
// messages wait for the broker, but never more than kMaxPending messages: beyond that the newest is
// dropped and counted.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>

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

    void publishState(const QByteArray& json);
    void publishAlarms(const QByteArray& json);

    QString topic(const char* leaf) const;
    bool connected() const { return m_connected.load(); }
    std::uint64_t published() const { return m_published.load(); }
    std::uint64_t dropped() const { return m_dropped.load(); }

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    // Current: dropped while the broker is away. Queued: waits for the broker, within the bound.
    // Status: always handed over.
    enum class Kind { Current, Queued, Status };
    void publish(const QString& topic, const QByteArray& payload, int qos, bool retain, Kind kind);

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
};
