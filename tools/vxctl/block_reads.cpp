/*
 * Plans which poll entries share a request, then serves single-entry reads out of those shared
 * answers. The first entry asked for in a block triggers the whole read; the block's bytes stay in
 * its Block, and a per-entry fresh flag lets each value out once. A failed block falls back to
 * single reads, whose results decide whether the block is recorded as refused and later split.
 * Pass boundaries are inferred from the table index going backwards, so the caller has to keep to
 * table order.
 */
#include "block_reads.h"

#include "vxio.h"

#include <algorithm>
#include <cstring>

namespace {
std::vector<PollBlock> planEntries(std::span<const PollEntry> table, std::vector<unsigned> entries,
                                   unsigned maxRegisters, unsigned maxBridged) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](unsigned a, unsigned b) { return table[a].reg < table[b].reg; });
    std::vector<PollBlock> blocks;
    for (unsigned i : entries) {
        const PollEntry& e = table[i];
        if (!blocks.empty()) {
            PollBlock& last = blocks.back();
            const unsigned end = last.reg + last.count;
            // The gap counts towards the block's length: a block of registers 100-103 ends at 104,
            // so an entry of 2 at 108 leaves a gap of 4 and makes the count 10.
            if (e.reg >= end && e.reg - end <= maxBridged && e.reg + e.count - last.reg <= maxRegisters) {
                last.count = e.reg + e.count - last.reg;
                last.entries.push_back(i);
                continue;
            }
        }
        // An entry longer than maxRegisters still gets a block of its own; entries are never
        // split.
        blocks.push_back(PollBlock{e.reg, e.count, {i}});
    }
    return blocks;
}
} // namespace

bool PollBlock::bridged(std::span<const PollEntry> table) const {
    unsigned registers = 0;
    for (unsigned e : entries)
        registers += table[e].count;
    // Entries in a block never overlap, so their counts add up to the block's count exactly when
    // there is no gap.
    return registers != count;
}

std::vector<PollBlock> planPollBlocks(std::span<const PollEntry> table, unsigned firmware,
                                      unsigned maxRegisters, unsigned maxBridged) {
    std::vector<unsigned> entries;
    for (unsigned i = 0; i < table.size(); ++i)
        if (table[i].min_fw <= firmware && table[i].count > 0)
            entries.push_back(i);
    return planEntries(table, std::move(entries), maxRegisters, maxBridged);
}

unsigned lineBlockLimit(const SerialLine& line) {
    // Characters of a function-03 request and of its answer's frame without the registers, and of
    // each register: RTU sends bytes, ASCII two hex digits per byte between ':' and CR LF.
    const double fixed = line.ascii ? 17 + 11 : 8 + 5;
    const double perRegister = line.ascii ? 4 : 2;
    // With the defaults, 0.075 s at 9600 bit/s and 11 bits is about 65.5 characters: 26 registers
    // in RTU, 9 in ASCII.
    const double characters = 0.75 * line.timeoutMs / 1000.0 * line.bitsPerSecond / line.bitsPerCharacter;
    const double registers = (characters - fixed) / perRegister;
    // Compared as double first, because a short time-out makes the value negative, which must not
    // be converted to unsigned.
    return registers < 1 ? 1u : registers > kMaxBlockRegisters ? kMaxBlockRegisters : unsigned(registers);
}

BlockReader::BlockReader(std::span<const PollEntry> table)
    : m_table(table), m_blockOf(table.size(), -1), m_fresh(table.size(), false) {}

int BlockReader::entryIndex(unsigned reg, unsigned count) const {
    for (unsigned i = 0; i < m_table.size(); ++i)
        if (m_table[i].reg == reg && m_table[i].count == count)
            return int(i);
    return -1;
}

void BlockReader::setMaxRegisters(unsigned maxRegisters) {
    if (maxRegisters != m_maxRegisters)
        m_planned = false;
    m_maxRegisters = maxRegisters;
}

// Only an exact match counts, so a block planned with another start or length is tried afresh.
bool BlockReader::wasRefused(const PollBlock& plan) const {
    return std::find(m_refused.begin(), m_refused.end(), std::pair(plan.reg, plan.count)) != m_refused.end();
}

void BlockReader::replan(unsigned firmware) {
    m_firmware = firmware;
    m_planned = true;
    m_blocks.clear();
    std::fill(m_blockOf.begin(), m_blockOf.end(), -1);
    std::fill(m_fresh.begin(), m_fresh.end(), false);
    for (PollBlock& plan : planPollBlocks(m_table, firmware, m_maxRegisters)) {
        // A refused block without gaps would come out of a split unchanged; addBlock marks it
        // refused instead, and its entries are read singly.
        if (!wasRefused(plan) || !plan.bridged(m_table)) {
            addBlock(std::move(plan));
            continue;
        }
        for (PollBlock& run : planEntries(m_table, plan.entries, m_maxRegisters, 0))
            addBlock(std::move(run));
    }
}

void BlockReader::addBlock(PollBlock plan) {
    Block block;
    block.refused = wasRefused(plan);
    for (unsigned e : plan.entries)
        m_blockOf[e] = int(m_blocks.size());
    block.plan = std::move(plan);
    m_blocks.push_back(std::move(block));
}

// The new plan waits until here because replanning clears the fresh flags, which would lose values
// read but not yet handed out. Strikes survive, as they count across passes.
void BlockReader::startPass() {
    if (m_replanAtNextPass)
        m_planned = false;
    m_replanAtNextPass = false;
    std::fill(m_fresh.begin(), m_fresh.end(), false);
    for (Block& b : m_blocks)
        b.singleNow = b.answeredAlone = false;
}

void BlockReader::newConnection() {
    startPass();
    m_lastIndex = -1;
}

std::vector<std::pair<unsigned, unsigned>> BlockReader::refusedBlocks() const {
    return m_refused;
}

int BlockReader::read(const ReadFn& read, unsigned firmware, unsigned unit, unsigned reg, unsigned count,
                      unsigned char* data, unsigned size) {
    const int index = entryIndex(reg, count);
    if (index < 0)
        return read(unit, reg, count, data, size);
    if (index < m_lastIndex)
        startPass();
    m_lastIndex = index;
    if (!m_planned || firmware != m_firmware)
        replan(firmware);

    const int at = m_blockOf[unsigned(index)];
    if (at < 0)
        return read(unit, reg, count, data, size);
    Block& block = m_blocks[unsigned(at)];
    const int whole = int(2 * count);
    if (m_fresh[unsigned(index)]) {
        m_fresh[unsigned(index)] = false;
        if (size < 2 * count)
            return IO_ERR_SIZE;
        std::memcpy(data, block.bytes.data() + 2 * (reg - block.plan.reg), 2 * count);
        return whole;
    }
    if (block.plan.entries.size() == 1 || block.refused || block.singleNow) {
        const int result = read(unit, reg, count, data, size);
        // If the entry fails alone too, the fault is not the block's, and no strike is counted.
        if (block.singleNow && !block.answeredAlone && !block.refused && result == whole) {
            // The entry answers alone where the block did not (counted once a pass).
            block.answeredAlone = true;
            block.refused = block.exception || ++block.strikes >= 2;
            if (block.refused) {
                m_refused.emplace_back(block.plan.reg, block.plan.count);
                // Only a block with gaps can be split into runs; for others the refused flag is
                // enough.
                m_replanAtNextPass = m_replanAtNextPass || block.plan.bridged(m_table);
            }
        }
        return result;
    }

    // Room for one byte more than the answer: a serial link takes only answers shorter than the buffer.
    block.bytes.assign(2 * block.plan.count + 2, 0);
    const int result =
        read(unit, block.plan.reg, block.plan.count, block.bytes.data(), unsigned(block.bytes.size()));
    if (result == int(2 * block.plan.count)) {
        block.strikes = 0;
        for (unsigned e : block.plan.entries)
            m_fresh[e] = true;
        // The second call finds the fresh flag set and copies the value; the index equals
        // m_lastIndex, so no new pass starts.
        return this->read(read, firmware, unit, reg, count, data, size);
    }
    // Set before the call below, which then takes the single-read branch instead of requesting the
    // block again without end.
    block.singleNow = true;
    block.exception = result == IO_ERR_EXCEPTION;
    return this->read(read, firmware, unit, reg, count, data, size);
}
