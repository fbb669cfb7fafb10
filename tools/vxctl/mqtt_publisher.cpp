/*
 * Keeps one libmosquitto client for one device and passes its JSON messages to the broker. The
 * public publish functions go through publish() to handOver(), which gives the message to the
 * library and books its id; the library's network thread answers through the static callbacks,
 * which find the object in their user pointer. m_orderLock keeps status and retained messages in
 * order, m_lock guards the bookkeeping and m_outcomeLock the connection's story. Where m_orderLock
 * and m_lock are both needed, m_orderLock is taken first. Until start() has made the client,
 * publish() returns without keeping its message.
 */
#include "mqtt_publisher.h"

#include <QUrl>
#include <chrono>
#include <mosquitto.h>

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kReconnectMinSeconds = 1;
constexpr unsigned kReconnectMaxSeconds = 30;
// Bounds each of the destructor's two waits, so together they hold up the program's end for about
// 4 s at most.
constexpr auto kOfflineWait = std::chrono::seconds(2);
const QByteArray kOnline = QByteArrayLiteral("online");
const QByteArray kOffline = QByteArrayLiteral("offline");

struct LibraryInit {
    LibraryInit() { mosquitto_lib_init(); }
    ~LibraryInit() { mosquitto_lib_cleanup(); }
};

// The function-local static runs the library's global set-up once, at the first start(), even if
// several publishers start at the same moment; its clean-up follows at program exit.
void initLibrary() {
    static LibraryInit once;
}

// The result owns the bytes: callers keep it in a named variable for as long as the library reads
// its constData().
QByteArray text(const QString& s) {
    return s.toUtf8();
}

} // namespace

std::optional<MqttUrl> MqttUrl::parse(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    MqttUrl r;
    if (url.scheme() == QLatin1String("mqtts"))
        r.tls = true;
    else if (url.scheme() != QLatin1String("mqtt"))
        return std::nullopt;
    r.host = url.host();
    r.port = url.port(r.tls ? 8883 : 1883);
    const bool bare = (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() &&
                      !url.hasFragment() && url.userInfo().isEmpty();
    if (!url.isValid() || r.host.isEmpty() || r.port < 1 || !bare)
        return std::nullopt;
    return r;
}

MqttPublisher::MqttPublisher(MqttSettings settings, const QString& label)
    : m_settings(std::move(settings)), m_label(label) {}

QString MqttPublisher::topic(const char* leaf) const {
    return QStringLiteral("vx742/%1/%2").arg(m_label, QLatin1String(leaf));
}

bool MqttPublisher::start(QString& error) {
    initLibrary();
    const QByteArray clientId = text(QStringLiteral("vxctl-%1").arg(m_label)).left(64);
    // The id is cut to 64 bytes, 6 of them "vxctl-". `true` asks for a clean session, so the
    // broker keeps nothing for this client between connections. `this` comes back as `self` in
    // every callback, so the object must stay at its address while the client lives.
    m_client = mosquitto_new(clientId.constData(), true, this);
    if (!m_client) {
        error = QStringLiteral("MQTT: no client");
        return false;
    }
    mosquitto_connect_callback_set(m_client, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(m_client, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(m_client, &MqttPublisher::onPublish);
    mosquitto_log_callback_set(m_client, &MqttPublisher::onLog);
    // The last argument makes the delay grow with repeated failures, from 1 s up to the 30 s
    // limit.
    mosquitto_reconnect_delay_set(m_client, kReconnectMinSeconds, kReconnectMaxSeconds, true);
    const QByteArray status = text(topic("status"));
    // The will travels in the connection request, so it must be set before connecting. From here
    // each step runs only if those before it succeeded, and the one check below reports the first
    // failure.
    int rc =
        mosquitto_will_set(m_client, status.constData(), int(kOffline.size()), kOffline.constData(), 1, true);
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.user.isEmpty()) {
        const QByteArray user = text(m_settings.user), password = text(m_settings.password);
        rc = mosquitto_username_pw_set(m_client, user.constData(),
                                       m_settings.password.isEmpty() ? nullptr : password.constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && m_settings.url.tls) {
        if (m_settings.caFile.isEmpty()) {
            rc = mosquitto_int_option(m_client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray ca = text(m_settings.caFile);
            rc = mosquitto_tls_set(m_client, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        error = QStringLiteral("MQTT: %1").arg(QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    rc = mosquitto_loop_start(m_client);
    if (rc != MOSQ_ERR_SUCCESS) {
        error = QStringLiteral("MQTT: %1").arg(QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    // Set before the connection is requested, so that the destructor stops the thread even when
    // that request fails and start() returns false. The client itself is also left to the
    // destructor on every failure.
    m_loopRunning = true;
    // A broker that refuses now is tried again by the network thread; only a malformed request fails.
    const QByteArray host = text(m_settings.url.host);
    rc = mosquitto_connect_async(m_client, host.constData(), m_settings.url.port, kKeepAliveSeconds);
    if (rc == MOSQ_ERR_INVAL) {
        error = QStringLiteral("MQTT: cannot connect to \"%1\"").arg(m_settings.url.host);
        return false;
    }
    return true;
}

MqttPublisher::~MqttPublisher() {
    if (!m_client)
        return;
    // A connection still being made is given a moment, so that a device that ends before it (one that
    // cannot be reached) still leaves its retained "offline".
    if (m_loopRunning && !m_connected.load()) {
        std::unique_lock lock(m_lock);
        m_settled.wait_for(lock, kOfflineWait, [this] { return m_connected.load(); });
    }
    if (m_connected.load()) {
        // Stored directly because setPresence() says nothing when the value is Offline already.
        // publishStatus() then waits on m_orderLock until an onConnect() still sending older
        // messages is done, so "offline" goes out after them.
        m_presence.store(Presence::Offline);
        publishStatus();
        std::unique_lock lock(m_lock);
        m_settled.wait_for(lock, kOfflineWait, [this] { return m_pending.empty() || !m_connected.load(); });
    }
    m_closing.store(true); // our own disconnect is no lost connection
    // After an orderly disconnect the broker discards the last will, which is why "offline" had to
    // be published above. The thread must have ended before the client is destroyed.
    mosquitto_disconnect(m_client);
    if (m_loopRunning)
        mosquitto_loop_stop(m_client, true);
    mosquitto_destroy(m_client);
}

QString MqttPublisher::brokerName() const {
    return QStringLiteral("%1:%2").arg(m_settings.url.host).arg(m_settings.url.port);
}

// The refusal is updated before the check for a repeat, so a broker that refuses every retry is
// reported once but stays on record. The report runs after the lock is released, so it may itself
// call unhealedRefusal().
void MqttPublisher::said(const QString& outcome, bool refusal) {
    {
        std::lock_guard lock(m_outcomeLock);
        m_refusal = refusal ? outcome : QString();
        if (outcome == m_lastOutcome)
            return;
        m_lastOutcome = outcome;
    }
    if (m_settings.report)
        m_settings.report(QStringLiteral("MQTT broker %1: %2").arg(brokerName(), outcome));
}

QString MqttPublisher::unhealedRefusal() const {
    std::lock_guard lock(m_outcomeLock);
    return m_refusal;
}

void MqttPublisher::onLog(mosquitto*, void* self, int level, const char* text) {
    auto* me = static_cast<MqttPublisher*>(self);
    QString line = QString::fromUtf8(text);
    // The library retries nothing after a failed handshake and calls no callback for it: its log is
    // the only word of it. One attempt may log several lines; the first says most.
    if (level == MOSQ_LOG_DEBUG && line.contains(QLatin1String("sending CONNECT"))) {
        // A new attempt begins: forgetting the last one's complaint lets this attempt's first TLS
        // error pass the check below.
        std::lock_guard lock(me->m_outcomeLock);
        me->m_tlsError.clear();
        return;
    }
    const bool tls = line.contains(QLatin1String("OpenSSL")) || line.contains(QLatin1String("TLS")) ||
                     line.contains(QLatin1String("verif")) || line.contains(QLatin1String("certificate"));
    if (level != MOSQ_LOG_ERR || !tls)
        return;
    if (line.startsWith(QLatin1String("Error: ")))
        line = line.mid(7);
    {
        std::lock_guard lock(me->m_outcomeLock);
        if (!me->m_tlsError.isEmpty())
            return;
        me->m_tlsError = line;
    }
    // Called with the lock released, because said() takes m_outcomeLock itself and a std::mutex
    // cannot be locked twice by one thread.
    me->said(QStringLiteral("TLS failed: %1").arg(line), true);
}

void MqttPublisher::onConnect(mosquitto*, void* self, int rc) {
    auto* me = static_cast<MqttPublisher*>(self);
    // A non-zero code is the broker's refusal. m_connected stays false and the messages in
    // m_latest go on waiting.
    if (rc != 0) {
        me->said(
            QStringLiteral("refused the connection: %1").arg(QString::fromUtf8(mosquitto_connack_string(rc))),
            true);
        return;
    }
    bool again = false;
    {
        std::lock_guard lock(me->m_outcomeLock);
        again = me->m_everConnected;
        me->m_everConnected = true;
        me->m_tlsError.clear();
    }
    me->said(again ? QStringLiteral("connected again") : QStringLiteral("connected"), false);
    // Under the order lock, so that a newer message cannot go out before an older one waiting here.
    std::lock_guard order(me->m_orderLock);
    std::map<QString, std::pair<QByteArray, int>> waiting;
    {
        // The flag turns true and m_latest is emptied in one locked step, so a message cannot be
        // put there after this collection and stay behind. The notification wakes a destructor
        // waiting for the connection.
        std::lock_guard lock(me->m_lock);
        me->m_connected.store(true);
        waiting.swap(me->m_latest);
        me->m_settled.notify_all();
    }
    // The status goes first, then the messages of every connection, then what waited. m_orderLock
    // is held already, so publishStatus(), which locks it, would deadlock here.
    if (me->m_presence.load() != Presence::Unsaid)
        me->publishStatusLocked();
    for (const auto& [topic, payload] : me->m_everyConnection)
        me->handOver(topic, payload, 1, true, Kind::Status);
    for (const auto& [topic, message] : waiting)
        me->handOver(topic, message.first, message.second, true, Kind::Latest);
}

void MqttPublisher::onDisconnect(mosquitto*, void* self, int rc) {
    auto* me = static_cast<MqttPublisher*>(self);
    // The old value tells a lost connection from an attempt that did not succeed.
    const bool wasConnected = me->m_connected.exchange(false);
    if (!me->m_closing.load())
        me->saidDisconnected(wasConnected, rc);
    // QoS 0 messages not written by now never will be; QoS 1 ones go out again after the reconnect.
    std::lock_guard lock(me->m_lock);
    std::erase_if(me->m_pending, [](const auto& entry) { return entry.second == 0; });
    me->m_settled.notify_all();
}

// An end that is neither a loss nor a TLS failure is passed over: after a refused login,
// onConnect() has already given the reason, and a second outcome would replace it.
void MqttPublisher::saidDisconnected(bool wasConnected, int rc) {
    QString tlsError;
    {
        std::lock_guard lock(m_outcomeLock);
        tlsError = m_tlsError;
    }
    if (wasConnected)
        said(QStringLiteral("connection lost: %1").arg(QString::fromUtf8(mosquitto_strerror(rc))), false);
    else if (rc == MOSQ_ERR_TLS || !tlsError.isEmpty())
        said(QStringLiteral("TLS failed: %1")
                 .arg(tlsError.isEmpty() ? QString::fromUtf8(mosquitto_strerror(rc)) : tlsError),
             true);
}

void MqttPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto* me = static_cast<MqttPublisher*>(self);
    std::lock_guard lock(me->m_lock);
    // An id not yet in m_pending was finished before handOver() could book it. It is noted so that
    // handOver() strikes it out instead of adding an entry that no later callback would remove.
    if (me->m_pending.erase(mid) == 0)
        me->m_earlyDone.insert(mid);
    me->m_published.fetch_add(1);
    me->m_settled.notify_all();
}

void MqttPublisher::publish(const QString& topicText, const QByteArray& payload, int qos, bool retain,
                            Kind kind) {
    if (!m_client)
        return;
    if (kind != Kind::Latest) {
        handOver(topicText, payload, qos, retain, kind);
        return;
    }
    std::lock_guard order(m_orderLock);
    {
        // Checked and kept under the lock the connect callback takes to collect what waits.
        std::lock_guard lock(m_lock);
        if (!m_connected.load()) {
            m_latest[topicText] = {payload, qos};
            return;
        }
    }
    handOver(topicText, payload, qos, retain, kind);
}

void MqttPublisher::handOver(const QString& topicText, const QByteArray& payload, int qos, bool retain,
                             Kind kind) {
    {
        std::lock_guard lock(m_lock);
        // The status and the newest retained messages are one each: they go out even when the queue is
        // full.
        if (kind == Kind::Queued && int(m_pending.size()) + m_reserved >= kMaxPending) {
            m_dropped.fetch_add(1);
            return;
        }
        // Counts this hand-over before its id is known, so that parallel callers cannot pass the
        // bound together: with 63 pending and 1 reserved, the next queued message is dropped.
        ++m_reserved;
    }
    // Not under our lock: the library may call back (and take it) from its thread meanwhile.
    const QByteArray t = text(topicText);
    int mid = 0;
    const int rc = mosquitto_publish(m_client, &mid, t.constData(), int(payload.size()), payload.constData(),
                                     qos, retain);
    // A QoS 1 message the library could not send yet (its connection still being made) is kept in the
    // library's own queue and sent once connected, though the answer is "no connection": waiting, not
    // dropped.
    const bool kept = rc == MOSQ_ERR_SUCCESS || (rc == MOSQ_ERR_NO_CONN && qos > 0);
    std::lock_guard lock(m_lock);
    --m_reserved;
    if (!kept)
        m_dropped.fetch_add(1);
    else if (m_earlyDone.erase(mid) == 0)
        m_pending.emplace(mid, qos);
}

void MqttPublisher::publishStatus() {
    std::lock_guard order(m_orderLock);
    publishStatusLocked();
}

// Nothing is said while disconnected: the value stays in m_presence and onConnect() sends it.
void MqttPublisher::publishStatusLocked() {
    if (m_connected.load())
        handOver(topic("status"), m_presence.load() == Presence::Online ? kOnline : kOffline, 1, true,
                 Kind::Status);
}

void MqttPublisher::setPresence(Presence presence) {
    if (m_presence.exchange(presence) != presence && presence != Presence::Unsaid)
        publishStatus();
}

void MqttPublisher::publishState(const QByteArray& json) {
    publish(topic("state"), json, 0, true, Kind::Latest);
}

void MqttPublisher::publishLink(const QByteArray& json) {
    publish(topic("link"), json, 0, true, Kind::Latest);
}

void MqttPublisher::publishActiveAlarms(const QByteArray& json) {
    publish(topic("alarms/active"), json, 1, true, Kind::Latest);
}

// Replaces the whole list. onConnect() holds m_orderLock from before it sets m_connected until it
// has sent the list, so either it sends the new list itself or the connection is seen here.
void MqttPublisher::publishOnEveryConnection(std::vector<std::pair<QString, QByteArray>> messages) {
    std::lock_guard order(m_orderLock);
    m_everyConnection = std::move(messages);
    if (m_client && m_connected.load())
        for (const auto& [topic, payload] : m_everyConnection)
            handOver(topic, payload, 1, true, Kind::Status);
}

// Not retained, so a subscriber that comes later sees only the active set. At QoS 1 the library
// keeps it while the broker is away.
void MqttPublisher::publishAlarms(const QByteArray& json) {
    publish(topic("alarms"), json, 1, false, Kind::Queued);
}
