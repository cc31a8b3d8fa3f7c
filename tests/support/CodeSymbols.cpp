/*
 * Names a code address by finding the file that holds it with dladdr, then reading that file's
 * function symbols straight from its ELF section headers. Each file's symbols are parsed once,
 * sorted by start address, and kept in a cache keyed by path and guarded by a mutex. A binary
 * search then picks the symbol whose range covers the address.
 */
#include "tests/support/CodeSymbols.h"

#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace codesymbols
{
namespace
{
struct Symbol
{
    uintptr_t start;
    uintptr_t size;
    std::string name;
};

struct ObjectSymbols
{
    // True only for ET_EXEC files, whose symbol values are run-time addresses; otherwise values
    // are offsets from the load base dli_fbase.
    bool addressesAreAbsolute = false;
    std::vector<Symbol> functions; // sorted by start
};

std::string demangle (const char* name)
{
    int status = 0;
    // The demangled text is malloc'd and freed through std::free; on any failure (a C name, say)
    // the raw name is returned.
    std::unique_ptr<char, void (*) (void*)> readable (abi::__cxa_demangle (name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable != nullptr ? std::string (readable.get()) : std::string (name);
}

// The function symbols of an ELF file: its full symbol table when it has
// one, else the dynamic one.
ObjectSymbols readSymbols (const std::string& path)
{
    ObjectSymbols result;
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0)
        return result;

    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes.data());
    result.addressesAreAbsolute = header->e_type == ET_EXEC;
    // Every section header must lie inside the file bytes before any of them is read.
    if (header->e_shoff == 0 || header->e_shoff + (size_t) header->e_shnum * sizeof (Elf64_Shdr) > bytes.size())
        return result;

    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes.data() + header->e_shoff);
    const Elf64_Shdr* table = nullptr;
    // The full table wins; the dynamic table is used only when no SHT_SYMTAB exists.
    for (auto wanted : { SHT_SYMTAB, SHT_DYNSYM })
    {
        for (int i = 0; i < header->e_shnum && table == nullptr; ++i)
            if (sections[i].sh_type == (Elf64_Word) wanted)
                table = &sections[i];
        if (table != nullptr)
            break;
    }

    if (table == nullptr || table->sh_link >= header->e_shnum)
        return result;

    const auto& strings = sections[table->sh_link];
    if (table->sh_offset + table->sh_size > bytes.size() || strings.sh_offset + strings.sh_size > bytes.size())
        return result;

    const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes.data() + table->sh_offset);
    const auto count = table->sh_size / sizeof (Elf64_Sym);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& s = symbols[i];
        if (ELF64_ST_TYPE (s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF || s.st_name >= strings.sh_size)
            continue;
        // A zero size becomes 1, so a symbol can still match an address equal to its start.
        result.functions.push_back ({ (uintptr_t) s.st_value, (uintptr_t) std::max<Elf64_Xword> (s.st_size, 1),
                                      demangle (bytes.data() + strings.sh_offset + s.st_name) });
    }

    std::sort (result.functions.begin(), result.functions.end(), [] (const Symbol& a, const Symbol& b) { return a.start < b.start; });
    return result;
}
} // namespace

Location locate (const void* address)
{
    static std::mutex mutex;
    static std::map<std::string, ObjectSymbols> cache;

    Dl_info info {};
    if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return {};

    Location location { info.dli_fname, {} };
    const std::lock_guard<std::mutex> lock (mutex);
    auto found = cache.find (location.object);
    if (found == cache.end())
        found = cache.emplace (location.object, readSymbols (location.object)).first;

    const auto& symbols = found->second;
    // A return address points just past its call.
    const auto at = reinterpret_cast<uintptr_t> (address) - 1
                    - (symbols.addressesAreAbsolute ? 0 : reinterpret_cast<uintptr_t> (info.dli_fbase));
    // Example: at is 0x1005 and symbols start at 0x1000 (size 0x20) and 0x1040. upper_bound
    // returns the 0x1040 entry, so the candidate is 0x1000, and 0x1005 < 0x1020 names it.
    auto next = std::upper_bound (symbols.functions.begin(), symbols.functions.end(), at,
                                  [] (uintptr_t a, const Symbol& s) { return a < s.start; });
    if (next != symbols.functions.begin())
    {
        const auto& candidate = *std::prev (next);
        // An address in a gap between symbols leaves function empty.
        if (at < candidate.start + candidate.size)
            location.function = candidate.name;
    }
    return location;
}
} // namespace codesymbols
