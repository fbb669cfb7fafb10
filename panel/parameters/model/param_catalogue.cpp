/*
 * Turns one constant table of parameter rows into grouped definitions fitted to one firmware
 * version, from which the parameter items are built. buildCatalogue creates the nine groups first,
 * then walks kRows once and appends each listed row to its group, so the order of rows within a
 * group is the listing order. defFor does the per-version work: it starts from the current limits,
 * swaps in older ones below version 11 and fills in the version parameter. Numbers stay in
 * register units throughout, so a OneDecimal limit of 8 means 0.8.
 */
#include "parameters/model/param_catalogue.h"

#include "core/language.h"

#include <array>

namespace {

// Works as a marker because no limit or factory value in the table is negative; 0 could not serve,
// since it is a real older minimum for 157.
constexpr int kSame = -1; // "no different value below version 11"

// Rows are filled by position, so a field added or moved here shifts the meaning of the values in
// every kRows entry.
struct Row {
    // One-based: buildCatalogue subtracts 1 to index its vector, so a value outside 1..kGroupCount
    // would reach out of bounds.
    int group; // 1..9
    int addr;
    Str::Id nameId;
    ParamKind kind;
    // In register units: 167 is a OneDecimal row with 8, 90, 20, that is 0.8 to 9.0 with 2.0 as
    // factory value.
    int min, max, factory;          // version 11 and above
    // Each of the three is replaced on its own. Row 157 has 0, 180, kSame: firmware 10 gets 0 to
    // 180 with factory value 60, firmware 11 gets 0 to 300 with the same 60.
    int oldMin, oldMax, oldFactory; // below version 11, kSame where equal
    bool editable;
    Str::Id descId;
};

constexpr ParamKind W = ParamKind::Whole;
constexpr ParamKind D = ParamKind::OneDecimal;

// Listing order: ascending by register except CCi (203), which closes group 6. rEL (200) gets its
// range and factory value from the version being built; 239 is listed from version 14 on.
constexpr std::array<Row, 55> kRows{{
    {1, 150, Str::ParamCtInUse, W, 0, 1, 0, kSame, kSame, kSame, true, Str::ParamCtInUseHelp},
    {1, 151, Str::ParamCtRatedCurrent, W, 20, 800, 100, kSame, kSame, kSame, true,
     Str::ParamCtRatedCurrentHelp},
    {1, 152, Str::ParamLoadRatedCurrent, W, 5, 700, 10, kSame, kSame, kSame, true,
     Str::ParamLoadRatedCurrentHelp},
    {2, 153, Str::ParamLoadRatedPower, W, 3, 450, 5, kSame, kSame, kSame, true, Str::ParamLoadRatedPowerHelp},
    {2, 154, Str::ParamThresholdMethod, W, 0, 2, 0, kSame, kSame, kSame, true, Str::ParamThresholdMethodHelp},
    {2, 155, Str::ParamMainThreshold, W, 50, 150, 110, kSame, kSame, kSame, true,
     Str::ParamMainThresholdHelp},
    {2, 156, Str::ParamExtraThreshold, W, 30, 100, 90, kSame, kSame, kSame, true,
     Str::ParamExtraThresholdHelp},
    {2, 157, Str::ParamMainTripDelay, W, 0, 300, 60, 0, 180, kSame, true, Str::ParamMainTripDelayHelp},
    {2, 158, Str::ParamMainOffTime, W, 1, 60, 5, 1, 30, kSame, true, Str::ParamMainOffTimeHelp},
    {2, 159, Str::ParamExtraTripDelay, W, 0, 300, 10, 0, 180, kSame, true, Str::ParamExtraTripDelayHelp},
    {2, 160, Str::ParamExtraOffTime, W, 1, 60, 5, 1, 30, kSame, true, Str::ParamExtraOffTimeHelp},
    {2, 161, Str::ParamExtraReclosingThreshold, W, 3, 100, 30, 3, 50, kSame, true,
     Str::ParamExtraReclosingThresholdHelp},
    {2, 162, Str::ParamExtraRelayMode, W, 0, 4, 0, 0, 3, kSame, true, Str::ParamExtraRelayModeHelp},
    {2, 163, Str::ParamExtraRelayClosing, W, 0, 2, 0, kSame, kSame, kSame, true,
     Str::ParamExtraRelayClosingHelp},
    {2, 164, Str::ParamExtraRelayDelay, W, 0, 300, 5, kSame, kSame, kSame, true,
     Str::ParamExtraRelayDelayHelp},
    {2, 165, Str::ParamReactivePowerLimit, W, 3, 450, 5, kSame, kSame, kSame, true,
     Str::ParamReactivePowerLimitHelp},
    {3, 166, Str::ParamOvercurrentType, W, 0, 5, 0, kSame, kSame, kSame, true, Str::ParamOvercurrentTypeHelp},
    {3, 167, Str::ParamOvercurrentSetting, D, 8, 90, 20, kSame, kSame, kSame, true,
     Str::ParamOvercurrentSettingHelp},
    {3, 168, Str::ParamOvercurrentDelay, D, 3, 6000, 100, kSame, kSame, kSame, true,
     Str::ParamOvercurrentDelayHelp},
    {3, 169, Str::ParamOvercurrentPermission, W, 0, 2, 0, kSame, kSame, 2, true,
     Str::ParamOvercurrentPermissionHelp},
    {4, 170, Str::ParamEarthFaultSetting, D, 3, 50, 5, kSame, kSame, kSame, true,
     Str::ParamEarthFaultSettingHelp},
    {4, 171, Str::ParamEarthFaultDelay, D, 3, 20, 10, kSame, kSame, kSame, true,
     Str::ParamEarthFaultDelayHelp},
    {4, 172, Str::ParamEarthFaultPermission, W, 0, 2, 0, kSame, kSame, 2, true,
     Str::ParamEarthFaultPermissionHelp},
    {5, 173, Str::ParamVoltageMinimum, W, 270, 415, 320, kSame, kSame, kSame, true,
     Str::ParamVoltageMinimumHelp},
    {5, 174, Str::ParamVoltageMinimumDelay, W, 5, 30, 10, kSame, kSame, kSame, true,
     Str::ParamVoltageMinimumDelayHelp},
    {5, 175, Str::ParamVoltageMinimumPermission, W, 0, 2, 0, kSame, kSame, 2, true,
     Str::ParamVoltageMinimumPermissionHelp},
    {5, 176, Str::ParamVoltageMaximum, W, 330, 475, 415, kSame, kSame, kSame, true,
     Str::ParamVoltageMaximumHelp},
    {5, 177, Str::ParamVoltageMaximumDelay, W, 1, 10, 2, kSame, kSame, kSame, true,
     Str::ParamVoltageMaximumDelayHelp},
    {5, 178, Str::ParamVoltageMaximumPermission, W, 0, 2, 0, kSame, kSame, 2, true,
     Str::ParamVoltageMaximumPermissionHelp},
    {5, 179, Str::ParamVoltageImbalance, W, 15, 120, 35, kSame, kSame, kSame, true,
     Str::ParamVoltageImbalanceHelp},
    {5, 180, Str::ParamVoltageImbalanceDelay, W, 1, 30, 5, kSame, kSame, kSame, true,
     Str::ParamVoltageImbalanceDelayHelp},
    {5, 181, Str::ParamVoltageImbalancePermission, W, 0, 2, 0, kSame, kSame, 2, true,
     Str::ParamVoltageImbalancePermissionHelp},
    {5, 182, Str::ParamPhaseOrderPermission, W, 0, 2, 0, kSame, kSame, 1, true,
     Str::ParamPhaseOrderPermissionHelp},
    {6, 183, Str::ParamReclosingTime, W, 0, 900, 5, kSame, kSame, kSame, true, Str::ParamReclosingTimeHelp},
    {6, 184, Str::ParamReclosingForbidden, W, 0, 1, 1, kSame, kSame, kSame, true,
     Str::ParamReclosingForbiddenHelp},
    {6, 185, Str::ParamRelayAfterPowerOn, W, 0, 2, 1, kSame, kSame, kSame, true,
     Str::ParamRelayAfterPowerOnHelp},
    {6, 186, Str::ParamFrontPanelControl, W, 0, 3, 0, kSame, kSame, kSame, true,
     Str::ParamFrontPanelControlHelp},
    {6, 203, Str::ParamStarterCheck, W, 0, 1, 0, kSame, kSame, kSame, true, Str::ParamStarterCheckHelp},
    {7, 187, Str::ParamMeanCurrentTime, W, 10, 600, 60, kSame, kSame, kSame, true,
     Str::ParamMeanCurrentTimeHelp},
    {7, 188, Str::ParamMinimalMode, W, 0, 1, 1, kSame, kSame, kSame, true, Str::ParamMinimalModeHelp},
    {7, 189, Str::ParamDisplayAfterPowerOn, W, 0, 2, 1, kSame, kSame, kSame, true,
     Str::ParamDisplayAfterPowerOnHelp},
    {7, 190, Str::ParamIndicationMode, W, 0, 1, 1, kSame, kSame, kSame, true, Str::ParamIndicationModeHelp},
    {7, 191, Str::ParamOperatingTime, W, 0, 999, 0, kSame, kSame, kSame, false, Str::ParamOperatingTimeHelp},
    {7, 192, Str::ParamUserCode, W, 0, 9, 0, kSame, kSame, kSame, true, Str::ParamUserCodeHelp},
    {7, 193, Str::ParamServiceCode, W, 0, 999, 857, kSame, kSame, kSame, false, Str::ParamServiceCodeHelp},
    {7, 194, Str::ParamFactoryReset, W, 0, 1, 0, kSame, kSame, kSame, false, Str::ParamFactoryResetHelp},
    {8, 195, Str::ParamNetworkAddress, W, 1, 247, 1, kSame, kSame, kSame, true, Str::ParamNetworkAddressHelp},
    {8, 196, Str::ParamTransferRate, W, 0, 1, 0, kSame, kSame, kSame, true, Str::ParamTransferRateHelp},
    {8, 197, Str::ParamLinkLossReaction, W, 0, 3, 0, kSame, kSame, kSame, true,
     Str::ParamLinkLossReactionHelp},
    {8, 198, Str::ParamResponseTimeout, W, 0, 120, 0, kSame, kSame, kSame, true,
     Str::ParamResponseTimeoutHelp},
    {8, 199, Str::ParamSerialPermission, W, 0, 2, 0, kSame, kSame, kSame, true,
     Str::ParamSerialPermissionHelp},
    {8, 200, Str::ParamDeviceVersion, W, 0, 0, 0, kSame, kSame, kSame, false, Str::ParamDeviceVersionHelp},
    {8, 201, Str::ParamRemoteRelayControl, W, 0, 2, 0, kSame, kSame, kSame, true,
     Str::ParamRemoteRelayControlHelp},
    {8, 202, Str::ParamRemoteSwitchControl, W, 0, 4, 0, kSame, kSame, kSame, true,
     Str::ParamRemoteSwitchControlHelp},
    {9, 239, Str::ParamEnergyReset, W, 0, 1, 0, kSame, kSame, kSame, true, Str::ParamEnergyResetHelp},
}};

// Must cover the largest group number used in kRows.
constexpr int kGroupCount = 9;
// The row for this register holds zeros in kRows because its numbers depend on the firmware
// argument; defFor supplies them.
constexpr int kVersionAddr = 200;
constexpr int kEnergyResetAddr = 239;
constexpr int kFirstVersionWithEnergyReset = 14;
constexpr int kFirstVersionWithWideRanges = 11;

ParamDef defFor(const Row& row, int firmware) {
    ParamDef def;
    def.addr = row.addr;
    def.nameId = row.nameId;
    def.descId = row.descId;
    def.kind = row.kind;
    def.min = row.min;
    def.max = row.max;
    def.factory = row.factory;
    def.editable = row.editable;
    // Besides narrower ranges, this changes some factory values: the permission at 169 starts at 2
    // instead of 0, and the one at 182 at 1.
    if (firmware < kFirstVersionWithWideRanges) {
        if (row.oldMin != kSame)
            def.min = row.oldMin;
        if (row.oldMax != kSame)
            def.max = row.oldMax;
        if (row.oldFactory != kSame)
            def.factory = row.oldFactory;
    }
    // Done after the older limits so that the version has the last word. For firmware 12 all three
    // become 12, so a new ParamItem starts out holding 12 and its range admits nothing else.
    if (row.addr == kVersionAddr)
        def.min = def.max = def.factory = firmware;
    // The texts are fetched here and stored, so after a language change the catalogue has to be
    // built again for name and description to follow; the ids are kept alongside.
    def.name = S(row.nameId);
    def.description = S(row.descId);
    return def;
}

} // namespace

// Returns nine groups whatever the version, since they are created before any row is looked at.
// For firmware 13 the ninth has a title but no items, so callers must cope with an empty group.
std::vector<ParamGroupDef> buildCatalogue(int firmware) {
    std::vector<ParamGroupDef> groups(kGroupCount);
    for (int g = 0; g < kGroupCount; ++g) {
        // Relies on the group title ids being consecutive and in group order, starting at
        // GroupTransformers.
        groups[g].textId = Str::GroupTransformers + g;
        groups[g].text = S(groups[g].textId);
    }
    for (const Row& row : kRows) {
        if (row.addr == kEnergyResetAddr && firmware < kFirstVersionWithEnergyReset)
            continue;
        // Needs a filled row: if the array size of kRows exceeded the rows listed, the spare ones
        // would be zeroed, giving group 0 and index -1.
        groups[row.group - 1].items.push_back(defFor(row, firmware));
    }
    return groups;
}
