// The simulator keeps its own parameter table on purpose (an independent peer checks the panel), so the
// two are compared here: for every firmware the device accepts, the same registers, ranges and factory
// values. A range that differs would let the editor send a value the device refuses, or refuse one it takes.
#include "parameter_table.h"
#include "parameters/model/param_catalogue.h"

#include <gtest/gtest.h>
#include <map>

namespace {

std::map<int, ParamDef> catalogueByRegister(int firmware) {
    std::map<int, ParamDef> byRegister;
    for (const ParamGroupDef& group : buildCatalogue(firmware))
        for (const ParamDef& item : group.items)
            EXPECT_TRUE(byRegister.emplace(item.addr, item).second)
                << "register " << item.addr << " listed twice";
    return byRegister;
}

TEST(CatalogueAgreement, SimulatorAndPanelAgreeOnEveryParameter) {
    for (int firmware = 10; firmware <= 19; ++firmware) {
        SCOPED_TRACE("firmware " + std::to_string(firmware));
        const std::map<int, ParamDef> panel = catalogueByRegister(firmware);
        const std::vector<vxsim::ParameterLimits> device = vxsim::parameterTable(firmware);
        EXPECT_EQ(panel.size(), device.size());
        for (const vxsim::ParameterLimits& d : device) {
            SCOPED_TRACE("register " + std::to_string(d.reg));
            const auto it = panel.find(d.reg);
            ASSERT_NE(it, panel.end());
            // The items the operator cannot change too: the panel shows their range and factory value.
            const ParamDef& p = it->second;
            EXPECT_EQ(p.min, d.min);
            EXPECT_EQ(p.max, d.max);
            EXPECT_EQ(p.factory, d.factory);
        }
    }
}

} // namespace
