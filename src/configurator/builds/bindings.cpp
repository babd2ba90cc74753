/*
 * Pairs a build's bindings with their parameter codes and indexes them by code. Names are looked
 * up in the build's catalogue, while build C's codes are checked against its position table. A
 * binding without a code stays in the list but not in the index, and complete() then returns
 * false. The tables are built once, at the first call of binding_table().
 */
#include "builds/bindings.h"

#include "builds/catalogue.h"

#include <algorithm>

namespace qv::bind {

std::span<const Binding> bindings_a();
std::span<const Binding> bindings_b();
std::span<const Binding> bindings_c();

std::span<const Binding> bindings(Build build)
{
    switch (build) {
    case Build::A: return bindings_a();
    case Build::B: return bindings_b();
    case Build::C: return bindings_c();
    }
    return {};
}

int parameter_code(Build build, const Param& p)
{
    if (p.name)
        return codice_in(nomi_parametri(build), p.name);
    // Build C: a code is real when the position table binds it.
    const auto row = tabella_codici_C(1);
    const bool bound = p.code >= 0 && p.code != NESSUN_CODICE &&
                       std::find(row.begin(), row.end(), Codice(p.code)) != row.end();
    return bound ? p.code : -1;
}

std::string parameter_label(const Param& p)
{
    return p.name ? std::string(p.name) : "code " + std::to_string(p.code);
}

BindingTable::BindingTable(Build build)
{
    for (const Binding& b : bindings(build))
        bound_.push_back({&b, parameter_code(build, b.parameter)});
    // This needs its own loop: the index stores addresses into bound_, and a later push_back could
    // move the elements and leave those pointers dangling.
    for (const Bound& b : bound_) {
        if (b.code < 0 || b.binding->way == Way::Write)
            continue;
        if (std::size_t(b.code) >= by_code_.size())
            by_code_.resize(std::size_t(b.code) + 1);
        by_code_[std::size_t(b.code)].push_back(&b);
    }
}

std::span<const Bound* const> BindingTable::showing(int code) const
{
    if (code < 0 || std::size_t(code) >= by_code_.size())
        return {};
    return by_code_[std::size_t(code)];
}

const Bound* BindingTable::find(Kind kind, Ch channel, int part) const
{
    for (const Bound& b : bound_)
        if (b.binding->kind == kind && b.binding->channel == channel && b.binding->part == part)
            return &b;
    return nullptr;
}

bool BindingTable::complete() const
{
    return std::all_of(bound_.begin(), bound_.end(), [](const Bound& b) { return b.code >= 0; });
}

const BindingTable& binding_table(Build build)
{
    // The order must match Build's numeric values, which index this array.
    static const BindingTable tables[] = {BindingTable(Build::A), BindingTable(Build::B), BindingTable(Build::C)};
    return tables[static_cast<int>(build)];
}

} // namespace qv::bind
