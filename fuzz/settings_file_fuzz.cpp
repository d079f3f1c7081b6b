// The settings file reader takes any bytes without crashing, and what it
// reads survives a write and a read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/common/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string contents(reinterpret_cast<const char*>(data), size);
    auto values = tavrel::RegistryStore::parse(contents);
    auto again = tavrel::RegistryStore::parse(tavrel::RegistryStore::serialise(values));
    if (again != values) std::abort();
    return 0;
}
