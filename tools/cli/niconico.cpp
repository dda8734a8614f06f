// NicoNico Live: the RTMP address, stream name and bitrate of the user's current program.
#include <cstdio>
#include <string>

#include "cli.hpp"
#include "vendrel.h"

namespace vendrel::cli {

namespace {

// The call clears both sizes on any failure, so it never tells a larger size: the buffers
// are roomy from the start.
constexpr std::size_t kValueCapacity = 4096;

// Fetches the program's address, stream name and bitrate in one library call and puts them into a
// table, which Emit prints as text or stores as JSON fields.
int Stream(const Arguments& arguments) {
    const std::string& mail = arguments.Value("--mail");
    // The prompt names the account, so the user sees which password is wanted.
    const Secret password = ReadPassword(arguments, "Password for " + mail + ": ");
    TextBuffer<> url(kValueCapacity);
    TextBuffer<> stream(kValueCapacity);
    int bitrate = 0;
    const int result = GetNicoNicoStreamURLandURL(mail.c_str(), password.c_str(), url.data(),
                                                  url.size(), stream.data(), stream.size(),
                                                  &bitrate);
    // Leaves before the buffers are read. ReportFailure keeps the failure for the JSON answer and
    // picks the exit status.
    if (result != ResultOk) return ReportFailure("GetNicoNicoStreamURLandURL", result);
    Table table;
    table.Add("RTMP address", "rtmpAddress", url.text());
    table.Add("Stream", "stream", stream.text());
    // Text and JSON values differ: 384 shows as "384 kbit/s" and is stored as the number 384,
    // while zero or less becomes "not given" and null.
    table.Add("Bitrate", "bitrateKbps",
              bitrate > 0 ? Cell(std::to_string(bitrate) + " kbit/s", bitrate)
                          : Cell("not given", nullptr));
    table.Emit();
    return kExitOk;
}

}  // namespace

const Family& NicoFamily() {
    static const Family family{
        "nico",
        "NicoNico Live: where the current program is published",
        {
            {"stream", "", 0, 0,
             {{"--mail", "ADDRESS", "the account's mail address", true},
              {"--password-file", "FILE|-", "file holding the password; - reads standard input",
               false}},
             "show RTMP address, stream name and bitrate",
             "Logs in with mail address and password and reads the publish status of the\n"
             "current program (GetNicoNicoStreamURLandURL). Without --password-file the\n"
             "password is read from a prompt that does not echo when standard input is a\n"
             "terminal, else from standard input.\n"
             "Warning: the login goes over HTTPS, but the ticket it gives is sent over\n"
             "plain HTTP to ask for the publish status: anyone on the path or at a proxy can\n"
             "read the ticket and replay it for the account.\n",
             "rtmpAddress, stream, bitrateKbps (null when not given)", Stream},
        },
    };
    return family;
}

}  // namespace vendrel::cli
