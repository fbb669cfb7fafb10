#pragma once
// The relay's setting parameters: register, texts, range, factory value and which firmware lists them.
#include "core/strings/string_id.h"

#include <QString>
#include <vector>

enum class ParamKind {
    Whole,      // the register value is the parameter value
    OneDecimal, // the register holds tenths
};

struct ParamDef {
    int addr = 0;
    Str::Id nameId = Str::Empty;
    Str::Id descId = Str::Empty;
    ParamKind kind = ParamKind::Whole;
    int min = 0;     // register units, inclusive
    int max = 0;     // register units, inclusive
    int factory = 0; // register units
    bool editable = true;
    QString name;        // resolved in the language current at build time
    QString description; // may be empty
};

struct ParamGroupDef {
    Str::Id textId = Str::Empty;
    QString text;
    std::vector<ParamDef> items;
};

// The nine groups with their items for one firmware version, in listing order.
std::vector<ParamGroupDef> buildCatalogue(int firmware);
