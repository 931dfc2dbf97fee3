// Feeds arbitrary bytes to both request parsers. The first byte picks the transport; for the
// scheme, the rest is split into header values and a body so that every check is reachable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/ipc_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velora;
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    if (data[0] & 1) {
        auto result = receive_ipc_message(
            input, "https://lumarand.kestrafel.fr/velora.php",
            [](CommandRequest, Responder responder) {
                responder(CommandReply::success(JsonText{"[1]"}));
            },
            [](std::string) {});
        (void)result;
        return 0;
    }

    // Fields separated by newlines: url, content type, key, origin, callback, error, body.
    std::string_view fields[7];
    std::string_view rest = input;
    for (int i = 0; i < 6; ++i) {
        const auto newline = rest.find('\n');
        fields[i] = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    }
    fields[6] = rest;
    HttpRequest request{"POST",
                        std::string(fields[0]),
                        {{"Content-Type", std::string(fields[1])},
                         {"Velora-Invoke-Key", std::string(fields[2])},
                         {"Origin", std::string(fields[3])},
                         {"Velora-Callback", std::string(fields[4])},
                         {"Velora-Error", std::string(fields[5])}},
                        Bytes(fields[6].begin(), fields[6].end())};
    auto parsed = parse_command_request(request);
    (void)parsed;
    return 0;
}
