#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace garvo::cli::json
{
// A parsed JSON value. Numbers keep their text as written, so a reader converts them exactly
// and can quote them in a message; objects keep their members in file order.
struct Value
{
    enum class Kind
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };

    Kind kind = Kind::null;
    bool boolean = false;
    std::string text;              // a number as written, or a string decoded to UTF-8
    std::vector<std::string> keys; // an object's member names, one per item
    std::vector<Value> items;      // an array's elements or an object's member values

    // The member named `key`, or nothing.
    [[nodiscard]] const Value* member(std::string_view key) const;
};

// "a string", "an array", ... for messages.
const char* describe(Value::Kind kind) noexcept;

struct SyntaxError
{
    int line = 1;
    int column = 1; // in bytes from the start of the line
    std::string message;
};

// Strict RFC 8259 JSON: one value and nothing after it but white space; no comments, no single
// quotes, no trailing commas, no NaN or leading zeros; duplicate member names are refused rather
// than silently overwritten. Nesting is limited, so a hostile file cannot exhaust the stack.
std::variant<Value, SyntaxError> parse(std::string_view text);
} // namespace garvo::cli::json
