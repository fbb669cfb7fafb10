/*
 * Keeps one parameter's value together with two flags, changed and unread, and moves it between
 * register units, display text and typed input. Whole items live in m_int and one-decimal items in
 * m_float; setFromRegister is the common way in for factory, device, file and typed values, and
 * registerValue the way out. Each source of a value sets the flags in its own way, so the choice
 * of entry point matters as much as the number. The free functions build a set from the catalogue
 * and search or summarise it.
 */
#include "parameters/model/param_item.h"

#include "core/language.h"
#include "parameters/model/param_numbers.h"

#include <QStringList>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

float tenthsToValue(int reg) {
    return float(reg) / 10.0f;
}

QString unreadNames(const ParamSet& set, bool editableOnly) {
    QStringList names;
    for (const ParamGroup& g : set)
        for (const ParamItem& item : g.items)
            if (item.isUnread() && (item.isEditable() || !editableOnly))
                names << item.shortName();
    return names.join(QStringLiteral(", "));
}
} // namespace

ParamItem::ParamItem(ParamDef def) : m_def(std::move(def)) {
    resetToFactory();
}

int ParamItem::registerValue() const {
    return kind() == ParamKind::Whole ? m_int : tenthsFromValue(m_float);
}

void ParamItem::setFromRegister(int reg) {
    if (kind() == ParamKind::Whole)
        m_int = reg;
    else
        m_float = tenthsToValue(reg);
}

bool ParamItem::registerInRange() const {
    // Must come before the conversion: NaN would become register 0, which a range starting at 0
    // accepts.
    if (kind() == ParamKind::OneDecimal && !std::isfinite(m_float))
        return false;
    const int reg = registerValue();
    return reg >= m_def.min && reg <= m_def.max;
}

// The exact float comparison holds because register values and the factory value pass through the
// same tenthsToValue. A 2.04 given to setFloatValue does not equal a factory value of 20, though
// registerValue returns 20 for it.
bool ParamItem::isFactoryValue() const {
    return kind() == ParamKind::Whole ? m_int == m_def.factory : m_float == tenthsToValue(m_def.factory);
}

void ParamItem::resetToFactory() {
    setFromRegister(m_def.factory);
    m_unread = false; // the operator chose the factory value
}

void ParamItem::takeDeviceValue(int reg) {
    setFromRegister(reg);
    m_changed = false;
    m_unread = false;
}

void ParamItem::deviceValueLost() {
    if (!m_changed)
        m_unread = true;
}

void ParamItem::takeFileValue(int reg) {
    // Compared before setFromRegister overwrites the current value. An unread item holding 5 that
    // loads 5 is still marked.
    const bool differs = m_unread || reg != registerValue();
    setFromRegister(reg);
    m_changed = differs;
    m_unread = false;
}

QString ParamItem::shownValue() const {
    return m_unread ? S(Str::ParamValueUnread) : formattedValue();
}

QString ParamItem::editText() const {
    return m_unread ? QString() : formattedValue();
}

QString ParamItem::shortName() const {
    const qsizetype colon = name().indexOf(QLatin1String(" : "));
    return colon > 0 ? name().left(colon) : name();
}

QString ParamItem::formattedValue() const {
    if (kind() == ParamKind::Whole)
        return QString::asprintf("%d", m_int);
    // Shown from the register value a write would send, so that the two can never differ.
    const int reg = registerValue();
    // The sign is printed apart because -5 / 10 is 0 and would lose it: register -5 gives -0.5,
    // and 23 gives 2.3.
    return QString::asprintf("%s%d.%d", reg < 0 ? "-" : "", std::abs(reg / 10), std::abs(reg % 10));
}

QString ParamItem::formattedFactoryValue() const {
    return kind() == ParamKind::Whole ? QString::asprintf("%d", m_def.factory)
                                      : QString::asprintf("%.1f", double(tenthsToValue(m_def.factory)));
}

QString ParamItem::rangeLine() const {
    if (kind() == ParamKind::Whole)
        return formatS(Str::RangeLineWhole, m_def.min, m_def.max, m_def.factory);
    return formatS(Str::RangeLineDecimal, double(tenthsToValue(m_def.min)), double(tenthsToValue(m_def.max)),
                   double(tenthsToValue(m_def.factory)));
}

QString ParamItem::rangeMessage() const {
    if (kind() == ParamKind::Whole)
        return formatS(Str::RangeMessageWhole, m_def.min, m_def.max);
    return formatS(Str::RangeMessageDecimal, double(tenthsToValue(m_def.min)),
                   double(tenthsToValue(m_def.max)));
}

ParamItem::Commit ParamItem::commitText(const QString& text) {
    // Tested first, so leaving the editor untouched keeps value and flags, even for a device value
    // outside the range or an unread item with its empty text.
    if (text == editText())
        return Commit::Unchanged;
    // The range test takes the number as typed, so that rounding never carries a value into the range.
    const std::optional<TypedNumber> typed = parseTypedNumber(text, kind() == ParamKind::Whole ? 0 : 1);
    // For limits 8 to 90, 0.79 is refused although it would round to 8, and 9.04 although it would
    // round to 90; 2.35 passes and becomes 24.
    if (!typed || !typed->within(m_def.min, m_def.max))
        return Commit::OutOfRange;
    // Rounded once, here: the register value taken is the one shown and the one a write sends.
    setFromRegister(typed->rounded());
    m_changed = true;
    m_unread = false;
    return Commit::Accepted;
}

ParamSet buildParamSet(int firmware) {
    ParamSet set;
    for (ParamGroupDef& group : buildCatalogue(firmware)) {
        ParamGroup g;
        g.text = group.text;
        g.items.reserve(group.items.size());
        for (ParamDef& def : group.items)
            g.items.emplace_back(std::move(def));
        set.push_back(std::move(g));
    }
    return set;
}

// The pointer refers into the set's own vectors and dangles once they are destroyed or
// reallocated.
ParamItem* findParam(ParamSet& set, int addr) {
    for (ParamGroup& g : set)
        for (ParamItem& item : g.items)
            if (item.addr() == addr)
                return &item;
    return nullptr;
}

const ParamItem* findParam(const ParamSet& set, int addr) {
    return findParam(const_cast<ParamSet&>(set), addr);
}

int paramCount(const ParamSet& set) {
    int n = 0;
    for (const ParamGroup& g : set)
        n += int(g.items.size());
    return n;
}

QString unreadItemList(const ParamSet& set) {
    return unreadNames(set, false);
}

QString unreadEditableItemList(const ParamSet& set) {
    return unreadNames(set, true);
}

QString withUnreadList(const QString& doneText, Str::Id listTextId, const QString& unreadList) {
    if (unreadList.isEmpty())
        return doneText;
    // The UTF-8 temporary lives until the end of this full expression, long enough for formatS to
    // read through its pointer.
    return doneText + QStringLiteral("\r\n\r\n") + formatS(listTextId, unreadList.toUtf8().constData());
}

bool anyChanged(const ParamSet& set) {
    for (const ParamGroup& g : set)
        for (const ParamItem& item : g.items)
            if (item.isChanged())
                return true;
    return false;
}
