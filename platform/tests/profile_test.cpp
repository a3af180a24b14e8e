/*
 * Tests the INI profile calls (string and integer reads, and writes) and the search that finds
 * K3.INI, all against files the tests write themselves. Each test runs in the Profile fixture,
 * which builds a temporary folder tree, points HOME, XDG_CONFIG_HOME, SONAVEL_DATA_DIR and PATH
 * into it, unsets SONAVEL_INI, makes its work folder current, and clears the profile cache on
 * entry and exit. The reading tests pin the parsing rules and buffer cutting. The writing tests
 * pin byte-for-byte edits and refusals. The search and first-start tests pin the order of places,
 * the remembered path and when the default file is copied. Found paths are cached, so tests call
 * ResetProfileCache whenever the right answer changes.
 */
#include "platform/profile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::DWORD;
using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;
using platform::UINT;
using platform::WritePrivateProfileString;

namespace {

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    // Captures the previous value before applying the new one, so the destructor can restore it. A
    // variable that was absent is remembered as nullopt and is unset again on exit.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Apply(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // Scopes nest: a ScopedEnv made inside a test is destroyed before the fixture's own, so the
    // fixture's sandbox value is what comes back.
    ~ScopedEnv() { Apply(old_); }

    // Changes the value without touching old_; the destructor still restores what was there at
    // construction.
    void Set(std::optional<std::string> value) { Apply(value); }

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

class ScopedCwd {
public:
    // The destructor uses the error_code overload, so a failed return to old_ never throws out of
    // a destructor.
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;
    ~ScopedCwd() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }

private:
    fs::path old_;
};

std::string ReadText(const fs::path& p) {
    // Binary mode keeps CR, LF and byte-order-mark bytes exactly, so whole-file comparisons are
    // byte-for-byte.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, std::string_view text) {
    // Creates missing parent folders first, then truncates, so any earlier content is fully
    // replaced.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
}

// Every test runs in its own sandbox: a fresh folder that is also the current
// directory, HOME, the configuration folder, the data folder and PATH, so nothing
// from the machine running the tests is ever found.
class Profile : public ::testing::Test {
protected:
    // Members initialise in declaration order: root_, then the paths built from it, then the
    // ScopedEnv members that use those paths. The environment is therefore already redirected when
    // the body clears the profile cache.
    Profile()
        : root_(MakeRoot()), cwd_(root_ / "work"), xdg_(root_ / "xdg"), data_(root_ / "data"),
          bin1_(root_ / "bin1"), bin2_(root_ / "bin2") {
        for (const auto& d : {cwd_, xdg_, data_, bin1_, bin2_, root_ / "home"}) {
            fs::create_directories(d);
        }
        in_cwd_.emplace(cwd_);
        platform::ResetProfileCache();
    }
    ~Profile() override {
        // Leaves root_ as the current directory before root_ is deleted. The ScopedEnv members
        // restore the environment only after this body, during member destruction.
        in_cwd_.reset();
        platform::ResetProfileCache();
        // Give folders a test locked back their write bit so they can be removed.
        std::error_code ec;
        // perm_options::add only adds owner bits. The loop stops at the first error, and the final
        // remove_all reports through ec instead of throwing.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(root_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(root_, ec);
    }

    // mkdtemp replaces the XXXXXX in place within tmpl. EXPECT is used because GoogleTest's ASSERT
    // macros only work in functions returning void.
    static fs::path MakeRoot() {
        std::string tmpl = (fs::temp_directory_path() / "sonavel-profile-XXXXXX").string();
        const char* made = ::mkdtemp(tmpl.data());
        EXPECT_NE(made, nullptr);
        return fs::path(tmpl);
    }

    // A path with a '/', so the calls use it as given and skip the search.
    std::string Ini() const { return (cwd_ / "K3.INI").string(); }

    // Uses "dflt" as the default, so a missing key can be told apart from a present but empty
    // value.
    std::string Read(const char* section, const char* key, const char* def = "dflt") const {
        return GetPrivateProfileString(section, key, def, Ini());
    }

    const fs::path root_;
    const fs::path cwd_, xdg_, data_, bin1_, bin2_;
    // These default member initialisers run after root_ and the paths, since they are declared
    // later, so the values they read are already set.
    ScopedEnv home_{"HOME", (root_ / "home").string()};
    ScopedEnv xdg_env_{"XDG_CONFIG_HOME", xdg_.string()};
    ScopedEnv ini_env_{"SONAVEL_INI", std::nullopt};
    ScopedEnv data_env_{"SONAVEL_DATA_DIR", data_.string()};
    ScopedEnv path_env_{"PATH", bin1_.string() + ":" + bin2_.string()};
    std::optional<ScopedCwd> in_cwd_;
};

// ---------------------------------------------------------------------------
// Reading

using ProfileRead = Profile;

TEST_F(ProfileRead, ValuesFollowTheFileRules) {
    WriteText(Ini(), "; Sonavel configuration\n"
                     "Orphan=before any section\n"
                     "[sonavel]\n"
                     "  MpuPort = 330 ; base port\n"
                     "mpuirq=5\n"
                     "Title=\"a ; b\"\n"
                     "Quoted='  padded  '\n"
                     "Pair=\"x\" ; \"y\"\n"
                     "Glued=a;b\n"
                     "Empty=\n"
                     "Hushed= ; nothing here\n"
                     "NoEquals line\n"
                     ";Commented=1\n"
                     "[ Sonavel ]\n"
                     "MpuPort=999\n"
                     "Late=in the duplicate\n"
                     "[Other]\n"
                     "mpuport=111\n"
                     "MpuPort=222\n");
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    };
    const Case cases[] = {
        {"Sonavel", "MPUPORT", "330"}, // comment cut, blanks trimmed, case ignored
        {"SONAVEL", "MpuIrq", "5"},    //
        {"sonavel", "Title", "a ; b"}, // wholly quoted: the ';' is text
        {"Sonavel", "Quoted", "  padded  "},
        {"Sonavel", "Pair", "x"},    // comment after a quoted value
        {"Sonavel", "Glued", "a;b"}, // ';' without a blank before it is text
        {"Sonavel", "Empty", ""},    // present but empty: not the default
        {"Sonavel", "Hushed", ""},   //
        {"Sonavel", "NoEquals line", "dflt"},
        {"Sonavel", "Commented", "dflt"},
        {"Sonavel", "Late", "dflt"},    // the duplicate section does not count
        {"Sonavel", "Orphan", "dflt"},  // lines before any section belong to none
        {"", "Orphan", "dflt"},         //
        {"Other", "MpuPort", "111"},    // duplicate key: the first counts
        {"Sonavel", "Missing", "dflt"}, //
        {"Missing", "MpuPort", "dflt"}, //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(Read(c.section, c.key), c.want);
        char buf[64];
        // The buffer form returns the copied length n and must place the terminating zero at
        // buf[n]; the check covers both overloads.
        const DWORD n =
            GetPrivateProfileString(c.section, c.key, "dflt", buf, sizeof buf, Ini().c_str());
        EXPECT_EQ(std::string(buf, n), c.want);
        EXPECT_EQ(buf[n], '\0');
    }
}

TEST_F(ProfileRead, MissingFileOrSectionGivesDefaults) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"empty file", ""},
        {"no [Sonavel] section", "[Other]\nMpuPort=1\n"},
        {"key only before any section", "MpuPort=1\n"},
        {"unterminated header", "[Sonavel\nMpuPort=1\n"},
        {"over 1 MiB", "[Sonavel]\nMpuPort=1\n" + std::string(1 << 20, ';')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Ini());
        if (c.file) {
            WriteText(Ini(), *c.file);
        }
        EXPECT_EQ(Read("Sonavel", "MpuPort"), "dflt");
        EXPECT_EQ(GetPrivateProfileInt("Sonavel", "MpuPort", 77, Ini().c_str()), 77u);
        char buf[16] = "garbage";
        // With a nullptr default, a missing key copies an empty string and returns 0, overwriting
        // "garbage".
        EXPECT_EQ(
            GetPrivateProfileString("Sonavel", "MpuPort", nullptr, buf, sizeof buf, Ini().c_str()),
            0u);
        EXPECT_STREQ(buf, "");
    }
}

TEST_F(ProfileRead, IntReadsALeadingDecimalNumber) {
    struct Case {
        const char* value;
        UINT want;
    };
    // Numbers beyond the int range saturate (they never wrap into a small value).
    const Case cases[] = {
        {"330abc", 330},
        {"'  42'", 42},
        {"abc", 7},
        {"", 7},
        {"-5", static_cast<UINT>(-5)},
        {"+8", 8},
        {"-", 7},
        {"- 3", 7},
        {"0x10", 0},
        {"\"12\"", 12},
        {"2147483647", static_cast<UINT>(INT_MAX)},
        {"99999999999999999999999999999999", static_cast<UINT>(INT_MAX)},
        {"-2147483648", static_cast<UINT>(INT_MIN)},
        {"-99999999999999999999999999999999", static_cast<UINT>(INT_MIN)},
    };
    std::string file = "[Sonavel]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Keys are written as K0, K1, … and read back as k0, k1, … under "SONAVEL", which also
        // exercises case-insensitive key and section matching.
        file += "K" + std::to_string(i) + "=" + cases[i].value + "\n";
    }
    WriteText(Ini(), file);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(GetPrivateProfileInt("SONAVEL", key.c_str(), 7, Ini().c_str()), cases[i].want);
    }
    // The int default -1 comes back as UINT 0xFFFFFFFF.
    EXPECT_EQ(GetPrivateProfileInt("Sonavel", "Missing", -1, Ini().c_str()), 0xFFFFFFFFu);
}

TEST_F(ProfileRead, CopiesAreCutToTheBufferLikeTheOldCall) {
    WriteText(Ini(), "[Sonavel]\nOne=abcdef\nTwo=2\none=dup\nthree=3\n[Other]\n[SONAVEL]\nX=1\n");
    const std::string ini = Ini();
    char buf[40];

    // With size 4, three characters fit before the zero.
    EXPECT_EQ(GetPrivateProfileString("Sonavel", "One", "", buf, 4, ini.c_str()), 3u);
    EXPECT_STREQ(buf, "abc");
    // With size 1, only the zero fits and the count is 0. Size 0 writes nothing at all, and a null
    // buffer returns 0.
    EXPECT_EQ(GetPrivateProfileString("Sonavel", "One", "", buf, 1, ini.c_str()), 0u);
    EXPECT_EQ(buf[0], '\0');
    buf[0] = 'z';
    EXPECT_EQ(GetPrivateProfileString("Sonavel", "One", "", buf, 0, ini.c_str()), 0u);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_EQ(GetPrivateProfileString("Sonavel", "One", "", nullptr, 8, ini.c_str()), 0u);

    // Key and section lists: each name once, zero-separated, an extra zero at the
    // end; a short buffer ends with two zeros and returns size-2.
    struct Case {
        const char* section;
        DWORD size;
        DWORD want_n;
        std::string want; // the first want.size() bytes of the buffer
    };
    using namespace std::string_literals;
    // "one=dup" and the second "[SONAVEL]" are each listed only once. For size 14: "One\0Two\0" is
    // 8 bytes, "thre" 4 more makes 12, then two zeros make 14, and the return is 14 - 2 = 12. For
    // size 15, "One\0Two\0three\0" takes 14 bytes and the extra zero fills the 15th.
    const Case cases[] = {
        {"Sonavel", 32, 14, "One\0Two\0three\0\0"s},
        {"Sonavel", 15, 14, "One\0Two\0three\0\0"s}, // exact fit
        {"Sonavel", 14, 12, "One\0Two\0thre\0\0"s},
        {"Sonavel", 9, 7, "One\0Two\0\0"s},
        {"Sonavel", 7, 5, "One\0T\0\0"s},
        {"Sonavel", 2, 0, "\0\0"s},
        {"Missing", 32, 4, "dflt\0\0"s}, // nothing to list: the default
        {nullptr, 32, 14, "Sonavel\0Other\0\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(sections)") + " size " +
                     std::to_string(c.size));
        std::fill(std::begin(buf), std::end(buf), 'x');
        EXPECT_EQ(GetPrivateProfileString(c.section, nullptr, "dflt", buf, c.size, ini.c_str()),
                  c.want_n);
        EXPECT_EQ(std::string(buf, c.want.size()), c.want);
        // buf has 40 bytes and no case asks for more than 32, so buf[c.size] lies inside buf and
        // must still hold the 'x' fill.
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
    }
}

// Random bytes, heavy in the characters the parser cares about, must neither
// crash nor break the promise that a written value reads back.
TEST_F(ProfileRead, JunkNeverCrashesAndWritesStillReadBack) {
    // The zero byte is appended separately because a string literal would end at it. The repeated
    // '\n' makes line breaks more frequent.
    const std::string alphabet = std::string("[]=;\"' \t\r\n\n\nSonavelKey") + '\0' + "\xEF\xFF";
    // A fixed seed makes every run use the same junk, so a failure repeats.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        std::string junk(rng() % 400, ' ');
        for (char& ch : junk) {
            ch = (rng() % 8 == 0) ? static_cast<char>(rng() % 256)
                                  : alphabet[rng() % alphabet.size()];
        }
        WriteText(Ini(), junk);
        char buf[64];
        GetPrivateProfileString("Sonavel", "Key", "d", buf, sizeof buf, Ini().c_str());
        GetPrivateProfileString("Sonavel", nullptr, "d", buf, sizeof buf, Ini().c_str());
        GetPrivateProfileString(nullptr, nullptr, "d", buf, sizeof buf, Ini().c_str());
        GetPrivateProfileInt("Sonavel", "Key", 0, Ini().c_str());

        const std::string value = "v" + std::to_string(round);
        // Writing over the junk must yield a file from which the value reads back, and deleting
        // the key must bring back the default.
        ASSERT_EQ(WritePrivateProfileString("Sonavel", "Key", value.c_str(), Ini().c_str()), 1);
        ASSERT_EQ(Read("Sonavel", "Key"), value) << "junk was: " << ::testing::PrintToString(junk);
        ASSERT_EQ(WritePrivateProfileString("Sonavel", "Key", nullptr, Ini().c_str()), 1);
        ASSERT_EQ(Read("Sonavel", "Key"), "dflt");
    }
}

// ---------------------------------------------------------------------------
// Writing

using ProfileWrite = Profile;

TEST_F(ProfileWrite, EditsKeepEveryOtherLineByteForByte) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;   // nullptr removes the section
        const char* value; // nullptr removes the key
        std::string after;
    };
    const std::string commented = "; K3.INI\n"
                                  "[Sonavel]\n"
                                  "; the MPU-401 base\n"
                                  "  MpuPort = 330 ; base port\n"
                                  "\n"
                                  "MpuIrq=2\n"
                                  "; trailing remark\n"
                                  "\n"
                                  "[Other]\n"
                                  "x=1\n";
    const Case cases[] = {
        {"replace keeps spelling, blanks and comment", commented, "SONAVEL", "mpuport", "300",
         "; K3.INI\n[Sonavel]\n; the MPU-401 base\n  MpuPort = 300 ; base port\n\nMpuIrq=2\n"
         "; trailing remark\n\n[Other]\nx=1\n"},
        {"new key after the last key line", commented, "Sonavel", "Midi", "On",
         "; K3.INI\n[Sonavel]\n; the MPU-401 base\n  MpuPort = 330 ; base port\n\nMpuIrq=2\n"
         "Midi=On\n; trailing remark\n\n[Other]\nx=1\n"},
        {"new key in a section with no keys, before blank lines",
         "[Sonavel]\n;MpuPort=330\n\n[Other]\n", "Sonavel", "MpuPort", "300",
         "[Sonavel]\n;MpuPort=330\nMpuPort=300\n\n[Other]\n"},
        {"new key in the last section", "[Sonavel]\nA=1\n\n\n", "Sonavel", "B", "2",
         "[Sonavel]\nA=1\nB=2\n\n\n"},
        {"new section at the end after a blank line", "[Other]\nx=1\n", "Sonavel", "MpuPort", "300",
         "[Other]\nx=1\n\n[Sonavel]\nMpuPort=300\n"},
        {"new section after a file ending in a blank line", "[Other]\nx=1\n\n", "Sonavel", "K", "v",
         "[Other]\nx=1\n\n[Sonavel]\nK=v\n"},
        {"no final line end", "[Sonavel]\nx=1", "Sonavel", "y", "2", "[Sonavel]\nx=1\ny=2\n"},
        {"no final line end, new section", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
        {"empty file", "", "Sonavel", "MpuPort", "300", "[Sonavel]\nMpuPort=300\n"},
        {"CRLF replace", "[Sonavel]\r\nMpuPort=330\r\n\r\n", "Sonavel", "MpuPort", "300",
         "[Sonavel]\r\nMpuPort=300\r\n\r\n"},
        {"CRLF new key", "[Sonavel]\r\nA=1\r\n\r\n[B]\r\n", "Sonavel", "B", "2",
         "[Sonavel]\r\nA=1\r\nB=2\r\n\r\n[B]\r\n"},
        {"CRLF new section", "[A]\r\nx=1\r\n", "Sonavel", "k", "v",
         "[A]\r\nx=1\r\n\r\n[Sonavel]\r\nk=v\r\n"},
        {"empty value before a comment", "[S]\nK= ; note\nL=;x\n", "S", "K", "1",
         "[S]\nK=1 ; note\nL=;x\n"},
        {"value after '=' glued to a comment", "[S]\nL=;x\n", "S", "L", "1", "[S]\nL=1 ;x\n"},
        {"value that would read as a comment is quoted", "[S]\n", "S", "Title", "a ; b",
         "[S]\nTitle=\"a ; b\"\n"},
        {"quoted value keeps the comment after it", "[S]\nT=x ; note\n", "S", "T", "a ; b",
         "[S]\nT=\"a ; b\" ; note\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[Sonavel]\nA=1\n", "sonavel", "a", "2",
         "\xEF\xBB\xBF[Sonavel]\nA=2\n"},
        {"duplicate section: the first is written", "[S]\nA=1\n[S]\nA=2\n", "S", "A", "3",
         "[S]\nA=3\n[S]\nA=2\n"},
        {"key name trimmed", "[S]\n", " S ", "  New ", "v", "[S]\nNew=v\n"},
        {"delete key: every copy in the first section", "[Sonavel]\nA=1\n;c\nB=2\na=3\n[X]\nA=9\n",
         "Sonavel", "A", nullptr, "[Sonavel]\n;c\nB=2\n[X]\nA=9\n"},
        {"delete missing key changes nothing", "[S]\nA=1\n", "S", "B", nullptr, "[S]\nA=1\n"},
        {"delete section: every copy, up to the next header",
         "; top\n[Sonavel]\nA=1\n\n[Other]\nB=2\n[SONAVEL]\nC=3\n", "Sonavel", nullptr, nullptr,
         "; top\n[Other]\nB=2\n"},
        {"delete missing section changes nothing", "[S]\nA=1\n", "T", nullptr, nullptr,
         "[S]\nA=1\n"},
    };
    // Each case writes its before text, makes one call that must succeed, and compares the whole
    // file with the expected after text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Ini(), c.before);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, Ini().c_str()), 1);
        EXPECT_EQ(ReadText(Ini()), c.after);
    }
}

TEST_F(ProfileWrite, ValuesReadBackAsWritten) {
    struct Case {
        const char* value;
        const char* want;
    };
    const Case cases[] = {
        {"330", "330"},
        {"", ""},
        {"  padded ", "  padded "},
        {"a ; b", "a ; b"},
        {";lead", ";lead"},
        {"a;b", "a;b"},
        {"say \"hi\" ; now", "say \"hi\" ; now"},
        {"C:\\SONAVEL\\SONGS", "C:\\SONAVEL\\SONGS"},
        {"\"quoted\"", "quoted"}, // the caller's own quotes go, as with the old call
    };
    WriteText(Ini(), "[Sonavel]\nValue=old ; keep this note\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // "Value" replaces a line that carries a comment, and "Fresh" is a newly added line. Both
        // must read back the same text for all nine values in turn.
        ASSERT_EQ(WritePrivateProfileString("Sonavel", "Value", c.value, Ini().c_str()), 1);
        EXPECT_EQ(Read("Sonavel", "Value"), c.want);
        ASSERT_EQ(WritePrivateProfileString("Sonavel", "Fresh", c.value, Ini().c_str()), 1);
        EXPECT_EQ(Read("Sonavel", "Fresh"), c.want);
    }
    // The note survives every replacement of Value.
    EXPECT_NE(ReadText(Ini()).find("; keep this note"), std::string::npos);
}

TEST_F(ProfileWrite, DeletingFromAMissingFileCreatesNothing) {
    // Deleting a key or a section from a file that does not exist succeeds and creates no file.
    EXPECT_EQ(WritePrivateProfileString("Sonavel", "A", nullptr, Ini().c_str()), 1);
    EXPECT_EQ(WritePrivateProfileString("Sonavel", nullptr, nullptr, Ini().c_str()), 1);
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(ProfileWrite, ReplacesTheFileKeepingModeAndLinks) {
    const fs::path real = cwd_ / "real.ini";
    WriteText(real, "[S]\nA=1\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // K3.INI is a relative symlink to real.ini. The write must go through to the target, keep the
    // link, keep owner read/write plus group read, and leave no extra file in the folder.
    fs::create_symlink("real.ini", Ini());

    ASSERT_EQ(WritePrivateProfileString("S", "A", "2", Ini().c_str()), 1);
    EXPECT_TRUE(fs::is_symlink(Ini()));
    EXPECT_EQ(ReadText(real), "[S]\nA=2\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cwd_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"K3.INI", "real.ini"})) << "temporary file left";
}

TEST_F(ProfileWrite, RefusesWhatCannotBeStoredOrWritten) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        std::string before;
    };
    const std::string plain = "[S]\nA=1\n";
    const Case cases[] = {
        {"'=' in key", "S", "A=B", "1", plain},
        {"empty key", "S", " ", "1", plain},
        {"key looks like a comment", "S", ";A", "1", plain},
        {"line break in value", "S", "A", "1\n[T]", plain},
        {"line break in key", "S", "A\r\nB", "1", plain},
        {"']' in section", "S]", "A", "1", plain},
        {"empty section", "", "A", "1", plain},
        {"file over 1 MiB", "S", "A", "2", plain + std::string(1 << 20, ';')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Ini(), c.before);
        // Each refused call returns 0 and leaves the file byte-identical.
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, Ini().c_str()), 0);
        EXPECT_EQ(ReadText(Ini()), c.before);
    }

    const fs::path dir_in_the_way = cwd_ / "dir.ini";
    fs::create_directory(dir_in_the_way);
    // A directory at the profile path cannot be replaced, so the write fails and the directory
    // remains.
    EXPECT_EQ(WritePrivateProfileString("S", "A", "1", dir_in_the_way.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir_in_the_way));

    const fs::path no_folder = cwd_ / "absent" / "K3.INI";
    EXPECT_EQ(WritePrivateProfileString("S", "A", "1", no_folder.c_str()), 0);
    // A missing parent folder is not created for an explicit path.
    EXPECT_FALSE(fs::exists(no_folder.parent_path())) << "only our own folder is created";

    EXPECT_EQ(WritePrivateProfileString(nullptr, nullptr, nullptr, Ini().c_str()), 1); // flush
    // A key or value without a section is refused.
    EXPECT_EQ(WritePrivateProfileString(nullptr, "A", "1", Ini().c_str()), 0);
}

TEST_F(ProfileWrite, UnwritableFolderFailsAndKeepsTheOldFile) {
    const fs::path folder = root_ / "locked";
    const fs::path ini = folder / "K3.INI";
    WriteText(ini, "[Sonavel]\nMpuPort=330\n");
    // Searchable by anyone, writable by no one: an unprivileged user can read the
    // file but not create the temporary file beside it.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);

    // Root ignores folder permissions, so under root the write is done as nobody.
    const bool root = ::geteuid() == 0;
    if (root && ::seteuid(65534) != 0) {
        GTEST_SKIP() << "running as root and cannot drop privileges";
    }
    const platform::BOOL ok = WritePrivateProfileString("Sonavel", "MpuPort", "300", ini.c_str());
    if (root) {
        // Privileges come back before any check, so a failing EXPECT does not leave the rest of
        // the program running as another user.
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ReadText(ini), "[Sonavel]\nMpuPort=330\n");
    // The profile must be the only entry in the folder.
    EXPECT_EQ(fs::directory_iterator(folder)->path(), ini) << "temporary file left";
    // Returns the write bit, so the fixture can delete the folder.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

// ---------------------------------------------------------------------------
// Finding the file

using ProfileSearch = Profile;

TEST_F(ProfileSearch, PlacesAreSearchedInOrder) {
    enum Place { kCwd, kXdg, kData, kBin1, kBin2, kNone };
    // The order is: current folder, $XDG_CONFIG_HOME/sonavel, data folder, then each PATH folder
    // in turn. Each file records its place index in Where, so the read shows which file was used.
    const fs::path dirs[] = {cwd_, xdg_ / "sonavel", data_, bin1_, bin2_};
    struct Case {
        std::vector<Place> present;
        Place want;
    };
    const Case cases[] = {
        {{kCwd, kXdg, kData, kBin1, kBin2}, kCwd},
        {{kXdg, kData, kBin1, kBin2}, kXdg},
        {{kData, kBin1, kBin2}, kData},
        {{kBin1, kBin2}, kBin1},
        {{kBin2}, kBin2},
        {{}, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("winner " + std::to_string(c.want));
        for (const fs::path& d : dirs) {
            // Every copy is removed first, so each case sees only its own files.
            fs::remove(d / "K3.INI");
        }
        for (Place p : c.present) {
            WriteText(dirs[p] / "K3.INI", "[Sonavel]\nWhere=" + std::to_string(p) + "\n");
        }
        const std::string want = c.want == kNone ? "" : (dirs[c.want] / "K3.INI").string();
        EXPECT_EQ(platform::FindProfileFile(), want);
        // Clears the path that FindProfileFile remembered, so the bare-name read searches again.
        // The second reset does the same for the next case.
        platform::ResetProfileCache();
        EXPECT_EQ(GetPrivateProfileString("Sonavel", "Where", "none", "K3.INI"),
                  c.want == kNone ? "none" : std::to_string(c.want));
        platform::ResetProfileCache();
    }
}

TEST_F(ProfileSearch, SonavelIniWinsForK3IniOnly) {
    WriteText(cwd_ / "K3.INI", "[Sonavel]\nWhere=cwd\n");
    WriteText(cwd_ / "OTHER.INI", "[Sonavel]\nWhere=other\n");
    const std::string chosen = (root_ / "chosen" / "my.ini").string(); // does not exist yet
    // SONAVEL_INI names a file that does not exist yet. It still replaces the search for K3.INI,
    // so the read gives the default, while OTHER.INI is still searched for.
    ScopedEnv ini("SONAVEL_INI", chosen);

    EXPECT_EQ(platform::FindProfileFile(), chosen);
    EXPECT_EQ(platform::ResolveProfilePath("k3.ini"), chosen);
    EXPECT_EQ(platform::DefaultProfilePath(), chosen);
    EXPECT_EQ(GetPrivateProfileString("Sonavel", "Where", "none", "K3.INI"), "none");
    EXPECT_EQ(GetPrivateProfileString("Sonavel", "Where", "none", "OTHER.INI"), "other");
}

TEST_F(ProfileSearch, FileNameMatchesWithoutRegardToCase) {
    WriteText(cwd_ / "k3.ini", "[Sonavel]\nWhere=lower\n");
    EXPECT_EQ(platform::FindProfileFile("K3.INI"), (cwd_ / "k3.ini").string());
    EXPECT_EQ(GetPrivateProfileString("Sonavel", "Where", "none", "K3.INI"), "lower");
    // The write goes to the lower-case file that was found, not to a new K3.INI.
    ASSERT_EQ(WritePrivateProfileString("Sonavel", "Where", "written", "K3.INI"), 1);
    EXPECT_EQ(ReadText(cwd_ / "k3.ini"), "[Sonavel]\nWhere=written\n");
    EXPECT_FALSE(fs::exists(cwd_ / "K3.INI"));

    // A folder whose name matches is skipped, so the file in bin2 wins.
    fs::create_directory(bin1_ / "Tool.Ini"); // a folder is never a profile
    WriteText(bin2_ / "TOOL.INI", "");
    EXPECT_EQ(platform::FindProfileFile("tool.ini"), (bin2_ / "TOOL.INI").string());
}

TEST_F(ProfileSearch, ConfigFolderFallsBackToHome) {
    const fs::path home_ini = root_ / "home" / ".config" / "sonavel" / "K3.INI";
    WriteText(home_ini, "[Sonavel]\nWhere=home\n");
    // Unset, empty and relative values of XDG_CONFIG_HOME all fall back to HOME/.config.
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/cfg")}) {
        SCOPED_TRACE(xdg.value_or("(unset)"));
        ScopedEnv env("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(platform::FindProfileFile(), home_ini.string());
        EXPECT_EQ(platform::DefaultProfilePath(), home_ini.string());
    }
}

TEST_F(ProfileSearch, FoundPathIsRememberedAcrossDirectoryChanges) {
    const fs::path other = root_ / "elsewhere";
    WriteText(cwd_ / "K3.INI", "[Sonavel]\nWhere=first\n");
    WriteText(other / "K3.INI", "[Sonavel]\nWhere=second\n");

    EXPECT_EQ(GetPrivateProfileString("Sonavel", "Where", "", "K3.INI"), "first");
    {
        ScopedCwd moved(other);
        // The first lookup cached the path in cwd_, so after the directory change both reads and
        // writes still use that file.
        EXPECT_EQ(GetPrivateProfileString("Sonavel", "Where", "", "k3.ini"), "first");
        ASSERT_EQ(WritePrivateProfileString("Sonavel", "Where", "updated", "K3.INI"), 1);
        EXPECT_EQ(ReadText(cwd_ / "K3.INI"), "[Sonavel]\nWhere=updated\n");
        EXPECT_EQ(ReadText(other / "K3.INI"), "[Sonavel]\nWhere=second\n");

        // After the cache is cleared, the search runs in the new current folder and finds its
        // file.
        platform::ResetProfileCache();
        EXPECT_EQ(GetPrivateProfileString("Sonavel", "Where", "", "K3.INI"), "second");
    }
}

TEST_F(ProfileSearch, FirstWriteCreatesTheDefaultFile) {
    const fs::path want = xdg_ / "sonavel" / "K3.INI";
    EXPECT_EQ(platform::FindProfileFile(), "");
    EXPECT_EQ(platform::ResolveProfilePath("K3.INI"), want.string());
    EXPECT_EQ(GetPrivateProfileInt("Sonavel", "MpuPort", 330, "K3.INI"), 330u);

    // The first write creates the default file in $XDG_CONFIG_HOME/sonavel, making the folder with
    // owner-only permissions. Later reads and searches then find it.
    ASSERT_EQ(WritePrivateProfileString("Sonavel", "MpuPort", "300", "K3.INI"), 1);
    EXPECT_EQ(ReadText(want), "[Sonavel]\nMpuPort=300\n");
    EXPECT_EQ(fs::status(want.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(GetPrivateProfileInt("Sonavel", "MpuPort", 330, "K3.INI"), 300u);
    EXPECT_EQ(platform::FindProfileFile(), want.string());

    // Other bare names found nowhere have no default place.
    EXPECT_EQ(platform::ResolveProfilePath("OTHER.INI"), "");
    // OTHER.INI resolves to nothing, so the write fails and the read gives the default.
    EXPECT_EQ(WritePrivateProfileString("Sonavel", "A", "1", "OTHER.INI"), 0);
    EXPECT_EQ(GetPrivateProfileString("Sonavel", "A", "d", "OTHER.INI"), "d");
}

TEST_F(ProfileSearch, DataFolderCanBeOverridden) {
    // The fixture's SONAVEL_DATA_DIR wins. Without it, the result is a built-in absolute path
    // different from the sandbox.
    EXPECT_EQ(platform::InstallDataDir(), data_.string());
    ScopedEnv unset("SONAVEL_DATA_DIR", std::nullopt);
    const std::string built_in = platform::InstallDataDir();
    EXPECT_FALSE(built_in.empty());
    EXPECT_EQ(built_in.front(), '/');
    EXPECT_NE(built_in, data_.string());
}

// ---------------------------------------------------------------------------
// First start: the default K3.INI copied into the configuration folder

using ProfileFirstStart = Profile;

TEST_F(ProfileFirstStart, CopiesTheDefaultOnlyWhenNoneExists) {
    const std::string kDefault = "; default\n[Sonavel]\nDriver=K3_MULTI.DLL\n";
    const fs::path home = root_ / "home";
    // Outside every folder the search looks in (the data folder is one of them).
    const fs::path defaults = root_ / "defaults" / "K3.INI";
    struct Case {
        const char* what;
        std::optional<std::string> xdg;  // $XDG_CONFIG_HOME
        std::optional<fs::path> present; // a K3.INI already there
        bool withDefault;                // the default file exists
        platform::ProfileStart want;
        std::optional<fs::path> copy; // where the default lands
    } cases[] = {
        {"nothing anywhere", xdg_.string(), std::nullopt, true, platform::ProfileStart::kCopied,
         xdg_ / "sonavel" / "K3.INI"},
        {"no XDG_CONFIG_HOME", std::nullopt, std::nullopt, true, platform::ProfileStart::kCopied,
         home / ".config" / "sonavel" / "K3.INI"},
        {"a relative XDG_CONFIG_HOME is ignored", std::string("rel"), std::nullopt, true,
         platform::ProfileStart::kCopied, home / ".config" / "sonavel" / "K3.INI"},
        {"one in the current folder", xdg_.string(), cwd_ / "K3.INI", true,
         platform::ProfileStart::kFound, std::nullopt},
        {"one in the configuration folder", xdg_.string(), xdg_ / "sonavel" / "k3.ini", true,
         platform::ProfileStart::kFound, std::nullopt},
        {"one on PATH", xdg_.string(), bin2_ / "K3.INI", true, platform::ProfileStart::kFound,
         std::nullopt},
        {"no default to copy", xdg_.string(), std::nullopt, false,
         platform::ProfileStart::kNoDefault, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty config, PATH and defaults folders.
        for (const fs::path& d : {xdg_, home / ".config", bin2_, defaults.parent_path()}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        fs::remove(cwd_ / "K3.INI"); // the current folder itself stays

        // The cache is cleared, so the search reflects this case's files and XDG value.
        platform::ResetProfileCache();
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        if (c.withDefault) {
            WriteText(defaults, kDefault);
        }
        if (c.present) {
            WriteText(*c.present, "[Sonavel]\nDriver=MINE.DLL\n");
        }

        EXPECT_EQ(platform::EnsureProfileFile(defaults.string()), c.want);
        if (c.copy) {
            EXPECT_EQ(ReadText(*c.copy), kDefault);
            EXPECT_EQ(platform::DefaultProfilePath(), c.copy->string());
            EXPECT_EQ(platform::FindProfileFile(), c.copy->string());
            // Every later read and write goes to the copy; the default stays.
            EXPECT_EQ(GetPrivateProfileString("Sonavel", "Driver", "", "K3.INI"), "K3_MULTI.DLL");
            ASSERT_EQ(WritePrivateProfileString("Sonavel", "Driver", "OTHER.DLL", "K3.INI"), 1);
            EXPECT_EQ(ReadText(defaults), kDefault);
            // Said once: the next start finds the copy.
            EXPECT_EQ(platform::EnsureProfileFile(defaults.string()),
                      platform::ProfileStart::kFound);
        } else {
            // Where nothing was copied, no K3.INI may appear in the configuration folder unless
            // the case put one there, and the HOME fallback folder must not be made.
            EXPECT_FALSE(fs::exists(xdg_ / "sonavel" / "K3.INI") && !c.present);
            EXPECT_FALSE(fs::exists(home / ".config" / "sonavel"));
        }
    }
}

// An installed suite always has its own K3.INI in the data folder: that one is
// the default, copied for the user, and never written.
TEST_F(ProfileFirstStart, TheInstallationsOwnFileIsCopiedNotWritten) {
    const std::string kInstalled = "; installed\n[Sonavel]\nDriver=K3_MULTI.DLL\n";
    fs::create_directories(data_);
    WriteText(data_ / "K3.INI", kInstalled);
    platform::ResetProfileCache();
    EXPECT_EQ(platform::FindProfileFile(), (data_ / "K3.INI").string());

    // The data-folder file is found by the search, yet EnsureProfileFile copies it to
    // $XDG_CONFIG_HOME/sonavel. From then on the search, writes and the next start all use the
    // copy, and the data file keeps its text.
    EXPECT_EQ(platform::EnsureProfileFile(), platform::ProfileStart::kCopied);
    const fs::path copy = xdg_ / "sonavel" / "K3.INI";
    EXPECT_EQ(ReadText(copy), kInstalled);
    EXPECT_EQ(platform::FindProfileFile(), copy.string());
    ASSERT_EQ(WritePrivateProfileString("Sonavel", "Driver", "OTHER.DLL", "K3.INI"), 1);
    EXPECT_EQ(ReadText(data_ / "K3.INI"), kInstalled);
    EXPECT_EQ(platform::EnsureProfileFile(), platform::ProfileStart::kFound);
}

TEST_F(ProfileFirstStart, AFileNamedBySonavelIniIsNeverCreatedFromTheDefault) {
    WriteText(root_ / "defaults" / "K3.INI", "[Sonavel]\n");
    const fs::path named = cwd_ / "elsewhere.ini";
    ScopedEnv ini("SONAVEL_INI", named.string());
    // With SONAVEL_INI set, EnsureProfileFile reports kNamed and creates neither the named file
    // nor the configuration folder.
    EXPECT_EQ(platform::EnsureProfileFile((root_ / "defaults" / "K3.INI").string()),
              platform::ProfileStart::kNamed);
    EXPECT_FALSE(fs::exists(named));
    EXPECT_FALSE(fs::exists(xdg_ / "sonavel"));
}

TEST_F(ProfileFirstStart, AConfigurationFolderThatCannotBeMadeFailsTheCopy) {
    WriteText(root_ / "defaults" / "K3.INI", "[Sonavel]\n");
    // $XDG_CONFIG_HOME is a file: no folder can be made below it, even by root.
    WriteText(root_ / "not-a-folder", "x");
    ScopedEnv xdg("XDG_CONFIG_HOME", (root_ / "not-a-folder").string());
    // The copy cannot be made, so the result is kCopyFailed and the search still finds nothing.
    EXPECT_EQ(platform::EnsureProfileFile((root_ / "defaults" / "K3.INI").string()),
              platform::ProfileStart::kCopyFailed);
    EXPECT_EQ(platform::FindProfileFile(), "");
}

TEST_F(ProfileFirstStart, ABuildThatIsNotInstalledTakesItsDefaultFromTheSourceTree) {
    EXPECT_EQ(platform::DefaultDataDir(), data_.string());
    ScopedEnv unset("SONAVEL_DATA_DIR", std::nullopt);
    // Without SONAVEL_DATA_DIR, the data folder is one that holds a K3.INI. The search does not
    // return it, but EnsureProfileFile copies it into the configuration folder.
    const std::string dir = platform::DefaultDataDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / "K3.INI")) << dir;
    // The search itself never reaches the source tree: its K3.INI is a default to
    // copy, not a file to write settings into.
    EXPECT_EQ(platform::FindProfileFile(), "");
    EXPECT_EQ(platform::EnsureProfileFile(), platform::ProfileStart::kCopied);
    EXPECT_EQ(ReadText(xdg_ / "sonavel" / "K3.INI"), ReadText(fs::path(dir) / "K3.INI"));
}

} // namespace
