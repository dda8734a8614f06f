// Shared helpers of the command line: secrets from files, standard input or a silent prompt;
// the settings file; numbers from the command line; aligned tables.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "cli.hpp"
#include "failure_text.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// A token or password file is a few hundred bytes at most; anything far larger is the wrong
// file, and is refused before it is read into memory.
constexpr std::size_t kMaxSecretBytes = 64 * 1024;

#if defined(_WIN32)
constexpr const char* kPathSeparators = "/\\";
#ifndef W_OK
#define W_OK 2
#endif
#else
constexpr const char* kPathSeparators = "/";
#endif

// The first buffer of a sign-in; the sign-ins write the size they need when a token is
// longer.
constexpr std::size_t kSignInTokenCapacity = 256;

// Only trailing line breaks go: "abc\r\n" becomes "abc", while spaces stay because they may belong
// to a password. Text made only of line breaks ends up empty, which the callers then reject.
void StripLineBreaks(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

// Reads all of `file` into `out`; false when more than kMaxSecretBytes arrive.
bool ReadLimited(std::FILE* file, std::string& out) {
    // The reserve covers the largest text the loop can append, so append never moves the buffer to
    // a new place and abandons the old one.
    out.reserve(kMaxSecretBytes + 1);  // one buffer, so no shorter copies are left behind
    char chunk[512];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Checked before the append, so `out` never exceeds the limit. Exactly 65536 bytes pass,
        // as 128 full chunks of 512, and one more byte is refused. A final line break counts too,
        // since it is stripped only later.
        if (out.size() + got > kMaxSecretBytes) {
            std::fill(chunk, chunk + sizeof chunk, '\0');
            return false;
        }
        out.append(chunk, got);
    }
    std::fill(chunk, chunk + sizeof chunk, '\0');
    return true;
}

bool StdinIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// Turns the terminal's echo off for as long as it lives; an interrupt while the prompt
// waits puts the echo back before the program ends.
class EchoOff {
public:
    // Each step that changes something first records how to undo it. Only one object may live at a
    // time, because the signal handler restores from the single static gSaved.
    EchoOff() {
#if defined(_WIN32)
        console_ = GetStdHandle(STD_INPUT_HANDLE);
        // The && matters: when the mode cannot be read, saved_ holds nothing usable, so no mode is
        // set and the destructor restores none.
        active_ = GetConsoleMode(console_, &saved_) &&
                  SetConsoleMode(console_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
#else
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios silent = saved_;
        // Only ECHO is cleared. The terminal keeps its line mode, so backspace still works and
        // input arrives after Enter.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // gSaved is filled before the handlers are installed, and the handlers are in place before
        // the echo goes off. In another order, an interrupt could restore an empty state or leave
        // the terminal silent.
        gSaved = saved_;
        previousInterrupt_ = std::signal(SIGINT, RestoreAndStop);
        previousTerminate_ = std::signal(SIGTERM, RestoreAndStop);
        // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the prompt
        // do not become part of the secret.
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0;
#endif
    }
    ~EchoOff() {
#if defined(_WIN32)
        if (active_) SetConsoleMode(console_, saved_);
#else
        // The echo comes back while the handlers are still installed, so an interrupt between
        // these calls still leaves a terminal that echoes.
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::signal(SIGINT, previousInterrupt_);
        std::signal(SIGTERM, previousTerminate_);
#endif
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
#if defined(_WIN32)
    HANDLE console_ = nullptr;
    DWORD saved_ = 0;
#else
    // Restores the terminal, then raises the same signal with its default action, so that the
    // program ends by that signal and its parent can tell.
    static void RestoreAndStop(int signalNumber) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    // Static because a signal handler receives only the signal number and has no object to reach
    // saved_ through.
    static inline termios gSaved{};
    termios saved_{};
    void (*previousInterrupt_)(int) = SIG_DFL;
    void (*previousTerminate_)(int) = SIG_DFL;
#endif
    bool active_ = false;
};

// The prompt goes to standard error, which keeps it out of output that a script captures. Reading
// stops at the first line break or at end of input; an empty line is an error, not an empty
// password.
Secret PromptWithoutEcho(const std::string& prompt, const std::string& what) {
    const WaitIndicator::Hold quiet;
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string line;
    // Room for an ordinary line up front, because each growth of the string would leave a shorter
    // copy of the secret in freed memory.
    line.reserve(1024);
    {
        // The inner block ends this object's life right after the line is read, so the echo is
        // back before anything more is written or thrown.
        EchoOff silent;
        int c = 0;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    }
    // The user's Enter was not echoed, so the cursor would otherwise stay on the prompt's line.
    std::fputc('\n', stderr);
    StripLineBreaks(line);
    Secret secret(std::move(line));
    if (secret.empty()) throw UsageError(what + ": nothing was entered");
    return secret;
}

}  // namespace

// Copies and then wipes the source instead of moving the string: a moved std::string may leave
// short text behind in its internal buffer. The source is empty afterwards.
Secret::Secret(Secret&& other) noexcept : text_(other.text_) { other.Wipe(); }

// The old text is wiped before the assignment, which might otherwise free its buffer with the
// secret still inside. Without the self check, assigning an object to itself would erase its
// secret.
Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        Wipe();
        text_ = other.text_;
        other.Wipe();
    }
    return *this;
}

void Secret::Wipe() noexcept {
    // The whole buffer, not only the current text, through a volatile pointer so that the
    // stores are kept. Growing to the capacity does not move the buffer.
    text_.resize(text_.capacity());
    volatile char* bytes = &text_[0];
    for (std::size_t i = 0; i < text_.size(); ++i) bytes[i] = '\0';
    text_.clear();
}

namespace {

// Standard input can be read once: the option that took it, for the message when a second
// one asks for it.
std::string gStdinTakenBy;

void TakeStdin(const std::string& what) {
    if (!gStdinTakenBy.empty() && gStdinTakenBy != what) {
        throw UsageError("standard input can feed only one of " + gStdinTakenBy + " and " + what +
                         ": give the other a file");
    }
    gStdinTakenBy = what;
}

// A file to read must be one: a directory opens as if it were empty on some systems.
void RequireReadableFile(const std::string& path, const std::string& what) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        throw UsageError(what + ": cannot read " + path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw UsageError(what + ": " + path + " is a directory");
}

}  // namespace

Secret ReadSecretFile(const std::string& pathOrDash, const std::string& what,
                      const std::string& prompt) {
    const bool fromStdin = pathOrDash == "-";
    if (fromStdin) TakeStdin(what);
    // Typed at a terminal, the secret would be echoed: ask for it without echo instead.
    if (fromStdin && StdinIsTerminal()) return PromptWithoutEcho(prompt, what);
    if (!fromStdin) RequireReadableFile(pathOrDash, what);
    std::FILE* file = fromStdin ? stdin : std::fopen(pathOrDash.c_str(), "rb");
    if (!file) {
        throw UsageError(what + ": cannot read " + pathOrDash + ": " + std::strerror(errno));
    }
    std::string text;
    const bool withinLimit = ReadLimited(file, text);
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    if (!fromStdin) std::fclose(file);
    StripLineBreaks(text);
    Secret secret(std::move(text));  // wiped on every path from here
    const std::string source = fromStdin ? "standard input" : pathOrDash;
    if (readFailed) {
        throw UsageError(what + ": cannot read " + source + ": " + std::strerror(readError));
    }
    if (!withinLimit) {
        throw UsageError(what + ": " + source + " holds more than " +
                         std::to_string(kMaxSecretBytes) + " bytes");
    }
    if (secret.empty()) throw UsageError(what + ": " + source + " is empty");
    // A secret is one line; a second one would go to the service as part of it.
    if (std::strpbrk(secret.c_str(), "\r\n") != nullptr) {
        throw UsageError(what + ": " + source + " has more than one line");
    }
    return secret;
}

Secret ReadToken(const Arguments& arguments) {
    return ReadSecretFile(arguments.Value("--token-file"), "--token-file", "Token: ");
}

// Without the option the path defaults to "-", so the password comes from a prompt or a pipe.
// Errors then say "password" rather than name an option the user did not give.
Secret ReadPassword(const Arguments& arguments, const std::string& prompt) {
    const bool fromFile = arguments.Has("--password-file");
    return ReadSecretFile(arguments.ValueOr("--password-file", "-"),
                          fromFile ? "--password-file" : "password", prompt);
}

void RequireSecretFile(const std::string& path, const std::string& what) {
    if (path == "-" || path.empty()) {
        throw UsageError(what + " needs a file: the token is not printed");
    }
    // Checked before anything is asked of a service, so that a sign-in is not thrown away
    // for want of a place to keep its token.
    struct stat info {};
#if defined(_WIN32)
    const bool exists = stat(path.c_str(), &info) == 0;
#else
    const bool exists = lstat(path.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        throw UsageError(what + ": " + path + " is a symbolic link; give the file itself");
    }
#endif
    if (exists && S_ISDIR(info.st_mode)) throw UsageError(what + ": " + path + " is a directory");
    if (exists) {
        if (access(path.c_str(), W_OK) != 0) {
            throw UsageError(what + ": cannot write " + path + ": " + std::strerror(errno));
        }
        return;
    }
    if (errno != ENOENT) {
        throw UsageError(what + ": cannot write " + path + ": " + std::strerror(errno));
    }
    const std::size_t slash = path.find_last_of(kPathSeparators);
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat folderInfo {};
    if (stat(folder.c_str(), &folderInfo) != 0) {
        throw UsageError(what + ": cannot write " + path + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
        throw UsageError(what + ": cannot write " + path + ": " + folder + " is not a directory");
    }
    if (access(folder.c_str(), W_OK) != 0) {
        throw UsageError(what + ": cannot write " + path + ": " + std::strerror(errno));
    }
}

namespace {

// Writes all of `bytes` to `fd`, retrying short writes; false on the first failure.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
#if defined(_WIN32)
        const int got = _write(fd, bytes.data() + written, static_cast<unsigned int>(bytes.size() - written));
#else
        const ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
#endif
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        written += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

void WriteSecretFile(const std::string& path, const std::string& what, const char* secret) {
    RequireSecretFile(path, what);
    const std::string content = std::string(secret) + "\n";
#if defined(_WIN32)
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0) throw UsageError(what + ": cannot write " + path + ": " + std::strerror(errno));
    bool failed = !WriteAll(fd, content);
    failed = _close(fd) != 0 || failed;
    if (failed) throw std::runtime_error(what + ": writing " + path + " failed");
#else
    // The new secret goes into a file of its own beside the old one (made 0600, never an
    // existing file or link), reaches the disk, and only then takes the old one's name: a
    // reader that opened the old file keeps reading the old secret, and a crash or a full
    // disk midway leaves the old file whole (Twitch rotates refresh tokens, so an emptied
    // file would lose the session).
    const std::size_t slash = path.find_last_of(kPathSeparators);
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." + base +
                            ".new-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // O_EXCL and 0600, by definition
    if (fd < 0) throw UsageError(what + ": cannot write " + path + ": " + std::strerror(errno));
    const bool written = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        unlink(temporary.c_str());
        throw std::runtime_error(what + ": writing " + path + " failed (" + std::strerror(writeError) +
                                 "); the old file is unchanged");
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        unlink(temporary.c_str());
        throw std::runtime_error(what + ": cannot replace " + path + ": " + std::strerror(renameError));
    }
    // The rename itself reaches the disk with the folder's entry.
    const int folderFd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
#endif
}

void ForgetTokenFiles(const std::vector<std::string>& files) {
    nlohmann::json removed = nlohmann::json::array();
    for (const std::string& file : files) {
        if (file.empty() || file == "-" || std::remove(file.c_str()) != 0) continue;
        removed.push_back(file);
        Say("Removed " + file);
    }
    Data()["removed"] = removed;
}

// The path is checked, then the password read, then the service called, and the file is opened
// only after success. A refused sign-in therefore leaves an existing token file as it was.
int SignInToTokenFile(const Arguments& arguments, const std::string& login,
                      PasswordSignIn signIn, const char* function, const std::string& tokenName) {
    const std::string& tokenOut = arguments.Value("--token-out");
    RequireSecretFile(tokenOut, "--token-out");
    const Secret password = ReadPassword(arguments, "Password for " + login + ": ");
    TextBuffer<> token(kSignInTokenCapacity);
    // The lambda asks for data() and size() at each call instead of keeping them, so a repeated
    // call sees the buffer as it is after growing.
    const int result = CallGrowing(
        [&] { return signIn(login.c_str(), password.c_str(), token.data(), token.size()); },
        token);
    if (result != ResultOk) return ReportFailure(function, result);
    const Secret received(token.text());
    WriteSecretFile(tokenOut, "--token-out", received.c_str());
    Data()["login"] = login;
    Data()["tokenFile"] = tokenOut;
    Say("Signed in as " + login + "; " + tokenName + " written to " + tokenOut);
    return kExitOk;
}

std::string MaskProxyPassword(const std::string& proxy) {
    // [scheme://][user[:password]@]host[:port]
    const std::size_t schemeEnd = proxy.find("://");
    const std::size_t userStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t at = proxy.find('@', userStart);
    if (at == std::string::npos) return proxy;
    const std::size_t colon = proxy.find(':', userStart);
    // A colon behind the @ belongs to the port: "bob@host:8080" has no password to hide.
    if (colon == std::string::npos || colon > at) return proxy;
    return proxy.substr(0, colon + 1) + "****" + proxy.substr(at);
}

namespace {

// The library's settings in its own order, each with whether it holds a credential: the
// library is the one list, so the command line can never accept a credential the library
// masks or miss a setting it gained.
struct KnownSetting {
    std::string name;
    bool credential;
};

const std::vector<KnownSetting>& KnownSettings() {
    static const std::vector<KnownSetting> settings = [] {
        std::vector<KnownSetting> known;
        char name[64];
        int credential = 0;
        for (int i = 0; GetVendrelSettingInfo(i, name, static_cast<int>(sizeof name), &credential) == ResultOk; ++i) {
            known.push_back({name, credential != 0});
        }
        return known;
    }();
    return settings;
}

}  // namespace

const std::vector<std::string>& SettingNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const KnownSetting& setting : KnownSettings()) all.push_back(setting.name);
        return all;
    }();
    return names;
}

bool IsCredentialSetting(const std::string& name) {
    for (const KnownSetting& setting : KnownSettings()) {
        if (setting.name == name) return setting.credential;
    }
    return false;
}

std::string CredentialSettingList() {
    std::string list;
    for (const KnownSetting& setting : KnownSettings()) {
        if (setting.credential) list += (list.empty() ? "" : ", ") + setting.name;
    }
    return list;
}

namespace {

bool IsKnownSetting(const std::string& name) {
    for (const auto& known : SettingNames()) {
        if (known == name) return true;
    }
    return false;
}

std::string RefusalWords() {
    VendrelCallReport report{};
    if (GetVendrelLastCallReport(&report) != ResultOk) return "";
    for (const std::string& words : {ReportField(report.serviceMessage),
                                      ReportField(report.serviceReason),
                                      ReportField(report.transportDetail)}) {
        if (!words.empty()) return words;
    }
    return "";
}

// A CA bundle that cannot be read would make every request fail as if the service could
// not be reached: it is checked where it is named.
void CheckCaBundle(const std::string& path, const std::string& where) {
    if (path.empty()) return;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        throw UsageError(where + ": CaBundle: cannot read " + path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw UsageError(where + ": CaBundle: " + path + " is a directory, not a PEM file");
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        throw UsageError(where + ": CaBundle: cannot read " + path + ": " + std::strerror(errno));
    }
    std::fclose(file);
}

}  // namespace

std::string LibraryRefusalWords() { return RefusalWords(); }

void ApplySetting(const std::string& nameValue, const std::string& where, SettingSource source) {
    const std::size_t equals = nameValue.find('=');
    auto trim = [](std::string text) {
        const char* blanks = " \t\r\n";
        const std::size_t first = text.find_first_not_of(blanks);
        if (first == std::string::npos) return std::string();
        return text.substr(first, text.find_last_not_of(blanks) - first + 1);
    };
    const std::string name = trim(nameValue.substr(0, equals));
    if (equals == std::string::npos || name.empty()) {
        throw UsageError(where + ": expected Name=Value");
    }
    if (source == SettingSource::CommandLine && IsCredentialSetting(name)) {
        throw UsageError(where + ": " + name + " is a credential and would show in the process "
                         "list; put it in a --settings-file");
    }
    const std::string value = trim(nameValue.substr(equals + 1));
    if (name == "CaBundle") CheckCaBundle(value, where);
    const int result = SetVendrelSetting(name.c_str(), value.c_str());
    if (result != ResultOk) {
        // The library's words name the rule; the value itself is not echoed (it may be a
        // credential), though the library may quote a host it refused.
        const std::string words = IsCredentialSetting(name) ? "" : RefusalWords();
        const std::string why =
            !words.empty() ? words
                           : (IsKnownSetting(name) ? "a bad value" : "an unknown name or a bad value");
        const std::string message = where + ": the library refused the setting " + name + " (" +
                                    Printable(why) + "): SetVendrelSetting returned " +
                                    DescribeResult(result);
        if (IsKnownSetting(name)) throw UsageError(message);
        throw UnknownName(message, name, SettingNames());
    }
}

void ApplySettingsFile(const std::string& path) {
    RequireReadableFile(path, "--settings-file");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        throw UsageError("--settings-file: cannot read " + path + ": " + std::strerror(errno));
    }
#if !defined(_WIN32)
    // The settings decide where requests and tokens go: a file someone else owns or may
    // rewrite could send the user's credentials to their server (ssh refuses such files
    // for the same reason).
    struct stat info {};
    if (fstat(fileno(file), &info) == 0) {
        const char* why = info.st_uid != geteuid() ? "is owned by another user"
                          : (info.st_mode & (S_IWGRP | S_IWOTH)) ? "is writable by group or others"
                                                                 : nullptr;
        if (why) {
            std::fclose(file);
            throw UsageError("--settings-file: " + path + " " + why +
                             "; refusing it (make it yours and chmod go-w)");
        }
    }
#endif
    std::vector<std::string> lines(1);
    for (int c = 0; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(c));
        }
    }
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (readFailed) {
        throw UsageError("--settings-file: cannot read " + path + ": " + std::strerror(readError));
    }
    std::size_t applied = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "settings file " + path + ", line " + std::to_string(i + 1);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F) {
                throw UsageError(where + ": cannot be read (a control character; is this a "
                                 "settings file?)");
            }
        }
        ApplySetting(line, where);
        ++applied;
    }
    // An empty file would leave every request going to the production services.
    if (applied == 0) {
        throw UsageError("--settings-file: " + path + " holds no setting (is the simulator that "
                         "writes it still starting?)");
    }
}

// Accepts plain decimal digits with an optional minus, or hexadecimal after 0x without a sign:
// "0x1F" gives 31 and "-5" gives -5, while "+5", "-0x10" and a bare "0x" are refused. Both bounds
// are allowed values.
long long ParseInteger(const std::string& text, const std::string& what, long long min,
                       long long max) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    const bool negative = !hex && !digits.empty() && digits[0] == '-';
    const std::string magnitude = negative ? digits.substr(1) : digits;
    // strtoll would skip leading blanks and stop quietly at the first foreign character, so the
    // digits are checked beforehand. Eighteen decimal digits always fit in a long long.
    if (magnitude.empty() || magnitude.find_first_not_of(allowed) != std::string::npos ||
        magnitude.size() > 18) {
        throw UsageError(what + " must be a number, not '" + text + "'");
    }
    const long long value =
        (negative ? -1 : 1) * std::strtoll(magnitude.c_str(), nullptr, hex ? 16 : 10);
    if (value < min || value > max) {
        throw UsageError(what + " must lie between " + std::to_string(min) + " and " +
                         std::to_string(max) + ", not " + text);
    }
    return value;
}

// Keeps control characters in foreign text from steering the terminal or breaking lines: an escape
// sequence "ESC[31m" is shown as "?[31m". Tabs and line breaks are replaced as well, and the
// length stays the same.
std::string Printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters; as unsigned they stay untouched.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}


}  // namespace vendrel::cli
