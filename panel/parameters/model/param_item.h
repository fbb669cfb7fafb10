#pragma once
// One parameter as the editor, the device transfer and the parameter file see it: its catalogue entry,
// current value, changed mark and whether its value is unread. No widgets here; the grid row wraps one of
// these.
#include "parameters/model/param_catalogue.h"

#include <QString>
#include <vector>

// What a walk changes of an item: plain numbers, cheap to hand from a worker to the GUI thread.
struct ParamItemState {
    int intValue = 0;
    float floatValue = 0.0f;
    bool changed = false;
    bool unread = false;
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

    // The changed mark: a value the operator gave that has not yet gone to the relay or a file.
    bool isChanged() const { return m_changed; }
    void setChanged(bool on) { m_changed = on; }

    // Unread: the relay's value is not known (its read failed or was never reached) and the value held is
    // nobody's choice, so it is shown as unread and neither written nor saved. A value read, typed, loaded
    // or reset to the factory value ends it. An item carrying the changed mark never becomes unread: the
    // operator's value stays pending.
    bool isUnread() const { return m_unread; }
    void takeDeviceValue(int reg); // a successful read: the relay's value, no mark, not unread
    void deviceValueLost();        // a failed or unreached read

    // Text of the value cell: the formatted value, or the unread text.
    QString shownValue() const;
    // Text the in-place editor starts with: the formatted value, or nothing for an unread item.
    QString editText() const;
    // Short name for lists: the display code before " : ", or the whole name.
    QString shortName() const;

    ParamItemState state() const { return {m_int, m_float, m_changed, m_unread}; }
    void setState(const ParamItemState& s) {
        m_int = s.intValue;
        m_float = s.floatValue;
        m_changed = s.changed;
        m_unread = s.unread;
    }

    enum class Commit {
        Unchanged,  // the text is the one the editor started with
        Accepted,   // value taken, changed mark set, no longer unread
        OutOfRange, // refused: show rangeMessage(); value, mark and unread state kept
    };
    // Text typed by the operator into the value cell: a number as parseTypedNumber takes it, tested
    // against the range as typed, then a one-decimal value rounded half up to tenths. Text that is no such
    // number is refused like a value out of range.
    Commit commitText(const QString& text);

    // A value from a parameter file (register units, no range test): marked changed when it differs from
    // the current one, or when the current one is unread (nobody knows what the relay holds).
    void takeFileValue(int reg);

  private:
    ParamDef m_def;
    int m_int = 0;
    float m_float = 0.0f;
    bool m_changed = false;
    bool m_unread = false;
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
// Short names of the unread items in listing order, comma-separated; empty when there are none. The
// editable ones are those a write would have sent.
QString unreadItemList(const ParamSet& set);
QString unreadEditableItemList(const ParamSet& set);

// The completion text of a walk or a save, followed by the unread items as the text listTextId lists them
// ("%s"); the completion text alone when there are none.
QString withUnreadList(const QString& doneText, Str::Id listTextId, const QString& unreadList);
