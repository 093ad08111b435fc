#include "shm_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shm_attachers.h"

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
    if (unit >= kFirstPublicShmUnit) {
        if (stat.shm_perm.uid != 0 && stat.shm_perm.uid != me)
            return "the segment there belongs to uid " + std::to_string(stat.shm_perm.uid) +
                   ", not to root or this user (uid " + std::to_string(me) + ")";
        return {};
    }
    // Units 0 and 1 are trusted for being root's alone: one that another
    // user made and handed to root (IPC_SET) may still be theirs to write.
    if (stat.shm_perm.cuid != 0)
        return "the segment there was made by uid " + std::to_string(stat.shm_perm.cuid) +
               ", not by root; units 0 and 1 must be made and owned by root";
    if (stat.shm_perm.uid != 0)
        return "the segment there belongs to uid " + std::to_string(stat.shm_perm.uid) +
               ", not to root; units 0 and 1 must be made and owned by root";
    if ((stat.shm_perm.mode & 0077) != 0)
        return "the segment there admits other users (mode " + octalMode(stat.shm_perm.mode) +
               "); units 0 and 1 must admit their owner alone";
    return {};
}

// Why a process that holds a unit 0 or 1 attached beside us may forge its
// samples; empty when none may. Root's processes may, and so may the one
// that made the segment (root, as its creator uid says): ntpd and chronyd
// make it as root and keep it after giving root up. Anyone else got in while
// the segment admitted them, before it was handed to root or narrowed. One
// attachment unseen is taken for the creator's when the creator is there
// and could not be examined (a run with no capability may not look into
// another user's process); any other unseen attachment is refused.
std::string foreignAttachment(int id, const shmid_ds &stat) {
    const ShmAttachers attachers = shmAttachersOf(id);
    std::size_t seen = 0;
    for (const ShmAttacher &a : attachers.seen) {
        seen += a.mappings;
        if (a.uid == 0 || a.pid == getpid() || a.pid == stat.shm_cpid) continue;
        return "the segment is attached by process " + std::to_string(a.pid) + " (" + a.name + ", uid " +
               std::to_string(a.uid) + "), which may write samples into it";
    }
    if (seen >= stat.shm_nattch) return {};
    const std::size_t unseen = stat.shm_nattch - seen;
    const bool creatorUnexamined = std::find(attachers.unexamined.begin(), attachers.unexamined.end(), stat.shm_cpid) !=
                                   attachers.unexamined.end();
    if (unseen == 1 && creatorUnexamined) return {};
    return "the segment has " + std::to_string(stat.shm_nattch) + " attachments, " + std::to_string(unseen) +
           " of them by processes this run cannot examine (another user's, or in another PID namespace), which may "
           "write samples into it";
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
    if (unit < kFirstPublicShmUnit && geteuid() != 0) {
        // Made under this uid, the unit would be refused by root's runs and
        // trusted by no reader: it is not made at all.
        problem = shmUnitName(unit) + ": refused: units 0 and 1 are root's alone, and this run is uid " +
                  std::to_string(geteuid()) + ": run it as root, or choose a unit from 2 up (--shm-unit 2)";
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
    if (unit < kFirstPublicShmUnit) {
        // Counted with our own attachment in: who else is there now.
        shmid_ds now{};
        std::string why = shmctl(id, IPC_STAT, &now) == 0 ? foreignAttachment(id, now) : attachFailure(unit, errno);
        if (!why.empty()) {
            shmdt(address);
            problem = shmUnitName(unit) + ": refused: " + why;
            return nullptr;
        }
    }
    problem.clear();
    return std::unique_ptr<ShmSegment>(
        new ShmSegment(unit, id, static_cast<ShmTime *>(address), made, stat.shm_perm.uid, stat.shm_perm.mode & 0777));
}

ShmSegment::~ShmSegment() {
    // A sample left valid would be taken by a reader after we are gone.
    if (wrote_) std::atomic_ref<int>(segment_->valid).store(0, std::memory_order_relaxed);
    fullBarrier();
    shmdt(segment_);
}

bool ShmSegment::current() const { return shmget(shmKeyOf(unit_), 0, 0) == id_; }

void ShmSegment::write(const ShmSample &sample) {
    wrote_ = true;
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

bool ShmSegment::readWhole(ShmTime &copy) const {
    std::atomic_ref<int> count(segment_->count);
    std::atomic_ref<int> valid(segment_->valid);
    if (valid.load(std::memory_order_relaxed) == 0) return false;
    const int before = count.load(std::memory_order_relaxed);
    fullBarrier();
    std::memcpy(&copy, segment_, sizeof copy);
    fullBarrier();
    // Odd: a write had begun; another count: one began or ended meanwhile.
    return (before & 1) == 0 && count.load(std::memory_order_relaxed) == before;
}

}  // namespace syncwright
