// SPDX-License-Identifier: Apache-2.0
#include "support/ElfSymbols.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

#include "support/FileBytes.h"

namespace test_support {
namespace {

// Walks an ELF image in memory from its header to the section table, on to the dynamic symbol
// table and, through that section's link, to the strings holding the names. Each structure is
// copied out by a bounds-checked read, so a truncated file ends the walk with false. Symbols that
// pass the export test are collected and sorted at the end.
template <typename T>
bool ReadAt(const Bytes& file, size_t offset, T* out) {
    // The offset is compared first because the unsigned subtraction would wrap for an offset
    // beyond the end.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

bool IsExport(const Elf64_Sym& symbol) {
    const unsigned binding = ELF64_ST_BIND(symbol.st_info);
    const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
    return symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK) &&
           (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

}  // namespace

bool ReadExportedSymbols(const std::string& path, std::vector<std::string>* names) {
    const Bytes file = ReadFileBytes(path);
    Elf64_Ehdr header;
    if (!ReadAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return false;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!ReadAt(file, header.e_shoff + i * header.e_shentsize, &sections[i])) return false;
    }
    const auto dynsym = std::find_if(sections.begin(), sections.end(),
                                     [](const Elf64_Shdr& s) { return s.sh_type == SHT_DYNSYM; });
    if (dynsym == sections.end() || dynsym->sh_link >= sections.size()) return false;
    const Elf64_Shdr& strings = sections[dynsym->sh_link];
    names->clear();
    // A partial entry at the end is ignored: with 24-byte entries, a size of 50 gives two symbols.
    for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= dynsym->sh_size;
         offset += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        if (!ReadAt(file, dynsym->sh_offset + offset, &symbol)) return false;
        if (!IsExport(symbol) || symbol.st_name >= strings.sh_size) continue;
        const size_t start = strings.sh_offset + symbol.st_name;
        if (start >= file.size()) return false;
        const char* name = reinterpret_cast<const char*>(file.data()) + start;
        // strnlen ends the name at the file's last byte when no terminator comes earlier.
        names->emplace_back(name, strnlen(name, file.size() - start));
    }
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace test_support
