#include "shm_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace syncwright {
namespace {

// The readers are other processes: full barriers keep the count, the fields
// and valid in order. __sync_synchronize is such a barrier, and the thread
// sanitizer takes it where it refuses a standalone fence.
void fullBarrier() { __sync_synchronize(); }

// Why the segment `stat` describes may not carry our samples; empty when it may.
std::string unfitness(int unit, const shmid_ds &stat) {
    if (stat.shm_segsz < sizeof(ShmTime))
        return "the segment there has " + std::to_string(stat.shm_segsz) + " bytes, fewer than the " +
               std::to_string(sizeof(ShmTime)) + " of an NTP sample (another program's segment?)";
    const uid_t me = geteuid();
    if (stat.shm_perm.uid != 0 && stat.shm_perm.uid != me)
        return "the segment there belongs to uid " + std::to_string(stat.shm_perm.uid) +
               ", not to root or this user (uid " + std::to_string(me) + ")";
    if (unit < kFirstPublicShmUnit && (stat.shm_perm.mode & 0022) != 0)
        return "the segment there is writable by other users (mode " + octalMode(stat.shm_perm.mode) +
               "); units 0 and 1 must be writable by their owner alone";
    return {};
}

std::string attachFailure(int unit, int error) {
    std::string text = std::string("cannot attach: ") + std::strerror(error);
    if (error == EACCES || error == EPERM)
        text += unit < kFirstPublicShmUnit
                    ? " (units 0 and 1 are root's alone: run as root, or choose a unit from 2 up)"
                    : " (its owner made it private)";
    else if (error == ENOSYS)
        text += " (System V shared memory is not available here)";
    return text;
}

}  // namespace

std::string octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 0777));
    return text;
}

std::string shmUnitName(int unit) {
    char key[16];
    std::snprintf(key, sizeof key, "0x%08x", static_cast<unsigned>(shmKeyOf(unit)));
    return "shared memory unit " + std::to_string(unit) + " (key " + key + ")";
}

std::unique_ptr<ShmSegment> ShmSegment::attach(int unit, std::string &problem) {
    if (!isShmUnit(unit)) {
        problem = shmUnitName(unit) + ": no such unit: units are 0 to " + std::to_string(kMaxShmUnit);
        return nullptr;
    }
    const key_t key = shmKeyOf(unit);
    bool made = false;
    int id = shmget(key, 0, 0);
    if (id < 0 && errno == ENOENT) {
        // Made as the readers make it, so that they find what they expect.
        id = shmget(key, sizeof(ShmTime), IPC_CREAT | IPC_EXCL | shmModeOf(unit));
        made = id >= 0;
        if (id < 0 && errno == EEXIST) id = shmget(key, 0, 0);  // a reader made it meanwhile
    }
    if (id < 0) {
        problem = shmUnitName(unit) + ": " + attachFailure(unit, errno);
        return nullptr;
    }
    shmid_ds stat{};
    if (shmctl(id, IPC_STAT, &stat) != 0) {
        problem = shmUnitName(unit) + ": " + attachFailure(unit, errno);
        return nullptr;
    }
    if (std::string why = unfitness(unit, stat); !why.empty()) {
        problem = shmUnitName(unit) + ": refused: " + why;
        return nullptr;
    }
    void *address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        problem = shmUnitName(unit) + ": " + attachFailure(unit, errno);
        return nullptr;
    }
    problem.clear();
    return std::unique_ptr<ShmSegment>(
        new ShmSegment(unit, id, static_cast<ShmTime *>(address), made, stat.shm_perm.uid, stat.shm_perm.mode & 0777));
}

ShmSegment::~ShmSegment() { shmdt(segment_); }

bool ShmSegment::current() const { return shmget(shmKeyOf(unit_), 0, 0) == id_; }

void ShmSegment::write(const ShmSample &sample) {
    std::atomic_ref<int> count(segment_->count);
    std::atomic_ref<int> valid(segment_->valid);
    valid.store(0, std::memory_order_relaxed);
    const int before = count.load(std::memory_order_relaxed) + 1;
    count.store(before, std::memory_order_relaxed);
    fullBarrier();
    fillShmFields(*segment_, sample);
    fullBarrier();
    count.store(before + 1, std::memory_order_relaxed);
    fullBarrier();
    valid.store(1, std::memory_order_relaxed);
}

}  // namespace syncwright
