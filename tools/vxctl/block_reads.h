#pragma once
// Readings of the poll table in as few requests as the device allows. A line carrying many relays is
// busy mostly with the requests' own frames, so poll entries near one another in the register map are
// read in one request, and their values are handed to the acquisition loop as it asks for them entry
// by entry: the values, the failures and what is stored stay those of single reads.
//
// A short run of registers between two entries is read along (and dropped) when that costs the line
// less than a request of its own. When a block brings no whole answer (an exception, a time-out, an
// answer of another length), the entry that asked for it and the rest of the block are read entry by
// entry in that pass, as single reads would read them: an entry is never handed a value that was not
// read in its own pass. A device that answers such an entry alone has no use for the block: after one
// exception (a register in it that it does not have, a limit on a request's length), or after two
// passes in a row of other failures (an answer too long for the time-out behind a gateway), the block
// is read as its runs of adjoining entries from then on, and a run refused too entry by entry.
#include "session/device_io.h"
#include "session/poll_table.h"

#include <span>
#include <utility>
#include <vector>

// The most registers one function-03 request may ask for.
inline constexpr unsigned kMaxBlockRegisters = 125;

// Registers between two entries read along rather than by a request more: each costs 2 characters on
// an RTU line (4 in ASCII), a request and its answer's frame 13 (28).
inline constexpr unsigned kMaxBridgedRegisters = 6;

// Poll entries read in one request: registers reg .. reg + count - 1.
struct PollBlock {
    unsigned reg = 0;
    unsigned count = 0;
    std::vector<unsigned> entries; // indexes into the table, in register order

    // Whether registers of no entry are read along.
    bool bridged(std::span<const PollEntry> table) const;
};

// Every entry of the table is a holding register read with function 03, so an entry joins the block
// before it when it begins at most `maxBridged` registers after that block's end (an overlap ends the
// block) and the block stays within `maxRegisters`. Entries that a device of `firmware` does not have
// are left out.
std::vector<PollBlock> planPollBlocks(std::span<const PollEntry> table, unsigned firmware,
                                      unsigned maxRegisters = kMaxBlockRegisters,
                                      unsigned maxBridged = kMaxBridgedRegisters);

// A serial line as a block's request and answer take it.
struct SerialLine {
    unsigned bitsPerSecond = 9600;
    unsigned bitsPerCharacter = 11; // start, data, parity and stop bits
    bool ascii = false;
    unsigned timeoutMs = 100;
};

// The most registers one read may ask for on `line`: an answer that is still on the line when the
// time-out ends is a failed read (and a pause for its late answer), so a block's request and answer
// take at most three quarters of the time-out, leaving the rest for the device's turnaround.
// At least 1: a single entry is read whatever its length.
unsigned lineBlockLimit(const SerialLine& line);

class BlockReader {
  public:
    using ReadFn = decltype(DeviceIo::read03);

    explicit BlockReader(std::span<const PollEntry> table = kPollTable);

    // The most registers of one block (kMaxBlockRegisters unless set).
    void setMaxRegisters(unsigned maxRegisters);

    // The acquisition loop's read of one entry (a request that is no entry of the table goes to `read`
    // as it is). The loop asks for the entries in table order, so an entry that comes before the last
    // one asked begins a new pass.
    int read(const ReadFn& read, unsigned firmware, unsigned unit, unsigned reg, unsigned count,
             unsigned char* data, unsigned size);

    // A new connection: nothing read before it is handed out. What the device refused is kept.
    void newConnection();

    // The blocks (first register, count) that the device refused, read in smaller parts since.
    std::vector<std::pair<unsigned, unsigned>> refusedBlocks() const;

  private:
    struct Block {
        PollBlock plan;
        std::vector<unsigned char> bytes; // the last whole answer
        bool refused = false;             // in smaller parts for the rest of the run
        bool singleNow = false;           // entry by entry for the rest of this pass, after a failure
        bool exception = false;           // that failure was an exception answer
        bool answeredAlone = false;       // an entry answered alone after it, in this pass
        unsigned strikes = 0;             // passes in a row whose failure an entry alone did not share
    };

    void replan(unsigned firmware);
    void addBlock(PollBlock plan);
    void startPass();
    bool wasRefused(const PollBlock& plan) const;
    int entryIndex(unsigned reg, unsigned count) const;

    std::span<const PollEntry> m_table;
    unsigned m_maxRegisters = kMaxBlockRegisters;
    unsigned m_firmware = 0;
    bool m_planned = false;
    std::vector<Block> m_blocks;
    std::vector<int> m_blockOf; // per entry, -1 when the device does not have it
    std::vector<bool> m_fresh;  // per entry: read in this pass by its block, not yet handed out
    int m_lastIndex = -1;
    bool m_replanAtNextPass = false; // a block with registers of no entry was refused
    // Refusals by first register and count, so that they survive a new plan.
    std::vector<std::pair<unsigned, unsigned>> m_refused;
};
