// The catalogue per firmware version: which items, which ranges and factory values.
#include "core/language.h"
#include "parameters/model/param_item.h"

#include <gtest/gtest.h>

namespace {

// Sets English before each test, because texts are looked up while a set is built. A test that
// switches the language therefore does not affect the next one here.
class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override { CLanguage::set(CLanguage::kEnglish); }
};

// An unlisted register fails the test but still yields a default item, so the checks after it do
// not run into a null pointer. The result refers into set, which has to outlive it.
const ParamItem& item(const ParamSet& set, int addr) {
    const ParamItem* p = findParam(set, addr);
    EXPECT_NE(p, nullptr) << addr;
    static const ParamItem none{ParamDef{}};
    return p ? *p : none;
}

// 13 and 14 lie on either side of the border where register 239 appears; 10 and 11 show that the
// change of ranges leaves the count alone.
TEST_F(CatalogueTest, ItemCountAndGroupNinePerVersion) {
    struct Case {
        int version;
        int items;
        std::size_t group9;
    };
    for (Case c : {Case{10, 54, 0}, Case{11, 54, 0}, Case{13, 54, 0}, Case{14, 55, 1}, Case{19, 55, 1}}) {
        const ParamSet set = buildParamSet(c.version);
        // Has to be an ASSERT, since the lines below index the ninth group.
        ASSERT_EQ(set.size(), 9u) << c.version;
        EXPECT_EQ(paramCount(set), c.items) << c.version;
        EXPECT_EQ(set[8].items.size(), c.group9) << c.version;
        EXPECT_EQ(set[8].text, "Reset of Energy meters");
    }
    EXPECT_EQ(buildParamSet(14)[8].items[0].addr(), 239);
}

TEST_F(CatalogueTest, ListingOrderIsByRegisterWithCciClosingGroupSix) {
    const ParamSet set = buildParamSet(14);
    std::vector<int> order;
    for (const ParamGroup& g : set)
        for (const ParamItem& i : g.items)
            order.push_back(i.addr());
    // 37 registers from 150 to 186, then 203, 16 from 187 to 202, and 239: 55 in all, the count
    // for version 14.
    std::vector<int> expected;
    for (int a = 150; a <= 186; ++a)
        expected.push_back(a);
    expected.push_back(203);
    for (int a = 187; a <= 202; ++a)
        expected.push_back(a);
    expected.push_back(239);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(set[5].items.back().addr(), 203);
    EXPECT_EQ(set[0].text, "Transformers");
}

TEST_F(CatalogueTest, RangesBelowVersionElevenAreNarrower) {
    struct Case {
        int addr, oldMax, newMax;
    };
    const ParamSet v10 = buildParamSet(10), v11 = buildParamSet(11);
    for (Case c : {Case{157, 180, 300}, Case{158, 30, 60}, Case{159, 180, 300}, Case{160, 30, 60},
                   Case{161, 50, 100}, Case{162, 3, 4}}) {
        EXPECT_EQ(item(v10, c.addr).def().max, c.oldMax) << c.addr;
        EXPECT_EQ(item(v11, c.addr).def().max, c.newMax) << c.addr;
    }
    // Rows with an old minimum repeat the current one, so only the upper bound narrows.
    EXPECT_EQ(item(v10, 162).def().min, 0);
    EXPECT_EQ(item(v10, 161).def().min, 3);
}

TEST_F(CatalogueTest, ProtectionPermissionFactoryValuesDependOnVersion) {
    const ParamSet v10 = buildParamSet(10), v12 = buildParamSet(12);
    const int addrs[] = {169, 172, 175, 178, 181, 182};
    // Matched to addrs by position: register 182 is the one whose old factory value is 1 instead
    // of 2.
    const int old[] = {2, 2, 2, 2, 2, 1};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(item(v10, addrs[k]).intValue(), old[k]) << addrs[k];
        EXPECT_EQ(item(v10, addrs[k]).def().factory, old[k]) << addrs[k];
        EXPECT_EQ(item(v12, addrs[k]).intValue(), 0) << addrs[k];
    }
}

TEST_F(CatalogueTest, VersionItemHoldsTheVersionAndIsReadOnly) {
    const ParamSet set = buildParamSet(17);
    const ParamItem& rel = item(set, 200);
    EXPECT_EQ(rel.def().min, 17);
    EXPECT_EQ(rel.def().max, 17);
    EXPECT_EQ(rel.intValue(), 17);
    EXPECT_EQ(rel.rangeLine(), "Range [17 - 17], default settings [17]");
    for (int addr : {191, 193, 194, 200})
        EXPECT_FALSE(item(set, addr).isEditable()) << addr;
    EXPECT_TRUE(item(set, 151).isEditable());
}

TEST_F(CatalogueTest, ItemsStartWithTheirFactoryValuesAndTexts) {
    const ParamSet set = buildParamSet(14);
    const ParamItem& tnt = item(set, 151);
    EXPECT_EQ(tnt.name(), "tnt : CT Rated Current, A");
    EXPECT_EQ(tnt.intValue(), 100);
    EXPECT_EQ(tnt.rangeLine(), "Range [20 - 800], default settings [100]");
    EXPECT_FALSE(tnt.isChanged());
    // A read-only item starts with its table value too, until a read from the relay replaces it.
    EXPECT_EQ(item(set, 193).intValue(), 857);

    const ParamItem& it = item(set, 168);
    EXPECT_EQ(it.kind(), ParamKind::OneDecimal);
    // The table holds 100 tenths for this register, shown as 10.0.
    EXPECT_EQ(it.formattedValue(), "10.0");
    EXPECT_EQ(it.rangeLine(), "Range [0.3 - 600.0], default settings [10.0]");
    EXPECT_TRUE(item(set, 153).description().isEmpty());

    // The comparison adds 0 or 1 per item. The four are registers 167, 168, 170 and 171.
    int decimals = 0;
    for (const ParamGroup& g : set)
        for (const ParamItem& i : g.items)
            decimals += i.kind() == ParamKind::OneDecimal;
    EXPECT_EQ(decimals, 4);
}

TEST_F(CatalogueTest, NamesFollowTheLanguageAtBuildTime) {
    // Has to come before the set is built; an existing set would keep its English texts.
    CLanguage::set(CLanguage::kRussian);
    const ParamSet ru = buildParamSet(14);
    EXPECT_EQ(ru[0].text, QString::fromUtf8("Трансформаторы"));
    EXPECT_EQ(item(ru, 181).name(),
              QString::fromUtf8("U*r : Разрешение работы защиты по перекосу линейного напряжения"));
}

} // namespace
