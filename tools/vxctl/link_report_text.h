#pragma once
// The link counter's report as vxctl gives it: the retained JSON of the MQTT link topic and the line
// that watch --stats writes on standard error.
#include "session/link_stats.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace LinkReportText {

// {"device","time","requests","answered","timeouts","checksum_errors","exceptions":{"CODE":N},
//  "wrong_unit","other_errors","other_codes":{"CODE":N},"reopened","response_ms":{"median","p99","max"},
//  "window_s","last_minute":{the same counts}}; response times are null without a good exchange.
QByteArray json(const QString& label, const QDateTime& time, const LinkReport& report);

// "link since start (S s): N requests, N answered, ...; last minute: ...".
QString line(const LinkReport& report);

} // namespace LinkReportText
