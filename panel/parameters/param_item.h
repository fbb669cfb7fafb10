#pragma once
// One parameter as the editor, the device transfer and the parameter file see it: its catalogue entry,
// current value and changed mark. No widgets here; the grid row wraps one of these.
#include "param_catalogue.h"

#include <QString>
#include <vector>

// What a walk changes of an item: plain numbers, cheap to hand from a worker to the GUI thread.
struct ParamItemState {
    int intValue = 0;
    float floatValue = 0.0f;
    bool changed = false;
};

class ParamItem {
  public:
    explicit ParamItem(ParamDef def);

    const ParamDef& def() const { return m_def; }
    int addr() const { return m_def.addr; }
    ParamKind kind() const { return m_def.kind; }
    bool isEditable() const { return m_def.editable; }
    const QString& name() const { return m_def.name; }
    const QString& description() const { return m_def.description; }

    // Current value; a one-decimal item keeps it as a single-precision number of its own unit.
    int intValue() const { return m_int; }
    float floatValue() const { return m_float; }
    void setIntValue(int v) { m_int = v; }
    void setFloatValue(float v) { m_float = v; }

    // Register <-> value: whole items one to one, one-decimal items in tenths.
    int registerValue() const;
    void setFromRegister(int reg);
    bool registerInRange() const;

    bool isFactoryValue() const;
    void resetToFactory();

    QString formattedValue() const; // "%d", or the register value in tenths as "%.1f" shows it
    QString formattedFactoryValue() const;
    QString rangeLine() const;    // description pane: range and factory value
    QString rangeMessage() const; // "value must be between ..." for this item's bounds

    bool isChanged() const { return m_changed; }
    void setChanged(bool on) { m_changed = on; }

    ParamItemState state() const { return {m_int, m_float, m_changed}; }
    void setState(const ParamItemState& s) {
        m_int = s.intValue;
        m_float = s.floatValue;
        m_changed = s.changed;
    }

    enum class Commit {
        Unchanged,  // the text is the value already shown
        Accepted,   // value taken, changed mark set
        OutOfRange, // refused: show rangeMessage(); value and mark kept
    };
    // Text typed by the operator into the value cell: a number as parseTypedValue takes it, a one-decimal
    // value rounded half up to tenths; its register value is tested against the range. Text that is no
    // such number is refused like a value out of range.
    Commit commitText(const QString& text);

  private:
    ParamDef m_def;
    int m_int = 0;
    float m_float = 0.0f;
    bool m_changed = false;
};

struct ParamGroup {
    QString text;
    std::vector<ParamItem> items;
};

using ParamSet = std::vector<ParamGroup>;

// The catalogue of one firmware version as items holding their factory values, marks cleared.
ParamSet buildParamSet(int firmware);
ParamItem* findParam(ParamSet& set, int addr);
const ParamItem* findParam(const ParamSet& set, int addr);
int paramCount(const ParamSet& set);
bool anyChanged(const ParamSet& set);
