#include "settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <optional>

namespace syncwright {
namespace {

constexpr int kEnd = -1;

// The characters the C library's scanf skips as white space (C locale).
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// A stream of bytes with one byte of look-ahead.
class Source {
public:
    virtual ~Source() = default;
    int peek() {
        if (!peeked_) peeked_ = next();
        return *peeked_;
    }
    int get() {
        const int c = peek();
        peeked_.reset();
        return c;
    }
    // A read error happened on the way.
    virtual bool failed() const { return false; }

protected:
    // The next byte (0..255), or kEnd.
    virtual int next() = 0;

private:
    std::optional<int> peeked_;
};

class TextSource final : public Source {
public:
    explicit TextSource(std::string_view text) : text_(text) {}

protected:
    int next() override { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : kEnd; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The first kMaxSettingsBytes of a file, read as they are needed.
class FileSource final : public Source {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    bool failed() const override { return failed_; }

protected:
    int next() override {
        if (at_ == size_) {
            if (ended_ || size_ == sizeof buffer_) return kEnd;
            ssize_t n;
            do {
                n = ::read(fd_, buffer_ + size_, sizeof buffer_ - size_);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                failed_ = n < 0;
                ended_ = true;
                return kEnd;
            }
            size_ += static_cast<std::size_t>(n);
        }
        return static_cast<unsigned char>(buffer_[at_++]);
    }

private:
    int fd_;
    char buffer_[kMaxSettingsBytes];
    std::size_t size_ = 0;
    std::size_t at_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

void skipBlanks(Source &in) {
    while (isBlank(in.peek())) in.get();
}

// "%s" into a 40-byte buffer: one word. A word longer than 39 characters,
// or holding a NUL, does not read (no device can have such a name).
std::optional<std::string> readWord(Source &in) {
    skipBlanks(in);
    if (in.peek() == kEnd) return std::nullopt;
    std::string word;
    while (in.peek() != kEnd && !isBlank(in.peek())) {
        const int c = in.get();
        if (c == '\0' || word.size() == kMaxSettingsWordLength) return std::nullopt;
        word.push_back(static_cast<char>(c));
    }
    return word;
}

// "%d": an optional sign and decimal digits, ending at the first character
// that is not a digit. Like scanf, the value is strtol's (clamped to 64 bits)
// cut to 32 bits.
std::optional<uint32_t> readNumber(Source &in) {
    skipBlanks(in);
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') negative = in.get() == '-';
    if (!isDigit(in.peek())) return std::nullopt;
    constexpr uint64_t kCap = uint64_t{1} << 63;  // the magnitude of INT64_MIN
    uint64_t magnitude = 0;
    while (isDigit(in.peek())) {
        const auto digit = static_cast<uint64_t>(in.get() - '0');
        magnitude = magnitude > (kCap - digit) / 10 ? kCap : magnitude * 10 + digit;
    }
    int64_t value;
    if (negative) value = magnitude >= kCap ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    else value = magnitude >= kCap ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

LoadedSettings parse(Source &in) {
    LoadedSettings loaded;
    loaded.source = SettingsSource::Partial;
    // What an item that does not read leaves behind.
    Settings &s = loaded.settings = defaultSettings();
    s.interval = 0;

    const auto name = readWord(in);
    if (!name) return loaded;
    s.deviceName = *name;
    const auto interval = readNumber(in);
    if (!interval) return loaded;
    s.interval = *interval;
    const auto flag = readNumber(in);
    if (!flag) return loaded;
    s.enableOnStartup = *flag != 0 ? 1 : 0;
    loaded.startAtLaunch = s.enableOnStartup == 1;
    loaded.source = SettingsSource::File;
    const auto extra = readWord(in);
    s.useLocalTime = extra && *extra == "local";
    return loaded;
}

LoadedSettings defaults() { return LoadedSettings{defaultSettings(), SettingsSource::Defaults, false, 0}; }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    // Closes it; 0 or the errno of close.
    int reset() {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

std::string directoryOf(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A symbolic link someone else owns is followed neither to read nor to
// write: in a directory others can write to, it could point this program
// (often run as root, for the clock) at any file. EACCES for such a link,
// else 0.
int refuseOthersLink(const std::string &path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
    return link.st_uid != ::geteuid() ? EACCES : 0;
}

// Where the new contents go: the file itself, or the target of a symbolic
// link that points at one. 0, or the errno that refuses it.
int resolveTarget(const std::string &path, std::string &target) {
    target = path;
    if (const int refused = refuseOthersLink(path)) return refused;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
    char *real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return 0;  // a dangling link: replaced by the file
    target = real;
    std::free(real);
    return 0;
}

// A new file next to `target` that no one else uses; -1 with errno set when
// none can be made.
int createTemporary(const std::string &target, std::string &name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int writeAll(const SettingsFileOps &ops, int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ops.write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Makes the rename itself durable. A failure here changes nothing the
// program could act on, so it is not reported.
void syncDirectory(const std::string &directory) {
    Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

Settings defaultSettings() { return Settings{"velkpci0", 300, 1, false}; }

LoadedSettings parseSettings(std::string_view text) {
    TextSource in(text.substr(0, kMaxSettingsBytes));
    return parse(in);
}

LoadedSettings loadSettings(const std::string &path) {
    if (const int refused = refuseOthersLink(path)) {
        LoadedSettings loaded = defaults();
        loaded.refusal = refused;
        return loaded;
    }
    // Non-blocking, so a FIFO put in the file's place cannot hold the
    // window up; it is refused below with everything that is not a file.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return defaults();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return defaults();
    FileSource in(fd.get());
    LoadedSettings loaded = parse(in);
    if (in.failed()) return defaults();
    return loaded;
}

std::string formatSettings(const Settings &settings) {
    std::string text(settings.deviceName.c_str());  // "%s" ends at a NUL
    text += '\n';
    text += std::to_string(static_cast<int32_t>(settings.interval));
    text += '\n';
    text += settings.enableOnStartup != 0 ? "1\n" : "0\n";
    if (settings.useLocalTime) text += "local\n";
    return text;
}

SettingsFileOps SettingsFileOps::system() {
    return SettingsFileOps{
        [](int fd, const void *data, std::size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](const char *from, const char *to) { return ::rename(from, to); },
    };
}

int saveSettings(const std::string &path, const Settings &settings, const SettingsFileOps &ops) {
    std::string target;
    if (const int refused = resolveTarget(path, target); refused != 0) return refused;
    std::string temporary;
    Descriptor fd(createTemporary(target, temporary));
    if (fd.get() < 0) return errno;

    // The replacement keeps the owner and permissions of the file it
    // replaces, as far as this process may give them.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Not the owner: the new file stays ours.
        }
        ::fchmod(fd.get(), old.st_mode & 07777);
    }

    int error = writeAll(ops, fd.get(), formatSettings(settings));
    if (error == 0 && ops.fsync(fd.get()) != 0) error = errno;
    if (const int closed = fd.reset(); error == 0) error = closed;
    if (error == 0 && ops.rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    syncDirectory(directoryOf(target));
    return 0;
}

}  // namespace syncwright
