#pragma once
// The pieces every command of `vendrel` shares: how a command describes itself (so that the
// parser, the dispatcher and the help texts all read the same description), the parsed
// arguments it receives, and the small helpers for secrets, tables, numbers and reports.
// The program talks to the library through the public header only, as a host does.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vendrel.h"

namespace vendrel::cli {

// Exit statuses of the program.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the library or the service reported a failure
constexpr int kExitUsage = 2;   // the program was called the wrong way

// A mistake in how the program was called. main() prints it with a pointer to --help and
// exits with kExitUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option of a command. A flag has no value name.
struct Option {
    std::string name;       // "--client-id"
    std::string valueName;  // "ID"; empty for a flag
    std::string help;
    bool required = false;
};

class Arguments;
using Runner = int (*)(const Arguments&);

// One command: `vendrel <family> <name> <operands> <options>`.
struct Command {
    std::string name;      // "ingests"; empty when the family is itself the command
    std::string operands;  // operand names for the usage line, e.g. "ADDRESS PORT"
    std::size_t minOperands = 0;
    std::size_t maxOperands = 0;
    std::vector<Option> options;
    std::string summary;   // one line, for the command lists
    std::string details;   // the body of the command's --help
    Runner run = nullptr;
};

// A group of commands under one word: one family per service (and one per library topic).
struct Family {
    std::string name;
    std::string summary;
    std::vector<Command> commands;
};

// The families, one per source file; main.cpp lists them in the order of the help text.
const Family& HelloFamily();
const Family& ProxyFamily();
const Family& CdnFamily();
const Family& TwitchFamily();
const Family& HitboxFamily();
const Family& NicoFamily();
const Family& YoutubeFamily();
const Family& UStreamFamily();

// What the parser hands a command: its operands and the options given.
class Arguments {
public:
    Arguments(std::string commandPath, std::vector<std::string> operands,
              std::map<std::string, std::string> options)
        : commandPath_(std::move(commandPath)),
          operands_(std::move(operands)),
          options_(std::move(options)) {}

    // "vendrel twitch ping", for messages.
    const std::string& commandPath() const { return commandPath_; }
    const std::vector<std::string>& operands() const { return operands_; }
    const std::string& Operand(std::size_t index) const { return operands_.at(index); }
    bool Has(const std::string& option) const { return options_.count(option) != 0; }
    // The value of an option the parser has made sure of (a required one).
    const std::string& Value(const std::string& option) const { return options_.at(option); }
    std::string ValueOr(const std::string& option, const std::string& fallback) const {
        const auto found = options_.find(option);
        return found == options_.end() ? fallback : found->second;
    }

private:
    std::string commandPath_;
    std::vector<std::string> operands_;
    std::map<std::string, std::string> options_;
};

// ---- Result codes ------------------------------------------------------------------------

// "ResultUnauthorized", or "unknown result code" for a value outside the table.
const char* ResultName(int code);
// "the service refused the credentials".
const char* ResultMeaning(int code);
// "-5 (ResultUnauthorized: the service refused the credentials)".
std::string DescribeResult(int code);
// Prints "<function> failed: <described code>" to standard error; returns kExitFailed.
int ReportFailure(const char* function, int code);

// ---- Secrets -----------------------------------------------------------------------------

// A token or password: never printed, wiped from memory when it goes.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string text) : text_(std::move(text)) {}
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { Wipe(); }

    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

private:
    void Wipe() noexcept;
    std::string text_;
};

// The content of a secret file, or of standard input for "-", without its trailing line
// break; when "-" is a terminal, the secret is asked for with `prompt`, without echo. `what`
// names the source in messages ("--token-file"). An unreadable, empty or oversized file is
// a usage error.
Secret ReadSecretFile(const std::string& pathOrDash, const std::string& what,
                      const std::string& prompt);

// The token of a command's --token-file option.
Secret ReadToken(const Arguments& arguments);

// A password: from --password-file when given, else from standard input, asked for without
// echo when standard input is a terminal.
Secret ReadPassword(const Arguments& arguments, const std::string& prompt);

// Writes a secret the program has received (a token) to `path`, readable by its owner
// only (mode 600 where files have modes), replacing what was there; `what` names the
// option in messages. Standard output ("-") is refused: the secret would be shown.
void WriteSecretFile(const std::string& path, const std::string& what, const char* secret);
// The same refusal, made before anything is asked of a service.
void RequireSecretFile(const std::string& path, const std::string& what);

// An export that signs in with a login and a password and writes the token it receives.
using PasswordSignIn = int(VENDREL_CALL*)(const char* login, const char* password, char* token,
                                          unsigned int* tokenSize);

// The sign-in of a `login` command: the password as ReadPassword reads it, the sign-in
// through `signIn` (reported under `function` when it fails), and the token written to the
// --token-out file, which is checked before anything is asked. `tokenName` names the token
// in the closing line ("access token"). The exit status.
int SignInToTokenFile(const Arguments& arguments, const std::string& login,
                      PasswordSignIn signIn, const char* function, const std::string& tokenName);

// Shows a proxy address with the password of its user part masked.
std::string MaskProxyPassword(const std::string& proxy);

// ---- Settings ----------------------------------------------------------------------------

// Applies one "Name=Value" text with SetVendrelSetting; `where` says where it came from in
// messages ("--setting", "settings file x, line 3"). A malformed text or a setting the
// library refuses is a usage error; the value itself is never echoed (it may be a credential).
void ApplySetting(const std::string& nameValue, const std::string& where);
// Applies every line of a settings file: Name=Value, '#' comment lines, blank lines.
void ApplySettingsFile(const std::string& path);

// ---- Numbers -----------------------------------------------------------------------------

// A decimal (or 0x hexadecimal) integer within [min, max]; else a usage error naming `what`.
long long ParseInteger(const std::string& text, const std::string& what, long long min,
                       long long max);

// ---- Caller buffers ----------------------------------------------------------------------

// A character buffer and the size variable that goes with it, as the exports take them.
// The size type follows the export: unsigned int for most, int for a few.
template <class Size = unsigned int>
class TextBuffer {
public:
    explicit TextBuffer(std::size_t capacity)
        : bytes_(capacity, '\0'), size_(static_cast<Size>(capacity)) {}
    // A buffer may have held a token: it is cleared before it goes.
    ~TextBuffer() { Wipe(); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    char* data() { return bytes_.data(); }
    Size* size() { return &size_; }
    // The text up to its terminating zero (or the whole buffer, should there be none).
    std::string text() const {
        std::size_t length = 0;
        while (length < bytes_.size() && bytes_[length] != '\0') ++length;
        return std::string(bytes_.data(), length);
    }
    // After -6 from an export that writes the size it needs: a buffer of that size, and the
    // size variable set to the capacity again. False when nothing larger was asked for, so
    // that a retry would gain nothing.
    bool PrepareRetry() {
        const long long wanted = static_cast<long long>(size_);
        const bool grows = wanted > static_cast<long long>(bytes_.size()) && wanted <= kMaxRetry;
        if (grows) {
            Wipe();
            bytes_.assign(static_cast<std::size_t>(size_), '\0');
        }
        size_ = static_cast<Size>(bytes_.size());
        return grows;
    }

private:
    void Wipe() noexcept {
        volatile char* bytes = bytes_.data();
        for (std::size_t i = 0; i < bytes_.size(); ++i) bytes[i] = '\0';
    }
    static constexpr long long kMaxRetry = 16 * 1024 * 1024;
    std::vector<char> bytes_;
    Size size_;
};

// Calls `call` (which passes the buffers to an export) and, when it answers -6 having
// written a larger size it needs for any of them, once more with each buffer grown to the
// size written for it. The forms that write nothing on -6 are called only once.
template <class Call, class... Buffers>
int CallGrowing(Call call, Buffers&... buffers) {
    static_assert(sizeof...(Buffers) > 0, "CallGrowing needs the buffers the call fills");
    int result = call();
    if (result == ResultBufferTooSmall) {
        // Every buffer takes its own size (and has its size variable reset), grown or not.
        const bool grows[] = {buffers.PrepareRetry()...};
        bool anyGrows = false;
        for (const bool each : grows) anyGrows = anyGrows || each;
        if (anyGrows) result = call();
    }
    return result;
}

// Copies a value into a fixed field of a record shared with the library; a value that
// does not fit whole is a usage error naming `what`.
template <std::size_t N>
void CopyField(char (&field)[N], std::string_view value, const std::string& what) {
    if (value.size() >= N) {
        throw UsageError(what + " is longer than " + std::to_string(N - 1) + " characters");
    }
    std::memcpy(field, value.data(), value.size());
    field[value.size()] = '\0';
}

// ---- Output ------------------------------------------------------------------------------

// Left-aligned columns, two blanks apart; the last column is not padded. Without headers it
// prints label/value pairs. Control characters in the cells are shown as '?'.
class Table {
public:
    Table() = default;
    explicit Table(std::vector<std::string> headers) : headers_(std::move(headers)) {}
    void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    void Print(std::FILE* out = stdout) const;

private:
    std::vector<std::string> headers_;
    std::vector<std::vector<std::string>> rows_;
};

// Text from outside (a service's answer) with its control characters shown as '?', so that
// it cannot move the cursor or recolour the terminal.
std::string Printable(const std::string& text);

// One line of text to standard output, control characters shown as '?'.
void PrintLine(const std::string& text);

// ---- Ingest lists ------------------------------------------------------------------------

// The ingest entries hold at most 127 characters; a longer one is asked again with the
// sizes the library writes.
constexpr std::size_t kIngestFieldCapacity = 128;

// Prints a service's ingest list as Twitch and Hitbox keep it: `count` refreshes the list
// and gives its length, `entry` copies one entry; every entry's index, name and RTMP base
// URL, in the library's order. The names of the exports are for the failure messages.
template <class Index>
int PrintIngestList(const char* service, int(VENDREL_CALL* count)(int*), const char* countName,
                    int(VENDREL_CALL* entry)(Index, char*, unsigned int*, char*, unsigned int*),
                    const char* entryName) {
    int total = 0;
    const int result = count(&total);
    if (result != ResultOk) return ReportFailure(countName, result);
    if (total == 0) {
        std::printf("%s lists no ingest servers\n", service);
        return kExitOk;
    }
    Table table({"INDEX", "NAME", "URL"});
    for (int i = 0; i < total; ++i) {
        TextBuffer<> name(kIngestFieldCapacity);
        TextBuffer<> url(kIngestFieldCapacity);
        const auto index = static_cast<Index>(i);
        const int got = CallGrowing(
            [&] { return entry(index, name.data(), name.size(), url.data(), url.size()); },
            name, url);
        if (got != ResultOk) return ReportFailure(entryName, got);
        table.Add({std::to_string(i), name.text(), url.text()});
    }
    table.Print();
    return kExitOk;
}

}  // namespace vendrel::cli
