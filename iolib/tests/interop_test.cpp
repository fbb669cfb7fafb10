// The library against a Modbus implementation nobody here wrote: libmodbus's slave, over RTU on
// pseudo-terminals and over TCP on loopback.
#include "modbus_slave.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <latch>
#include <vector>

namespace vxtest {
namespace {

constexpr unsigned kPatientMilliseconds = 3000;

class Interop : public testing::TestWithParam<SlaveLink> {
  protected:
    // The slave comes first because its port or its terminal name is needed to open the link. A
    // failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        slave_ = std::make_unique<ModbusSlave>(GetParam());
        DLL_SetIOTimeout(kPatientMilliseconds);
        if (GetParam() == SlaveLink::Tcp) {
            ASSERT_EQ(TCP_Open(u"127.0.0.1", slave_->tcpPort()), IO_OK);
        } else {
            ASSERT_EQ(DLL_SetIOMode(0), 1);
            ASSERT_EQ(COM_Open(slave_->serialName().c_str()), IO_OK);
            ASSERT_EQ(COM_Setup(1, 3, 0, 0), IO_OK);
        }
    }

    // Both links are closed whichever was opened, and before the slave goes away. The time-out
    // belongs to the library, not to the fixture, so it is set back for the tests that follow.
    void TearDown() override {
        TCP_Close();
        COM_Close();
        slave_.reset();
        DLL_SetIOTimeout(100);
    }

    // The registers as the slave holds them, high byte first.
    static std::vector<unsigned char> expectedBytes(int first, int count) {
        std::vector<unsigned char> bytes;
        for (int address = first; address < first + count; ++address) {
            bytes.push_back(static_cast<unsigned char>(ModbusSlave::registerValue(address) >> 8));
            bytes.push_back(static_cast<unsigned char>(ModbusSlave::registerValue(address)));
        }
        return bytes;
    }

    std::unique_ptr<ModbusSlave> slave_;
};

TEST_P(Interop, ReadsRealRegisters) {
    std::vector<unsigned char> data(256);
    ASSERT_EQ(MODBUS_Read03(ModbusSlave::kUnit, 10, 5, data.data(), 256), 10);
    EXPECT_EQ(std::vector(data.begin(), data.begin() + 10), expectedBytes(10, 5));

    // 125 registers make 250 data bytes, which still fit the 256 byte buffer.
    ASSERT_EQ(MODBUS_Read03(ModbusSlave::kUnit, 0, 125, data.data(), 256), 250); // the largest read
    EXPECT_EQ(std::vector(data.begin(), data.begin() + 250), expectedBytes(0, 125));
    EXPECT_EQ(DLL_GetUserFlag(), 0u);
}

TEST_P(Interop, WrittenValuesAreStored) {
    // The values cover the top bit set, a small number and a negative one: -2 is stored as its low
    // 16 bits, 0xFFFE, and read back as FF FE.
    for (int value : {0xBEEF, 7, -2}) {
        int written = value;
        ASSERT_EQ(MODBUS_Write06(ModbusSlave::kUnit, 20, &written), 1);
        unsigned char data[4] = {};
        ASSERT_EQ(MODBUS_Read03(ModbusSlave::kUnit, 20, 1, data, sizeof data), 2);
        EXPECT_EQ((data[0] << 8) | data[1], value & 0xFFFF);
    }
}

TEST_P(Interop, AnAddressTheSlaveLacksIsItsException) {
    unsigned char data[16];
    // Addresses start at 0, so the register count is itself the first address the slave lacks.
    EXPECT_EQ(MODBUS_Read03(ModbusSlave::kUnit, ModbusSlave::kRegisters, 2, data, sizeof data),
              IO_ERR_EXCEPTION);
    EXPECT_EQ(MODBUS_GetDeviceError(), 2u); // illegal data address
    int value = 1;
    EXPECT_EQ(MODBUS_Write06(ModbusSlave::kUnit, ModbusSlave::kRegisters + 5, &value), IO_ERR_EXCEPTION);
    // A successful read sets the device error back to 0, so an old exception code does not linger.
    EXPECT_EQ(MODBUS_Read03(ModbusSlave::kUnit, 0, 2, data, sizeof data), 4);
    EXPECT_EQ(MODBUS_GetDeviceError(), 0u);
}

TEST_P(Interop, ConcurrentReadersEachGetTheirOwnAnswer) {
    constexpr int kReaders = 6; // more than a gate lets through at once
    constexpr int kReadsEach = 40;
    constexpr int kWindow = 8;
    std::latch start(kReaders);
    // Each thread counts in its own element and the main thread reads them only after the joins,
    // so no lock is needed.
    std::vector<int> wrong(kReaders, 0);
    std::vector<std::thread> readers;
    for (int reader = 0; reader < kReaders; ++reader) {
        readers.emplace_back([&, reader] {
            // The windows are 20 apart and 8 wide (1 to 8, 21 to 28, up to 101 to 108), so no two
            // readers ask for the same registers.
            const int first = reader * 20 + 1;
            const auto expected = expectedBytes(first, kWindow);
            // The latch holds every reader until all six are there, so that their requests really
            // compete.
            start.arrive_and_wait();
            for (int i = 0; i < kReadsEach; ++i) {
                // A new zeroed buffer each round keeps the previous round's correct bytes from
                // hiding an answer that was never copied.
                std::vector<unsigned char> data(64);
                const int result = MODBUS_Read03(ModbusSlave::kUnit, first, kWindow, data.data(), 64);
                if (result != 2 * kWindow || !std::equal(expected.begin(), expected.end(), data.begin()))
                    ++wrong[reader];
            }
        });
    }
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, std::vector<int>(kReaders, 0));
    EXPECT_EQ(DLL_GetUserFlag(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Libmodbus, Interop, testing::Values(SlaveLink::Rtu, SlaveLink::Tcp),
                         [](const testing::TestParamInfo<SlaveLink>& info) {
                             // The name ends the test's full name, as in
                             // Libmodbus/Interop.ReadsRealRegisters/Tcp, and has to be unique
                             // within the suite.
                             return info.param == SlaveLink::Rtu ? "Rtu" : "Tcp";
                         });

} // namespace
} // namespace vxtest
