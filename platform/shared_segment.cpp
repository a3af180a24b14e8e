#include "platform/shared_segment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "SVSG". Bump kVersion whenever the meaning of a field changes; a change of size
// is caught by the size check anyway.
constexpr std::uint32_t kMagic = 0x47535653;
constexpr std::uint32_t kVersion = 1;

// Serialises SharedLock between the threads of this process. flock alone would
// do that too (each SharedLock opens its own file description), but not when
// the lock file cannot be opened at all.
std::mutex g_processLock;

std::string EnvOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::move(fallback);
}

// The names are fixed by the first use in the process, so the segment and its
// lock file always belong together even if the environment changes later.
const std::string& ProcessSegmentName() {
    static const std::string name = SharedSegmentName();
    return name;
}

const std::string& ProcessLockPath() {
    static const std::string path = SharedLockPath(ProcessSegmentName());
    return path;
}

void Initialise(SharedSegment& segment) {
    // Handle 0 is never handed out; starting at 1 keeps the first search short.
    segment.nextWindow.store(1, std::memory_order_relaxed);
    segment.messageCount = 0;
    segment.version = kVersion;
    segment.magic = kMagic;
}

SharedSegment* MapNamed(const std::string& name) {
    // Under the lock, a segment is either absent, or created and initialised:
    // nobody can see one half-made, and two first programs cannot both set it up.
    SharedLock lock;
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    // Another user could have created the name first (it is guessable), and an
    // older build would lay the fields out differently: trust neither.
    struct stat status {};
    bool usable = fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
                  (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    if (usable && status.st_size == 0) {
        usable = ftruncate(fd, sizeof(SharedSegment)) == 0; // zero-filled
    } else if (usable) {
        usable = status.st_size == static_cast<off_t>(sizeof(SharedSegment));
    }
    void* address =
        usable ? mmap(nullptr, sizeof(SharedSegment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
               : MAP_FAILED;
    close(fd);
    if (address == MAP_FAILED) {
        return nullptr;
    }
    auto* segment = static_cast<SharedSegment*>(address);
    if (segment->magic == 0 && segment->version == 0) {
        Initialise(*segment);
    }
    if (segment->magic != kMagic || segment->version != kVersion) {
        munmap(address, sizeof(SharedSegment));
        return nullptr;
    }
    return segment;
}

} // namespace

std::string SharedSegmentName() {
    std::string name = EnvOr("SONAVEL_SHARED_NAME", "/sonavel-shared-" + std::to_string(geteuid()));
    if (name.front() != '/') {
        name.insert(name.begin(), '/');
    }
    return name;
}

std::string SharedLockPath(std::string_view segmentName) {
    std::string base(segmentName);
    if (!base.empty() && base.front() == '/') {
        base.erase(base.begin());
    }
    for (char& c : base) {
        if (c == '/') {
            c = '_';
        }
    }
    const std::string folder = EnvOr("XDG_RUNTIME_DIR", EnvOr("TMPDIR", "/tmp"));
    return folder + "/" + base + ".lock";
}

SharedSegment* MapSharedSegment() {
    // The mapping is kept for the life of the process: handles and names in it
    // are used up to the last exit handler.
    static SharedSegment* const segment = MapNamed(ProcessSegmentName());
    return segment;
}

SharedSegment& GetSharedSegment() {
    static SharedSegment* const segment = [] {
        if (SharedSegment* mapped = MapSharedSegment()) {
            return mapped;
        }
        static const std::unique_ptr<SharedSegment> local = [] {
            auto made = std::make_unique<SharedSegment>(); // value-initialised: zeroed
            Initialise(*made);
            return made;
        }();
        return local.get();
    }();
    return *segment;
}

bool ProcessAlive(std::uint32_t pid) {
    // kill(0, ...) and negative ids address process groups, not a process.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) {
        return false;
    }
    // EPERM: the process exists but belongs to someone else.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

SharedLock::SharedLock() {
    g_processLock.lock();
    fd_ = open(ProcessLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        return; // threads of this process are still excluded by g_processLock
    }
    int result = 0;
    do {
        result = flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd_);
        fd_ = -1;
    }
}

SharedLock::~SharedLock() {
    if (fd_ >= 0) {
        close(fd_); // closing the last descriptor of the description drops the flock
    }
    g_processLock.unlock();
}

} // namespace platform
