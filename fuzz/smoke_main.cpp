// Runs a fuzz target without libFuzzer, so every build can smoke-test it: first
// each file named on the command line (a seed corpus or saved crash inputs), then
// a fixed number of inputs made by flipping, cutting and splicing those seeds with
// a fixed random seed. A crash, a sanitizer report or a leak fails the run.
//
//   name_smoke [--runs N] [--seed S] FILE_OR_DIR...

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

void addFile(const std::filesystem::path& p, std::vector<Bytes>& seeds) {
    std::ifstream in(p, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes mutate(const std::vector<Bytes>& seeds, std::mt19937& rng) {
    Bytes b = seeds.empty() ? Bytes{} : seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < edits; ++i) {
        switch (rng() % 5) {
        case 0: // flip a byte
            if (!b.empty()) {
                b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            }
            break;
        case 1: // set a byte to an interesting value
            if (!b.empty()) {
                static const std::uint8_t kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xF0, 0xF7};
                b[rng() % b.size()] = kValues[rng() % std::size(kValues)];
            }
            break;
        case 2: // cut the tail
            if (!b.empty()) {
                b.resize(rng() % b.size());
            }
            break;
        case 3: // insert random bytes
        {
            const std::size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
            const std::size_t n = 1 + rng() % 16;
            Bytes extra(n);
            for (auto& x : extra) {
                x = static_cast<std::uint8_t>(rng());
            }
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
            break;
        }
        default: // splice with another seed
            if (!seeds.empty()) {
                const Bytes& other = seeds[rng() % seeds.size()];
                if (!other.empty() && !b.empty()) {
                    const std::size_t cut = rng() % b.size();
                    const std::size_t from = rng() % other.size();
                    b.resize(cut);
                    b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from),
                             other.end());
                }
            }
            break;
        }
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    long runs = 2000;
    unsigned seed = 1;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::filesystem::is_directory(argv[i])) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i])) {
                if (e.is_regular_file()) {
                    addFile(e.path(), seeds);
                }
            }
        } else {
            addFile(argv[i], seeds);
        }
    }
    for (const Bytes& s : seeds) {
        LLVMFuzzerTestOneInput(s.data(), s.size());
    }
    std::mt19937 rng(seed);
    for (long r = 0; r < runs; ++r) {
        const Bytes b = mutate(seeds, rng);
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    std::printf("%zu seeds, %ld mutated inputs: no crash\n", seeds.size(), runs);
    return 0;
}
