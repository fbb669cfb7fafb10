#pragma once
// What the soak counts and measures, over all its runs.
#include "process_stats.h"

#include <map>
#include <string>
#include <vector>

struct SoakFigures {
    std::map<std::string, unsigned> faults; // by name
    std::map<std::string, double> linkSeconds;

    // link-lost alarm
    unsigned silences = 0;        // failing faults that lasted past the limit
    unsigned alarmsInTime = 0;    // of those, the alarm showed within modbus_lost_connect + 1 s
    double longestAlarmDelay = 0; // seconds from the fault to the alarm
    unsigned resumptions = 0;     // resumptions after an alarm
    unsigned clearedInTime = 0;   // the alarm went within 1 s
    double longestClearDelay = 0;
    unsigned unexpectedAlarms = 0;  // shown while every read could succeed
    unsigned linkBackAfterLoss = 0; // drops and unplugs after which values came back
    unsigned linkLosses = 0;        // drops and unplugs seen to their end (not cut short by a disconnect)
    double longestRecovery = 0;     // from the drop or replug to the first good read
    unsigned reopens = 0;           // links the session reopened by itself

    // connecting and disconnecting
    unsigned connects = 0, connectFailures = 0;
    unsigned disconnects = 0, disconnectsMidFault = 0;
    double longestDisconnect = 0;

    // values: each snapshot entry, at each look, that holds what the device did not send for it
    struct WrongValues {
        unsigned long long foreign = 0;   // never sent by the device
        unsigned long long misplaced = 0; // another request's answer (a late answer taken for a newer one)
        unsigned long long zeroed = 0; // 0 after the entry had held the device's value, nothing to excuse it
        unsigned long long total() const { return foreign + misplaced + zeroed; }
        // entries that did not come to hold the device's value after a connect or recovery
        unsigned long long notRestored = 0;
    };
    unsigned long long looks = 0;                   // snapshots checked
    std::map<std::string, WrongValues> wrongValues; // by link, every link that ran
    std::vector<std::string> wrongExamples;

    // process
    std::vector<ProcessStats> idleSamples;      // right after each disconnect
    std::vector<ProcessStats> connectedSamples; // every few seconds while connected

    unsigned messages = 0; // message boxes the program tried to show
    std::vector<std::string> messageTexts;
};
