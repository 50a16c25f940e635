// SPDX-License-Identifier: Apache-2.0
// The one way a library's entry points are bound: a table of names, each
// with the member of a struct of typed function pointers it fills, resolved
// in a loaded library all or none. Drivers, the card client builds and the
// libraries that stand on them are bound this way.
//
//   struct Table { decltype(&Open) open = nullptr; decltype(&Close) close = nullptr; };
//   Table table;
//   bool all = platform::BindEntryPoints(library, "", &table,
//                                        platform::EntryPoint{"Open", &Table::open},
//                                        platform::EntryPoint{"Close", &Table::close});
#pragma once

#include <string>

#include "platform/DynamicLibrary.h"

namespace platform {

// One exported name and the member of Table that takes its address.
template <typename Table, typename FunctionPointer>
struct EntryPoint {
    const char* name;
    FunctionPointer Table::*member;
};
template <typename Table, typename FunctionPointer>
EntryPoint(const char*, FunctionPointer Table::*) -> EntryPoint<Table, FunctionPointer>;

namespace detail {

template <typename Table, typename FunctionPointer>
bool ResolveEntryPoint(const DynamicLibrary& library, const std::string& suffix, Table* table,
                       const EntryPoint<Table, FunctionPointer>& entry) {
    const std::string symbol = std::string(entry.name) + suffix;
    table->*entry.member = library.Find<FunctionPointer>(symbol.c_str());
    return table->*entry.member != nullptr;
}

}  // namespace detail

// Looks every name (with the suffix appended, "" for none) up in the
// library. True and the table filled when all are there; otherwise false and
// the table as Table{} leaves it, so no part of a binding is ever used.
template <typename Table, typename... FunctionPointers>
bool BindEntryPoints(const DynamicLibrary& library, const std::string& suffix, Table* table,
                     const EntryPoint<Table, FunctionPointers>&... entries) {
    Table bound{};
    const bool all = (detail::ResolveEntryPoint(library, suffix, &bound, entries) && ...);
    *table = all ? bound : Table{};
    return all;
}

}  // namespace platform
