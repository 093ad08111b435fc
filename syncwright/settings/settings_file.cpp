#include "settings_file.h"

#include "trusted_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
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
    bool failed() const override { return error_ != 0; }
    int error() const { return error_; }

protected:
    int next() override {
        if (at_ == size_) {
            if (ended_ || size_ == sizeof buffer_) return kEnd;
            ssize_t n;
            do {
                n = ::read(fd_, buffer_ + size_, sizeof buffer_ - size_);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                error_ = n < 0 ? errno : 0;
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
    int error_ = 0;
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
    if (negative)
        value = magnitude >= kCap ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    else
        value = magnitude >= kCap ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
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

LoadedSettings defaults(std::string problem) {
    return LoadedSettings{defaultSettings(), SettingsSource::Defaults, false, 0, std::move(problem)};
}

std::string notRegular(mode_t mode) { return std::string("it is ") + fileKindName(mode) + ", not a regular file"; }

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

}  // namespace

Settings defaultSettings() { return Settings{"velkpci0", 300, 1, false}; }

LoadedSettings parseSettings(std::string_view text) {
    TextSource in(text.substr(0, kMaxSettingsBytes));
    return parse(in);
}

LoadedSettings loadSettings(const std::string &path) {
    const ResolvedPath file = resolveTrustedPath(path);
    if (file.error != 0) {
        LoadedSettings loaded = defaults(file.reason.empty() ? std::strerror(file.error) : file.reason);
        if (file.error == EACCES) loaded.refusal = file.error;
        return loaded;
    }
    if (!file.exists) return defaults(std::strerror(ENOENT));
    if (!S_ISREG(file.status.st_mode)) return defaults(notRegular(file.status.st_mode));
    // Non-blocking and not through a link, so a FIFO or a link put in the
    // file's place since it was looked at cannot hold the window up or lead
    // elsewhere; anything but a file is refused below.
    Descriptor fd(::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (fd.get() < 0) return defaults(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return defaults(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return defaults(notRegular(st.st_mode));
    FileSource in(fd.get());
    LoadedSettings loaded = parse(in);
    if (in.failed()) return defaults(std::strerror(in.error()));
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

ReplaceOutcome saveSettings(const std::string &path, const Settings &settings, const SettingsFileOps &ops) {
    ReplaceOutcome outcome = replaceFile(path, formatSettings(settings), ReplaceOptions{std::nullopt, true}, ops);
    // A directory that cannot be flushed changes nothing the user could act
    // on: the new settings are in place.
    if (outcome.replaced) outcome = ReplaceOutcome{0, {}, true};
    return outcome;
}

}  // namespace syncwright
