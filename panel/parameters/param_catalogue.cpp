/*
 * Builds the parameter list of the relay for one firmware version from a single constant table. A
 * row holds the values for version 11 and above plus the three that may differ below it; defFor
 * picks between them, and buildCatalogue files the result under its group. Texts are looked up
 * while the list is built, so a list keeps the language set at that moment and has to be built
 * again after a change of language.
 */
#include "param_catalogue.h"

#include "language.h"

#include <array>

namespace {

// Works as a marker because no bound or factory value in the table is negative. An old value that
// really is -1 could not be expressed.
constexpr int kSame = -1; // "no different value below version 11"

struct Row {
    int group; // 1..9
    int addr;
    unsigned nameId;
    ParamKind kind;
    // In register units, which are tenths for a OneDecimal row: 3, 6000 and 100 of register 168
    // stand for 0.3, 600.0 and 10.0.
    int min, max, factory;          // version 11 and above
    int oldMin, oldMax, oldFactory; // below version 11, kSame where equal
    bool editable;
    unsigned descId;
};

constexpr ParamKind W = ParamKind::Whole;
constexpr ParamKind D = ParamKind::OneDecimal;

// Listing order: ascending by register except CCi (203), which closes group 6. rEL (200) gets its
// range and factory value from the version being built; 239 is listed from version 14 on.
constexpr std::array<Row, 55> kRows{{
    {1, 150, 280, W, 0, 1, 0, kSame, kSame, kSame, true, 335},
    {1, 151, 281, W, 20, 800, 100, kSame, kSame, kSame, true, 336},
    {1, 152, 282, W, 5, 700, 10, kSame, kSame, kSame, true, 337},
    {2, 153, 283, W, 3, 450, 5, kSame, kSame, kSame, true, 338},
    {2, 154, 284, W, 0, 2, 0, kSame, kSame, kSame, true, 339},
    {2, 155, 285, W, 50, 150, 110, kSame, kSame, kSame, true, 340},
    {2, 156, 286, W, 30, 100, 90, kSame, kSame, kSame, true, 341},
    {2, 157, 287, W, 0, 300, 60, 0, 180, kSame, true, 342},
    {2, 158, 288, W, 1, 60, 5, 1, 30, kSame, true, 343},
    {2, 159, 289, W, 0, 300, 10, 0, 180, kSame, true, 344},
    {2, 160, 290, W, 1, 60, 5, 1, 30, kSame, true, 345},
    {2, 161, 291, W, 3, 100, 30, 3, 50, kSame, true, 346},
    {2, 162, 292, W, 0, 4, 0, 0, 3, kSame, true, 347},
    {2, 163, 293, W, 0, 2, 0, kSame, kSame, kSame, true, 348},
    {2, 164, 294, W, 0, 300, 5, kSame, kSame, kSame, true, 349},
    {2, 165, 295, W, 3, 450, 5, kSame, kSame, kSame, true, 350},
    {3, 166, 296, W, 0, 5, 0, kSame, kSame, kSame, true, 351},
    {3, 167, 297, D, 8, 90, 20, kSame, kSame, kSame, true, 352},
    {3, 168, 298, D, 3, 6000, 100, kSame, kSame, kSame, true, 353},
    {3, 169, 299, W, 0, 2, 0, kSame, kSame, 2, true, 354},
    {4, 170, 300, D, 3, 50, 5, kSame, kSame, kSame, true, 355},
    {4, 171, 301, D, 3, 20, 10, kSame, kSame, kSame, true, 356},
    {4, 172, 302, W, 0, 2, 0, kSame, kSame, 2, true, 357},
    {5, 173, 303, W, 270, 415, 320, kSame, kSame, kSame, true, 358},
    {5, 174, 304, W, 5, 30, 10, kSame, kSame, kSame, true, 359},
    {5, 175, 305, W, 0, 2, 0, kSame, kSame, 2, true, 360},
    {5, 176, 306, W, 330, 475, 415, kSame, kSame, kSame, true, 361},
    {5, 177, 307, W, 1, 10, 2, kSame, kSame, kSame, true, 362},
    {5, 178, 308, W, 0, 2, 0, kSame, kSame, 2, true, 363},
    {5, 179, 309, W, 15, 120, 35, kSame, kSame, kSame, true, 364},
    {5, 180, 310, W, 1, 30, 5, kSame, kSame, kSame, true, 365},
    {5, 181, 311, W, 0, 2, 0, kSame, kSame, 2, true, 366},
    {5, 182, 312, W, 0, 2, 0, kSame, kSame, 1, true, 367},
    {6, 183, 313, W, 0, 900, 5, kSame, kSame, kSame, true, 368},
    {6, 184, 314, W, 0, 1, 1, kSame, kSame, kSame, true, 369},
    {6, 185, 315, W, 0, 2, 1, kSame, kSame, kSame, true, 370},
    {6, 186, 316, W, 0, 3, 0, kSame, kSame, kSame, true, 371},
    {6, 203, 333, W, 0, 1, 0, kSame, kSame, kSame, true, 388},
    {7, 187, 317, W, 10, 600, 60, kSame, kSame, kSame, true, 372},
    {7, 188, 318, W, 0, 1, 1, kSame, kSame, kSame, true, 373},
    {7, 189, 319, W, 0, 2, 1, kSame, kSame, kSame, true, 374},
    {7, 190, 320, W, 0, 1, 1, kSame, kSame, kSame, true, 375},
    {7, 191, 321, W, 0, 999, 0, kSame, kSame, kSame, false, 376},
    {7, 192, 322, W, 0, 9, 0, kSame, kSame, kSame, true, 377},
    {7, 193, 323, W, 0, 999, 857, kSame, kSame, kSame, false, 378},
    {7, 194, 324, W, 0, 1, 0, kSame, kSame, kSame, false, 379},
    {8, 195, 325, W, 1, 247, 1, kSame, kSame, kSame, true, 380},
    {8, 196, 326, W, 0, 1, 0, kSame, kSame, kSame, true, 381},
    {8, 197, 327, W, 0, 3, 0, kSame, kSame, kSame, true, 382},
    {8, 198, 328, W, 0, 120, 0, kSame, kSame, kSame, true, 383},
    {8, 199, 329, W, 0, 2, 0, kSame, kSame, kSame, true, 384},
    {8, 200, 330, W, 0, 0, 0, kSame, kSame, kSame, false, 385},
    {8, 201, 331, W, 0, 2, 0, kSame, kSame, kSame, true, 386},
    {8, 202, 332, W, 0, 4, 0, kSame, kSame, kSame, true, 387},
    {9, 239, 334, W, 0, 1, 0, kSame, kSame, kSame, true, 389},
}};

// Group texts have consecutive ids, 271 to 279 for the nine groups, and end just before 280, the
// name of the first row.
constexpr unsigned kFirstGroupTextId = 271;
constexpr int kGroupCount = 9;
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
    // Each value falls back on its own. Register 157 at firmware 10 gets the old maximum 180
    // instead of 300, while its factory value stays 60 because oldFactory is kSame.
    if (firmware < kFirstVersionWithWideRanges) {
        if (row.oldMin != kSame)
            def.min = row.oldMin;
        if (row.oldMax != kSame)
            def.max = row.oldMax;
        if (row.oldFactory != kSame)
            def.factory = row.oldFactory;
    }
    // Comes after the row values are copied, as it replaces the zeros in the table. With firmware
    // 17 the range is 17 to 17, so the version itself is the only value within it.
    if (row.addr == kVersionAddr)
        def.min = def.max = def.factory = firmware;
    def.name = S(row.nameId);
    def.description = S(row.descId);
    return def;
}

} // namespace

// The number is not checked. Versions below 11 all give the same list, as do 11 to 13 and those
// from 14 up, apart from register 200, which carries the number itself.
std::vector<ParamGroupDef> buildCatalogue(int firmware) {
    // All groups exist from the start, so an index means the same group in every version. Below
    // version 14 the ninth group is there but empty.
    std::vector<ParamGroupDef> groups(kGroupCount);
    for (int g = 0; g < kGroupCount; ++g) {
        groups[g].textId = kFirstGroupTextId + unsigned(g);
        groups[g].text = S(groups[g].textId);
    }
    for (const Row& row : kRows) {
        if (row.addr == kEnergyResetAddr && firmware < kFirstVersionWithEnergyReset)
            continue;
        // Table groups count from 1, the vector from 0. The index is not checked, so a row must
        // keep to groups 1 to 9. Rows are appended in table order, which becomes the listing order
        // within the group.
        groups[row.group - 1].items.push_back(defFor(row, firmware));
    }
    return groups;
}
