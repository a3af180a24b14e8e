// The key velocities the eight dynamic marks stand for, read from K3.INI.
#include "notation/score/placement/score_marks.h"
#include "platform/profile.h"

namespace notation {
namespace {

constexpr const char* kSection = "Sonavel";
// Settings in velocity order, PPP first.
constexpr std::array<const char*, 8> kKeys{"PPP", "PP", "P", "MP", "MF", "F", "FF", "FFF"};
// Setting index of kinds 37-44: p, pp, ppp, mp, mf, f, ff, fff.
constexpr std::array<std::size_t, 8> kKindSetting{2, 1, 0, 3, 4, 5, 6, 7};
constexpr int kFirstDynamicKind = 37;
constexpr std::size_t kMezzoForte = 4;

DynamicsVelocities gVelocities;

} // namespace

DynamicsVelocities DynamicsVelocities::FromProfile() {
    DynamicsVelocities out;
    const std::string file(platform::kProfileName);
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // Each setting is one byte.
        out.value[i] = static_cast<std::uint8_t>(
            platform::GetPrivateProfileInt(kSection, kKeys[i], out.value[i], file.c_str()));
    }
    return out;
}

void SetDynamicsVelocities(const DynamicsVelocities& velocities) {
    gVelocities = velocities;
}

const DynamicsVelocities& CurrentDynamicsVelocities() {
    return gVelocities;
}

std::uint8_t DynamicVelocity(int kind) {
    const int i = kind - kFirstDynamicKind;
    if (i < 0 || i >= static_cast<int>(kKindSetting.size())) {
        return gVelocities.value[kMezzoForte];
    }
    return gVelocities.value[kKindSetting[static_cast<std::size_t>(i)]];
}

} // namespace notation
