/*
 * Checks the IPv4 field's conversions and its validator against tables of input and expected
 * result.
 */
#include "app_windows/ipv4_edit.h"

#include <gtest/gtest.h>

namespace {

TEST(Ipv4Field, StoredTextsAndFieldTexts) {
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},      {"255.255.255.254", "255.255.255.254"},
        {"010.001.0.9", "10.1.0.9"},     {"256.1.1.1", "255.255.255.255"},
        {"1.2.3", "255.255.255.255"},    {"1.2.3.4.5", "255.255.255.255"},
        {" 1.2.3.4", "255.255.255.255"}, {"1.2.3.-4", "255.255.255.255"},
        {"", "255.255.255.255"},         {"localhost", "255.255.255.255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ipv4FieldText(c.stored), c.shown) << c.stored.toStdString();

    // What Save takes from a field that is not finished: numbers not typed count as 0.
    EXPECT_EQ(ipv4Text(ipv4FromField("192.168.")), "192.168.0.0");
    EXPECT_EQ(ipv4Text(ipv4FromField("")), "0.0.0.0");
    EXPECT_EQ(ipv4Text(ipv4FromField("10.20.30.40")), "10.20.30.40");
}

TEST(Ipv4Field, ValidatorAcceptsOnlyWhatCanBecomeAnAddress) {
    CIpv4Validator validator;
    const struct {
        QString input;
        QValidator::State state;
    } cases[] = {
        {"1.2.3.4", QValidator::Acceptable},  {"1.2.3.", QValidator::Intermediate},
        {"", QValidator::Intermediate},       {"255", QValidator::Intermediate},
        {"256", QValidator::Invalid},         {"1.2.3.4.", QValidator::Invalid},
        {"1.2.3.4444", QValidator::Invalid},  {"1.a", QValidator::Invalid},
        {"1..3.4", QValidator::Intermediate},
    };
    // validate() takes its text by reference and may change it, so it gets a copy. "256" is
    // Invalid because further typing cannot mend it, while "1..3.4" is Intermediate because the
    // gap can still be filled.
    for (const auto& c : cases) {
        QString input = c.input;
        int pos = 0;
        EXPECT_EQ(validator.validate(input, pos), c.state) << c.input.toStdString();
    }
}

} // namespace
