/*
 * A strict recursive-descent JSON parser that builds a tree of Value nodes from a text view. parse
 * creates a Parser for one run. The Parser walks the text with a single byte position and
 * dispatches on the next character to the object, array, string, number and literal readers.
 * Objects and arrays call back into parseValue one level deeper. Every failure goes through fail,
 * which keeps only the first error and turns the position into a line and column, so the false
 * returned by nested readers simply unwinds to run.
 */
#include "cli/StrictJson.h"

#include <algorithm>
#include <optional>

namespace garvo::cli::json
{
// A linear search. An object's keys and items share indices; an array has no keys, so the result
// is always null for one. The parser refuses duplicate names, so at most one member matches.
const Value* Value::member(std::string_view key) const
{
    const auto found = std::find(keys.begin(), keys.end(), key);
    return found == keys.end() ? nullptr : &items[static_cast<std::size_t>(found - keys.begin())];
}

const char* describe(Value::Kind kind) noexcept
{
    switch (kind)
    {
    case Value::Kind::null:
        return "null";
    case Value::Kind::boolean:
        return "true or false";
    case Value::Kind::number:
        return "a number";
    case Value::Kind::string:
        return "a string";
    case Value::Kind::array:
        return "an array";
    case Value::Kind::object:
        return "an object";
    }
    // Reached only for a Kind value outside the six enumerators.
    return "a value";
}

namespace
{
// Far deeper than any pattern (four levels), far shallower than the stack allows.
constexpr int kMaxDepth = 64;

// ASCII-only, unlike std::isdigit, which depends on the locale and needs a non-negative int.
bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Returns -1 for any non-hex byte; readHex4 turns that into a failure.
int hexValue(char c) noexcept
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, U+00E9 becomes C3 A9 and U+1F600
// becomes F0 9F 98 80. parseEscape rejects lone surrogates, so they never reach this function.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Parser
{
public:
    explicit Parser(std::string_view source) : text(source) {}

    // Leading and trailing white space is allowed; anything else after the value, such as "1 2",
    // is an error.
    std::variant<Value, SyntaxError> run()
    {
        Value value;
        skipWhiteSpace();
        if (!parseValue(value, 0))
            return *error;
        skipWhiteSpace();
        if (position != text.size())
        {
            fail("unexpected text after the end of the JSON value");
            return *error;
        }
        return value;
    }

private:
    bool atEnd() const noexcept { return position >= text.size(); }
    // Returns '\0' at the end, so character checks such as peek() == '}' are simply false there
    // and fall through to the reader's own error message.
    char peek() const noexcept { return atEnd() ? '\0' : text[position]; }

    bool fail(const std::string& message)
    {
        if (error)
            return false;
        SyntaxError found;
        found.message = message;
        for (std::size_t index = 0; index < position && index < text.size(); ++index)
        {
            if (text[index] == '\n')
            {
                ++found.line;
                found.column = 1;
            }
            else
                ++found.column;
        }
        error = found;
        return false;
    }

    // Only the four JSON white-space bytes are skipped; a form feed or a non-breaking space is an
    // error.
    void skipWhiteSpace() noexcept
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++position;
    }

    bool expectWord(std::string_view word)
    {
        // substr clamps at the end, so a cut-off "tru" compares unequal. The position has not
        // moved, so the error points at the word's first letter.
        if (text.substr(position, word.size()) != word)
            return fail("expected a value");
        position += word.size();
        return true;
    }

    bool parseValue(Value& value, int depth)
    {
        // The top value is at depth 0, and each array or object adds one. So 65 nested brackets
        // parse, and the 66th is refused.
        if (depth > kMaxDepth)
            return fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        if (atEnd())
            return fail("expected a value, found the end of the file");
        const char c = peek();
        if (c == '{')
            return parseObject(value, depth);
        if (c == '[')
            return parseArray(value, depth);
        if (c == '"')
        {
            value.kind = Value::Kind::string;
            return parseString(value.text);
        }
        if (c == '-' || isDigit(c))
        {
            value.kind = Value::Kind::number;
            return parseNumber(value.text);
        }
        if (c == 't' || c == 'f')
        {
            // The kind and flag are set before the word is checked; on failure the whole parse
            // fails and the value is discarded.
            value.kind = Value::Kind::boolean;
            value.boolean = c == 't';
            return expectWord(c == 't' ? "true" : "false");
        }
        if (c == 'n')
        {
            value.kind = Value::Kind::null;
            return expectWord("null");
        }
        return fail("expected a value");
    }

    bool parseObject(Value& value, int depth)
    {
        value.kind = Value::Kind::object;
        ++position; // '{'
        skipWhiteSpace();
        // Handles {} and { }; after the first member, a '}' is accepted only after a value.
        if (peek() == '}')
        {
            ++position;
            return true;
        }
        for (;;)
        {
            skipWhiteSpace();
            // A trailing comma, as in {"a":1,}, comes back here and fails because '}' is not a
            // quote.
            if (peek() != '"')
                return fail("expected a member name in double quotes");
            const auto keyStart = position;
            std::string key;
            if (!parseString(key))
                return false;
            if (value.member(key) != nullptr)
            {
                // The duplicate is reported at its opening quote, not after its name.
                position = keyStart;
                return fail("the member \"" + key + "\" appears twice");
            }
            skipWhiteSpace();
            if (peek() != ':')
                return fail("expected ':' after a member name");
            ++position;
            skipWhiteSpace();
            Value item;
            if (!parseValue(item, depth + 1))
                return false;
            // Name and value are appended together only after the value parses, which keeps keys
            // and items the same length.
            value.keys.push_back(std::move(key));
            value.items.push_back(std::move(item));
            skipWhiteSpace();
            if (peek() == ',')
            {
                ++position;
                continue;
            }
            if (peek() == '}')
            {
                ++position;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool parseArray(Value& value, int depth)
    {
        value.kind = Value::Kind::array;
        ++position; // '['
        skipWhiteSpace();
        // After a ',', a ']' goes to parseValue and fails with "expected a value", so [1,] is
        // refused.
        if (peek() == ']')
        {
            ++position;
            return true;
        }
        for (;;)
        {
            skipWhiteSpace();
            Value item;
            if (!parseValue(item, depth + 1))
                return false;
            value.items.push_back(std::move(item));
            skipWhiteSpace();
            if (peek() == ',')
            {
                ++position;
                continue;
            }
            if (peek() == ']')
            {
                ++position;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, kept as text for the reader to convert.
    bool parseNumber(std::string& out)
    {
        const auto start = position;
        const auto digits = [this]
        {
            const auto first = position;
            while (isDigit(peek()))
                ++position;
            return position - first;
        };
        // A malformed number is reported where it starts, which is where a reader looks for it.
        const auto refuse = [this, start](const char* message)
        {
            // Resets to the number's first byte, so "012" is reported at the '0' (or at its '-',
            // if any).
            position = start;
            return fail(message);
        };
        if (peek() == '-')
            ++position;
        if (peek() == '0')
        {
            ++position;
            if (isDigit(peek()))
                return refuse("a number may not start with 0");
        }
        else if (digits() == 0)
            return refuse("expected a digit");
        if (peek() == '.')
        {
            ++position;
            if (digits() == 0)
                return refuse("expected a digit after the decimal point");
        }
        if (peek() == 'e' || peek() == 'E')
        {
            ++position;
            if (peek() == '+' || peek() == '-')
                ++position;
            if (digits() == 0)
                return refuse("expected a digit in the exponent");
        }
        // Kept as written, with sign and exponent, e.g. "-1.50e3".
        out.assign(text.substr(start, position - start));
        return true;
    }

    std::optional<char32_t> readHex4()
    {
        if (text.size() - position < 4)
            return std::nullopt;
        char32_t code = 0;
        for (int index = 0; index < 4; ++index)
        {
            const int digit = hexValue(text[position++]);
            if (digit < 0)
                return std::nullopt;
            code = code * 16 + static_cast<char32_t>(digit);
        }
        return code;
    }

    // Called with the position just after the backslash; it consumes the escape letter and any hex
    // digits.
    bool parseEscape(std::string& out)
    {
        const char c = peek();
        ++position;
        switch (c)
        {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            // Steps back so the error points at the unknown escape letter.
            --position;
            return fail("unknown escape in a string");
        }
        auto code = readHex4();
        if (!code)
            return fail("\\u needs four hexadecimal digits");
        if (*code >= 0xD800 && *code <= 0xDBFF)
        {
            // A character beyond the basic plane comes as a surrogate pair.
            if (text.substr(position, 2) != "\\u")
                return fail("a lone surrogate in a string");
            position += 2;
            const auto low = readHex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return fail("a lone surrogate in a string");
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
        }
        else if (*code >= 0xDC00 && *code <= 0xDFFF)
            return fail("a lone surrogate in a string");
        appendUtf8(out, *code);
        return true;
    }

    // Called with the position on the opening quote. Bytes from 0x20 upward are copied as they
    // stand, so raw UTF-8 passes through, while raw tabs and newlines must be escaped.
    bool parseString(std::string& out)
    {
        ++position; // '"'
        for (;;)
        {
            if (atEnd())
                return fail("a string is not closed");
            const char c = text[position];
            if (c == '"')
            {
                ++position;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("a control character inside a string");
            ++position;
            if (c != '\\')
                out += c;
            else if (!parseEscape(out))
                return false;
        }
    }

    // A view into the caller's text, which must outlive the Parser. The Values copy what they keep
    // into their own strings.
    std::string_view text;
    std::size_t position = 0;
    std::optional<SyntaxError> error;
};
} // namespace

// The Parser is a temporary, so each call starts with position 0 and no error.
std::variant<Value, SyntaxError> parse(std::string_view text)
{
    return Parser(text).run();
}
} // namespace garvo::cli::json
