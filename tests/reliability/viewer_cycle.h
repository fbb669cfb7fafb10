#pragma once
// The database viewer of a panel without a screen, run over and over on today's file beside the logger
// of the same process (see logging_victim.cpp, --viewer).
#include "database/ui/db_dialog.h"

#include <QString>
#include <QStringList>
#include <functional>

class CSettings;

class ViewerCycle {
  public:
    // `say` writes one line of the process's report.
    ViewerCycle(CSettings& settings, QString dayFile, QString scratch,
                std::function<void(const QString&)> say);
    // One cycle: open, choose a series, refresh, back up, export CSV, try to delete.
    void run();

  private:
    int rowOf(const QString& name);
    bool skipped(const char* step) const { return m_skip.contains(QLatin1String(step)); }
    void problem(const QString& text);

    CDBDialog m_viewer;
    QString m_dayFile;
    QString m_scratch;
    QStringList m_skip;
    QStringList m_messages;
    std::function<void(const QString&)> m_say;
    unsigned m_cycles = 0;
};
