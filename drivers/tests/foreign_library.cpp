// A shared library that exports a few of the driver entry points and not the rest:
// what the binder must refuse as a foreign library.

#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) std::uint32_t MPU_RELEASE_RIGHTS(std::uint16_t) {
    return 1;
}
__attribute__((visibility("default"))) std::uint32_t MPU_GET_RIGHTS(std::uint16_t) {
    return 0x10000;
}
}
