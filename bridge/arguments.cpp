/*
 * Turns the named arguments of a page call into C++ values and builds the error texts for bad
 * ones. argument_value finds the raw JSON under a key in the call's object body. Each
 * ArgumentDecoder specialisation then checks the JSON type and range, and words a failure with
 * describe_json_value as an "invalid type" or "invalid value" text. The header's required_argument
 * and optional_argument wrap that text with invalid_args_text.
 */
#include "bridge/arguments.h"

#include <charconv>
#include <limits>

namespace velora {
namespace {

// Fixed notation never uses an exponent, and a whole number gains ".0" so it reads as floating
// point: 2.0 prints as "2" and becomes "2.0", 1.5 stays "1.5", and inf or nan are left bare.
// std::to_string is used only if to_chars reports an error.
std::string describe_float(double value) {
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
    if (text.find('.') == std::string::npos && text.find("inf") == std::string::npos &&
        text.find("nan") == std::string::npos) {
        text += ".0";
    }
    return text;
}

Failure invalid_type(const Json& found, std::string_view expected) {
    return fail("invalid type: " + describe_json_value(found) + ", expected " +
                std::string(expected));
}

Failure invalid_value(const Json& found, std::string_view expected) {
    return fail("invalid value: " + describe_json_value(found) + ", expected " +
                std::string(expected));
}

// Unsigned JSON numbers are checked only against the maximum, signed ones against both bounds. The
// upper bound is compared as unsigned so that Int = uint64 works. For u8, 300 and -1 fail as
// invalid value, while 1.0 or "1" fail as invalid type because they are neither integer kind.
template <class Int>
Result<Int> decode_integer(const Json& value, std::string_view expected) {
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            return invalid_value(value, expected);
        }
        return static_cast<Int>(number);
    }
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        if (number < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
            (number > 0 && static_cast<std::uint64_t>(number) >
                               static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))) {
            return invalid_value(value, expected);
        }
        return static_cast<Int>(number);
    }
    return invalid_type(value, expected);
}

}  // namespace

// Objects, and any type not listed, are named "map"; binary values are named "sequence" like
// arrays.
std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + describe_float(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + to_json_text(value);
        case Json::value_t::array:
        case Json::value_t::binary:
            return "sequence";
        default:
            return "map";
    }
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return text;
}

Result<std::string> ArgumentDecoder<std::string>::decode(const Json& value) {
    if (!value.is_string()) return invalid_type(value, "a string");
    return value.get<std::string>();
}

Result<bool> ArgumentDecoder<bool>::decode(const Json& value) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    return value.get<bool>();
}

Result<std::uint32_t> ArgumentDecoder<std::uint32_t>::decode(const Json& value) {
    return decode_integer<std::uint32_t>(value, "u32");
}

Result<std::int32_t> ArgumentDecoder<std::int32_t>::decode(const Json& value) {
    return decode_integer<std::int32_t>(value, "i32");
}

Result<std::uint64_t> ArgumentDecoder<std::uint64_t>::decode(const Json& value) {
    return decode_integer<std::uint64_t>(value, "u64");
}

// Any JSON number, integer or floating, is accepted and converted to double.
Result<double> ArgumentDecoder<double>::decode(const Json& value) {
    if (!value.is_number()) return invalid_type(value, "f64");
    return value.get<double>();
}

// Each element must be an integer from 0 to 255; the first bad element ends decoding with its
// error, e.g. [1, 256] fails on 256.
Result<Bytes> ArgumentDecoder<Bytes>::decode(const Json& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    Bytes bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        auto byte = decode_integer<std::uint8_t>(element, "u8");
        if (!byte) return fail(byte.error());
        bytes.push_back(*byte);
    }
    return bytes;
}

Result<std::vector<std::string>> ArgumentDecoder<std::vector<std::string>>::decode(
    const Json& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string()) return invalid_type(element, "a string");
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// An optional key that is absent or null gives nullopt, while a required key holding null is
// returned as JSON null for the decoder to judge. A body that is not an object has no keys, but a
// bytes body fails for optional and required keys alike.
Result<std::optional<Json>> argument_value(const CommandInvocation& call, std::string_view key,
                                           bool required) {
    auto failure = [&](std::string detail) {
        return fail(invalid_args_text(key, call.command, detail));
    };
    // Only required arguments are refused for an empty key.
    if (required && key.empty()) {
        return failure("command " + call.command +
                       " has an argument with no name with a non-optional value");
    }
    const Json* body = std::get_if<Json>(&call.body);
    if (body == nullptr) {
        return failure("command " + call.command + " expected a value for key " + std::string(key) +
                       " but the IPC call used a bytes payload");
    }
    if (body->is_object()) {
        auto found = body->find(key);
        if (found != body->end() && !(found->is_null() && !required)) {
            return std::optional<Json>(*found);
        }
    }
    if (required) {
        return failure("command " + call.command + " missing required key " + std::string(key));
    }
    return std::optional<Json>{};
}

}  // namespace velora
