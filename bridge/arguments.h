// Taking named arguments out of a call, with the error texts the page relies on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"
#include "bridge/command.h"

namespace velora {

// How a JSON value is named in "invalid type" texts: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe_json_value(const Json& value);

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);

// Decoding of one argument value into a C++ type. Each specialisation fails with the JSON
// reader's text ("invalid type: {found}, expected {what}" and friends).
template <class T>
struct ArgumentDecoder;

template <>
struct ArgumentDecoder<std::string> {
    static Result<std::string> decode(const Json& value);
};
template <>
struct ArgumentDecoder<bool> {
    static Result<bool> decode(const Json& value);
};
template <>
struct ArgumentDecoder<std::uint32_t> {
    static Result<std::uint32_t> decode(const Json& value);
};
template <>
struct ArgumentDecoder<std::int32_t> {
    static Result<std::int32_t> decode(const Json& value);
};
template <>
struct ArgumentDecoder<std::uint64_t> {
    static Result<std::uint64_t> decode(const Json& value);
};
template <>
struct ArgumentDecoder<double> {
    static Result<double> decode(const Json& value);
};
template <>
struct ArgumentDecoder<Json> {
    static Result<Json> decode(const Json& value) { return value; }
};
template <>
struct ArgumentDecoder<Bytes> {
    static Result<Bytes> decode(const Json& value);
};
template <>
struct ArgumentDecoder<std::vector<std::string>> {
    static Result<std::vector<std::string>> decode(const Json& value);
};

// Finds the raw JSON value of an argument. Absent (or null when optional) gives nullopt.
// Failures are already wrapped in the invalid-args text.
Result<std::optional<Json>> argument_value(const CommandInvocation& call, std::string_view key,
                                           bool required);

template <class T>
Result<T> required_argument(const CommandInvocation& call, std::string_view key) {
    auto raw = argument_value(call, key, true);
    if (!raw) return fail(raw.error());
    auto decoded = ArgumentDecoder<T>::decode(**raw);
    if (!decoded) return fail(invalid_args_text(key, call.command, decoded.error()));
    return std::move(decoded).value();
}

template <class T>
Result<std::optional<T>> optional_argument(const CommandInvocation& call, std::string_view key) {
    auto raw = argument_value(call, key, false);
    if (!raw) return fail(raw.error());
    if (!raw->has_value()) return std::optional<T>{};
    auto decoded = ArgumentDecoder<T>::decode(**raw);
    if (!decoded) return fail(invalid_args_text(key, call.command, decoded.error()));
    return std::optional<T>(std::move(decoded).value());
}

}  // namespace velora
