// Google Benchmark timings of the display-free core on the path of every page call: parsing a
// scheme request, the access check, decoding an argument and formatting a reply script.
#include <benchmark/benchmark.h>

#include <string>

#include "app/access_policy.h"
#include "bridge/arguments.h"
#include "bridge/ipc_protocol.h"

namespace {

using namespace velora;

// Built once, outside the timed loop, so only parsing is measured: a POST with a percent-escaped
// path, callback, error, invoke-key and origin headers, and a small nested JSON body.
HttpRequest small_request() {
    HttpRequest request;
    request.method = "POST";
    request.url = "ipc://localhost/plugin%3Aapp%7Cversion";
    request.headers = {{"Content-Type", "application/json"},
                       {"Velora-Callback", "1234567890"},
                       {"Velora-Error", "987654321"},
                       {"Velora-Invoke-Key", "0123456789abcdef0123456789abcdef"},
                       {"Origin", "https://lumarand.kestrafel.fr"}};
    const std::string body = R"({"path":"/home/user/notes.md","options":{"a":1,"b":[1,2,3]}})";
    request.body.assign(body.begin(), body.end());
    return request;
}

// DoNotOptimize keeps each parse result observable so the call is not dropped from the loop.
void parse_command_request_small(benchmark::State& state) {
    const HttpRequest request = small_request();
    for (auto _ : state) {
        auto parsed = parse_command_request(request);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(parse_command_request_small);

void access_policy_check_call(benchmark::State& state) {
    const auto policy = AccessPolicy::build("lumarand.kestrafel.fr");
    // The return is needed because the policy would otherwise be dereferenced below after a failed
    // build.
    if (!policy) {
        state.SkipWithError("policy did not build");
        return;
    }
    for (auto _ : state) {
        // The page address is on the host the policy was built with, and both labels are "main".
        auto refusal = policy->check_call(
            "read_text_file", "https://lumarand.kestrafel.fr/velora.php", "main", "main");
        benchmark::DoNotOptimize(refusal);
    }
}
BENCHMARK(access_policy_check_call);

void required_argument_string(benchmark::State& state) {
    // The 1000-character "content" value sits beside "path", so each lookup runs on an object with
    // a large sibling; the resolver discards any reply.
    const CommandInvocation call{
        .command = "read_text_file",
        .fullName = "read_text_file",
        .body = Json{{"path", "/home/user/notes.md"}, {"content", std::string(1000, 'x')}},
        .headers = {},
        .webviewLabel = "main",
        .windowLabel = "main",
        .resolver = CommandResolver([](CommandReply) {})};
    for (auto _ : state) {
        auto path = required_argument<std::string>(call, "path");
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(required_argument_string);

void format_reply_script_sized(benchmark::State& state) {
    // A JSON string literal of the given size, as a document read would produce.
    const std::string json =
        "\"" + std::string(static_cast<std::size_t>(state.range(0)) - 2, 'a') + "\"";
    for (auto _ : state) {
        auto script = format_reply_script(1234567890, json);
        benchmark::DoNotOptimize(script);
    }
    // Each iteration counts range(0) bytes, so the reported throughput is JSON input bytes per
    // second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// Two sizes are timed: a 100-byte reply and a 100 KiB one.
BENCHMARK(format_reply_script_sized)->Arg(100)->Arg(100 * 1024);

}  // namespace

BENCHMARK_MAIN();
