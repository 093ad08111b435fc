/*
 * Keeps an ordered list of bindings between control ids and a program's variables. Each binding is
 * a pair of closures, one writing the variable to its control and one reading it back and
 * returning a message when the text is refused. show() and read() run through the list in the
 * order the bindings were added, so that order also decides which bad field is reported first. The
 * variables are held by reference and must outlive the Exchange.
 */
#include "dialogkit/exchange.h"

#include <utility>

namespace dialogkit {
namespace {

// Binds a numeric member: reader parses the text, formatter shows the member,
// and the range, if any, is checked on the value as stored.
template <class T, class Reader, class Formatter, class Range, class... RangeArgs>
Exchange::Binding numeric(int id, FieldKind kind, T &member, Reader reader, Formatter formatter,
                          std::optional<Range> range, RangeArgs... rangeArgs) {
    return Exchange::Binding{
        id, kind, [id, &member, formatter](ControlAccess &controls) { controls.setText(id, formatter(member)); },
        [id, &member, reader, range, rangeArgs...](ControlAccess &controls) -> std::optional<std::string> {
            const auto parsed = reader(controls.text(id));
            if (!parsed) return parsed.message;
            // The member is stored before the range is checked, so a refused value stays in it.
            // The check also sees the value after narrowing: a scanned 70000 reaches a 16-bit
            // member as 4464, and it is 4464 that is compared with the range.
            member = *parsed.value;
            // The extra arguments are empty for integers; for reals they carry the precision with
            // which the message prints the bounds.
            if (range) return checkRange(member, *range, rangeArgs...);
            return std::nullopt;
        }};
}

}  // namespace

Exchange &Exchange::add(Binding binding) {
    bindings_.push_back(std::move(binding));
    // Returning the object lets the calls be chained.
    return *this;
}

Exchange &Exchange::smallInteger(int id, std::int16_t &member, std::optional<IntegerRange> range) {
    return add(numeric(id, FieldKind::SmallInteger, member, readSmallInteger, formatSmallInteger, range));
}

Exchange &Exchange::byte(int id, std::uint8_t &member, std::optional<IntegerRange> range) {
    return add(numeric(id, FieldKind::Byte, member, readByte, formatByte, range));
}

Exchange &Exchange::count(int id, std::uint32_t &member, std::optional<IntegerRange> range) {
    return add(numeric(id, FieldKind::Count, member, readCount, formatCount, range));
}

Exchange &Exchange::integer(int id, std::int32_t &member, std::optional<IntegerRange> range) {
    return add(numeric(id, FieldKind::Integer, member, readInteger, formatInteger, range));
}

Exchange &Exchange::real(int id, double &member, std::optional<RealRange> range) {
    return add(numeric(id, FieldKind::Real, member, readReal, formatReal, range, kRealPrecision));
}

Exchange &Exchange::shortReal(int id, float &member, std::optional<RealRange> range) {
    return add(numeric(id, FieldKind::ShortReal, member, readShortReal, formatShortReal, range, kShortRealPrecision));
}

Exchange &Exchange::text(int id, std::string &member) {
    // Any text is accepted, so reading this binding never fails.
    return add(Binding{id, FieldKind::Text, [id, &member](ControlAccess &controls) { controls.setText(id, member); },
                       [id, &member](ControlAccess &controls) -> std::optional<std::string> {
                           member = controls.text(id);
                           return std::nullopt;
                       }});
}

Exchange &Exchange::checkBox(int id, int &member) {
    return add(Binding{id, FieldKind::CheckBox,
                       [id, &member](ControlAccess &controls) { controls.setChecked(id, member != 0); },
                       [id, &member](ControlAccess &controls) -> std::optional<std::string> {
                           // Any value other than 0 shows as checked but comes back as 1, so a
                           // member holding 5 becomes 1 after a read.
                           member = controls.isChecked(id) ? 1 : 0;
                           return std::nullopt;
                       }});
}

Exchange &Exchange::list(int id, int &selectedIndex) {
    return add(Binding{id, FieldKind::List,
                       [id, &selectedIndex](ControlAccess &controls) { controls.setSelectedIndex(id, selectedIndex); },
                       [id, &selectedIndex](ControlAccess &controls) -> std::optional<std::string> {
                           selectedIndex = controls.selectedIndex(id);
                           return std::nullopt;
                       }});
}

Exchange &Exchange::list(int id) {
    // Holds a place in the list with its id and kind but moves no data either way; the caller
    // handles the choice itself.
    return add(Binding{id, FieldKind::List, [](ControlAccess &) {},
                       [](ControlAccess &) -> std::optional<std::string> { return std::nullopt; }});
}

void Exchange::show(ControlAccess &controls) const {
    for (const auto &binding : bindings_) binding.show(controls);
}

std::optional<ExchangeFailure> Exchange::read(ControlAccess &controls) const {
    for (const auto &binding : bindings_) {
        // The first failure ends the pass: if the second of three fields is refused, the first
        // member is already updated and the third is untouched.
        if (auto message = binding.read(controls)) return ExchangeFailure{binding.id, std::move(*message)};
    }
    return std::nullopt;
}

}  // namespace dialogkit
