// Feeds arbitrary bytes to the profile reader and writer as a K3.INI file: reads
// must never crash, and a value written must read back as written whatever the
// rest of the file holds.

#include "platform/profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratchFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr ? tmp : "/tmp") + "/sonavel-profile-fuzz-" +
               std::to_string(::getpid()) + ".ini";
    }();
    return path;
}

struct Cleanup {
    ~Cleanup() { std::remove(scratchFile().c_str()); }
} cleanup;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratchFile();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const char* file = path.c_str();
    char buffer[128];
    platform::GetPrivateProfileString("Sonavel", "MIDIDLL", "K3_MULTI.DLL", buffer, sizeof buffer,
                                      file);
    platform::GetPrivateProfileString("Sonavel", nullptr, "", buffer, sizeof buffer, file);
    platform::GetPrivateProfileString(nullptr, nullptr, "", buffer, 7, file);
    platform::GetPrivateProfileInt("sonavel", "mpuport", 330, file);

    if (platform::WritePrivateProfileString("Sonavel", "MPUIRQ", "7 ; irq", file) != 0) {
        const std::string back = platform::GetPrivateProfileString("Sonavel", "MPUIRQ", "", file);
        if (back != "7 ; irq") {
            std::abort();
        }
        if (platform::GetPrivateProfileInt("Sonavel", "MPUIRQ", 2, file) != 7) {
            std::abort();
        }
    }
    return 0;
}
