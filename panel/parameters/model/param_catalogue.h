#pragma once
// The relay's setting parameters: register, texts, range, factory value and which firmware lists them.
#include <QString>
#include <vector>

enum class ParamKind {
    Whole,      // the register value is the parameter value
    OneDecimal, // the register holds tenths
};

struct ParamDef {
    int addr = 0;
    unsigned nameId = 0;
    unsigned descId = 0;
    ParamKind kind = ParamKind::Whole;
    int min = 0;     // register units, inclusive
    int max = 0;     // register units, inclusive
    int factory = 0; // register units
    bool editable = true;
    QString name;        // resolved in the language current at build time
    QString description; // may be empty
};

struct ParamGroupDef {
    unsigned textId = 0;
    QString text;
    std::vector<ParamDef> items;
};

// The nine groups with their items for one firmware version, in listing order.
std::vector<ParamGroupDef> buildCatalogue(int firmware);
