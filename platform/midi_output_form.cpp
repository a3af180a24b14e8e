/*
 * Decides which output form device 0 takes: an explicit selection wins, else the form parsed from
 * SONAVEL_MIDI_OUT, else the synth. Both cached values sit behind one mutex. The environment is
 * read lazily on the first CurrentOutputForm and read again only after ResetOutputForm clears the
 * cache. ParseOutputForm keeps no state and serves both the environment path and outside callers.
 */
#include "platform/midi_output_form.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

namespace platform::mm {
namespace {

bool HasPrefixNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only text is folded to lower case, so each prefix passed in must already be lower case.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::mutex gFormLock;                // program thread calls; held briefly
std::optional<OutputForm> gSelected; // guarded by gFormLock: the last selection
std::optional<OutputForm> gFromEnv;  // guarded by gFormLock: $SONAVEL_MIDI_OUT, read once

OutputForm FromEnvironmentLocked() {
    // Cached even when the variable is unset or cannot be parsed, since gFromEnv first becomes the
    // Synth default; getenv then runs again only after ResetOutputForm.
    if (!gFromEnv) {
        gFromEnv = OutputForm{};
        if (const char* env = std::getenv("SONAVEL_MIDI_OUT"); env != nullptr && *env != '\0') {
            // A function-local flag that ResetOutputForm does not clear, so the warning appears at
            // most once per process even when the variable is read again.
            static bool told = false; // guarded by gFormLock
            OutputForm parsed;
            if (ParseOutputForm(env, &parsed)) {
                *gFromEnv = parsed;
            } else if (!std::exchange(told, true)) {
                std::fprintf(stderr,
                             "sonavel: SONAVEL_MIDI_OUT=%s is not synth, wav:PATH, capture:PATH "
                             "or port:NAME; using the soft synth\n",
                             env);
            }
        }
    }
    return *gFromEnv;
}

} // namespace

bool ParseOutputForm(std::string_view text, OutputForm* out) {
    struct Prefix {
        std::string_view text;
        OutputForm::Kind kind;
    };
    static constexpr Prefix kPrefixes[] = {{"wav:", OutputForm::Kind::Wav},
                                           {"capture:", OutputForm::Kind::Capture},
                                           {"port:", OutputForm::Kind::Port}};
    // The exact length of 5 rejects "synthx"; case is ignored, so "SYNTH" is accepted.
    if (text.size() == 5 && HasPrefixNoCase(text, "synth")) {
        *out = OutputForm{};
        return true;
    }
    for (const Prefix& p : kPrefixes) {
        // The text must be longer than the prefix, so "wav:" alone is rejected; the argument keeps
        // its case.
        if (HasPrefixNoCase(text, p.text) && text.size() > p.text.size()) {
            *out = OutputForm{p.kind, std::string(text.substr(p.text.size()))};
            return true;
        }
    }
    return false;
}

OutputForm CurrentOutputForm() {
    std::lock_guard lock(gFormLock);
    return gSelected ? *gSelected : FromEnvironmentLocked();
}

void SetOutputForm(const OutputForm& form) {
    std::lock_guard lock(gFormLock);
    gSelected = form;
}

void ResetOutputForm() {
    std::lock_guard lock(gFormLock);
    gSelected.reset();
    gFromEnv.reset();
}

} // namespace platform::mm
