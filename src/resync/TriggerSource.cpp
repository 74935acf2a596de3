#include "resync/TriggerSource.h"

#include <cctype>
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>

namespace qv::resync {
namespace {

// What the reading needs of PSQL's words: names (as stored), whole numbers,
// a string literal as one token, and the rest as single characters.
// Comments are skipped whole, so that nothing inside them or inside a string
// can look like code.
struct Token {
    enum class Kind { name, number, text, other } kind;
    std::string text;
};

bool startsName(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool continuesName(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// From an opening quote to its closing one, a doubled quote standing for one;
// the position after it. An unclosed text runs to the end.
std::size_t skipQuoted(std::string_view source, std::size_t at, char quote, std::string* text)
{
    for (++at; at < source.size(); ++at) {
        if (source[at] != quote) {
            if (text) *text += source[at];
            continue;
        }
        if (at + 1 < source.size() && source[at + 1] == quote) {
            if (text) *text += quote;
            ++at;
            continue;
        }
        return at + 1;
    }
    return at;
}

// A string of the form q'<text>' opened by q' and a delimiter: it ends at
// the delimiter's partner ((, [, { and < close with ), ], } and >; any other
// with itself) followed by a quote, whatever quotes lie inside. The position
// after it; an unclosed one runs to the end.
std::size_t skipAlternativeQuoted(std::string_view source, std::size_t at)
{
    const char open = source[at + 2];
    const char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
    const std::size_t end = source.find(std::string{close, '\''}, at + 3);
    return end == std::string_view::npos ? source.size() : end + 2;
}

bool opensAlternativeQuoted(std::string_view source, std::size_t at)
{
    return (source[at] == 'q' || source[at] == 'Q') && at + 2 < source.size() && source[at + 1] == '\'' &&
           !std::isspace(static_cast<unsigned char>(source[at + 2]));
}

std::vector<Token> tokensOf(std::string_view source)
{
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < source.size();) {
        const char c = source[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (source.substr(at, 2) == "--") {
            at = std::min(source.find('\n', at), source.size());
        } else if (source.substr(at, 2) == "/*") {
            const std::size_t end = source.find("*/", at + 2);
            at = end == std::string_view::npos ? source.size() : end + 2;
        } else if (opensAlternativeQuoted(source, at)) {
            at = skipAlternativeQuoted(source, at);
            tokens.push_back({Token::Kind::text, "'"});
        } else if (c == '\'') {
            at = skipQuoted(source, at, '\'', nullptr);
            tokens.push_back({Token::Kind::text, "'"});
        } else if (c == '"') {
            Token name{Token::Kind::name, {}};
            at = skipQuoted(source, at, '"', &name.text);
            tokens.push_back(std::move(name));
        } else if (startsName(c)) {
            Token name{Token::Kind::name, {}};
            for (; at < source.size() && continuesName(source[at]); ++at)
                name.text += static_cast<char>(std::toupper(static_cast<unsigned char>(source[at])));
            tokens.push_back(std::move(name));
        } else if (isDigit(c)) {
            Token number{Token::Kind::number, {}};
            for (; at < source.size() && continuesName(source[at]); ++at) number.text += source[at];
            tokens.push_back(std::move(number));
        } else {
            tokens.push_back({Token::Kind::other, std::string(1, c)});
            ++at;
        }
    }
    return tokens;
}

// A span of tokens, [begin, end).
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Span&) const = default;
};

class Reading {
public:
    explicit Reading(std::string_view source) : tokens_(tokensOf(source)) {}

    std::size_t size() const { return tokens_.size(); }
    bool isName(std::size_t at, std::string_view text) const { return is(at, Token::Kind::name, text); }
    bool isOther(std::size_t at, std::string_view text) const { return is(at, Token::Kind::other, text); }
    /// The name at that token; empty where there is none.
    std::string nameAt(std::size_t at) const
    {
        return at < tokens_.size() && tokens_[at].kind == Token::Kind::name ? tokens_[at].text : std::string();
    }
    /// Where a statement may begin: after a ';' or a word that opens one.
    bool startsStatement(std::size_t at) const
    {
        if (at == 0) return true;
        const std::size_t before = at - 1;
        return isOther(before, ";") || isName(before, "BEGIN") || isName(before, "THEN") || isName(before, "ELSE") ||
               isName(before, "DO");
    }
    /// The token after the parenthesis that closes the one at open.
    std::optional<std::size_t> afterClosing(std::size_t open) const
    {
        int depth = 0;
        for (std::size_t at = open; at < tokens_.size(); ++at) {
            if (isOther(at, "(")) ++depth;
            if (isOther(at, ")") && --depth == 0) return at + 1;
        }
        return std::nullopt;
    }
    /// The parts between the parenthesis at open and its partner, split at
    /// their own commas; the token after it.
    std::optional<std::pair<std::vector<Span>, std::size_t>> listAt(std::size_t open) const
    {
        if (!isOther(open, "(")) return std::nullopt;
        const auto after = afterClosing(open);
        if (!after) return std::nullopt;
        std::vector<Span> parts;
        int depth = 0;
        std::size_t begin = open + 1;
        for (std::size_t at = open + 1; at + 1 < *after; ++at) {
            if (isOther(at, "(")) ++depth;
            if (isOther(at, ")")) --depth;
            if (depth == 0 && isOther(at, ",")) {
                parts.push_back({begin, at});
                begin = at + 1;
            }
        }
        parts.push_back({begin, *after - 1});
        return std::make_pair(std::move(parts), *after);
    }
    /// The constant a span holds: digits, with a sign or none.
    std::optional<std::int64_t> constantIn(Span span) const
    {
        bool negative = false;
        if (span.end - span.begin == 2 && (isOther(span.begin, "-") || isOther(span.begin, "+"))) {
            negative = isOther(span.begin, "-");
            ++span.begin;
        }
        if (span.end - span.begin != 1 || tokens_[span.begin].kind != Token::Kind::number) return std::nullopt;
        const std::string& digits = tokens_[span.begin].text;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return negative ? -value : value;
    }
    /// A local variable named alone in the span: V or :V.
    std::string variableIn(Span span) const
    {
        if (span.end - span.begin == 2 && isOther(span.begin, ":")) ++span.begin;
        return span.end - span.begin == 1 ? nameAt(span.begin) : std::string();
    }

private:
    bool is(std::size_t at, Token::Kind kind, std::string_view text) const
    {
        return at < tokens_.size() && tokens_[at].kind == kind && tokens_[at].text == text;
    }

    std::vector<Token> tokens_;
};

// A draw at this token, GEN_ID(G, step) or NEXT VALUE FOR G, and its span.
std::optional<std::pair<Draw, Span>> drawAt(const Reading& reading, std::size_t at)
{
    Draw draw;
    if (reading.isName(at, "NEXT") && reading.isName(at + 1, "VALUE") && reading.isName(at + 2, "FOR")) {
        draw.generator = reading.nameAt(at + 3);
        if (draw.generator.empty()) return std::nullopt;
        return std::make_pair(draw, Span{at, at + 4});
    }
    if (!reading.isName(at, "GEN_ID")) return std::nullopt;
    const auto list = reading.listAt(at + 1);
    if (!list || list->first.size() != 2) return std::nullopt;
    const Span name = list->first[0];
    draw.generator = name.end - name.begin == 1 ? reading.nameAt(name.begin) : std::string();
    if (draw.generator.empty()) return std::nullopt;
    const auto step = reading.constantIn(list->first[1]);
    draw.step = step ? Draw::Step::constant : Draw::Step::computed;
    draw.constantStep = step.value_or(0);
    return std::make_pair(draw, Span{at, list->second});
}

// Reads the source once, in order, following each drawn value through the
// local variables that hold it to the columns it is stored in.
class DrawFollower {
    // A draw, by its place in the source, and whether a value is computed on it.
    struct Held {
        std::size_t draw;
        bool computedOn;
    };

public:
    DrawFollower(std::string_view source, std::string_view ownTable) : reading_(source), ownTable_(ownTable)
    {
        for (std::size_t at = 0; at < reading_.size(); ++at)
            if (auto found = drawAt(reading_, at)) {
                spans_.push_back(found->second);
                draws_.push_back(std::move(found->first));
            }
        for (std::size_t at = 0; at < reading_.size(); ++at) {
            if (!reading_.startsStatement(at)) continue;
            if (assignment(at) || selectInto(at)) continue;
            insertAt(at);
        }
    }

    std::vector<Draw> draws() && { return std::move(draws_); }

private:
    // The draw whose span is exactly this one.
    std::optional<std::size_t> drawSpanning(Span span) const
    {
        for (std::size_t i = 0; i < spans_.size(); ++i)
            if (spans_[i] == span) return i;
        return std::nullopt;
    }
    // The draws a span's value comes from: the one drawn there or held by the
    // variable named there, as they are; or, computed on, every draw and every
    // variable's draws inside it.
    std::vector<Held> heldBy(Span span) const
    {
        if (const auto draw = drawSpanning(span)) return {{*draw, false}};
        if (const auto held = variables_.find(reading_.variableIn(span)); held != variables_.end()) return held->second;
        std::vector<Held> computed;
        for (std::size_t i = 0; i < spans_.size(); ++i)
            if (spans_[i].begin >= span.begin && spans_[i].end <= span.end) computed.push_back({i, true});
        for (std::size_t at = span.begin; at < span.end; ++at) {
            if (at > 0 && reading_.isOther(at - 1, ".")) continue;  // a column's name, as in NEW.ID
            if (const auto held = variables_.find(reading_.nameAt(at)); held != variables_.end())
                for (const Held& each : held->second) computed.push_back({each.draw, true});
        }
        return computed;
    }
    void store(const std::vector<Held>& held, const std::string& table, const std::string& column)
    {
        for (const Held& each : held) {
            std::vector<DrawnInto>& columns = draws_[each.draw].columns;
            const DrawnInto into{table, column, each.computedOn};
            if (std::find(columns.begin(), columns.end(), into) == columns.end()) columns.push_back(into);
        }
    }
    // The right-hand side of an assignment, from at to its ';'.
    std::optional<Span> untilSemicolon(std::size_t at) const
    {
        for (std::size_t end = at; end < reading_.size(); ++end) {
            if (reading_.isOther(end, ";")) return Span{at, end};
            if (reading_.isOther(end, "(")) {
                const auto after = reading_.afterClosing(end);
                if (!after) return std::nullopt;
                end = *after - 1;
            }
        }
        return std::nullopt;
    }
    // NEW.C = value; or V = value; where value is a draw, a variable, or
    // (for NEW.C) COALESCE(NEW.C, draw), which keeps a value the insert gives.
    bool assignment(std::size_t at)
    {
        const bool toNew = reading_.isName(at, "NEW") && reading_.isOther(at + 1, ".");
        const std::string target = reading_.nameAt(toNew ? at + 2 : at);
        const std::size_t equals = toNew ? at + 3 : at + 1;
        if (target.empty() || !reading_.isOther(equals, "=")) return false;
        const auto value = untilSemicolon(equals + 1);
        if (!value) return true;
        std::vector<Held> held = toNew ? keptOrDrawn(*value, target) : std::vector<Held>();
        if (held.empty()) held = heldBy(*value);
        if (!toNew) {
            variables_[target] = held;
        } else if (!ownTable_.empty()) {
            store(held, ownTable_, target);
        }
        return true;
    }
    // COALESCE(NEW.C, draw): the draw as it is, where the insert gives no value.
    std::vector<Held> keptOrDrawn(Span value, const std::string& column) const
    {
        const std::size_t at = value.begin;
        if (!reading_.isName(at, "COALESCE")) return {};
        const auto list = reading_.listAt(at + 1);
        if (!list || list->second != value.end || list->first.size() != 2) return {};
        const Span kept = list->first[0];
        if (kept.end - kept.begin != 3 || !reading_.isName(kept.begin, "NEW") ||
            !reading_.isOther(kept.begin + 1, ".") || reading_.nameAt(kept.begin + 2) != column)
            return {};
        if (const auto draw = drawSpanning(list->first[1])) return {{*draw, false}};
        return {};
    }
    // SELECT draw FROM RDB$DATABASE INTO :V;
    bool selectInto(std::size_t at)
    {
        if (!reading_.isName(at, "SELECT")) return false;
        const auto found = drawAt(reading_, at + 1);
        if (!found) return true;
        std::size_t next = found->second.end;
        if (!reading_.isName(next, "FROM") || !reading_.isName(next + 1, "RDB$DATABASE") ||
            !reading_.isName(next + 2, "INTO"))
            return true;
        next += 3;
        if (reading_.isOther(next, ":")) ++next;
        const std::string variable = reading_.nameAt(next);
        if (!variable.empty() && reading_.isOther(next + 1, ";"))
            if (const auto draw = drawSpanning(found->second)) variables_[variable] = {{*draw, false}};
        return true;
    }
    // INSERT INTO T (C1, …) VALUES (…) or UPDATE OR INSERT INTO T (C1, …) VALUES (…):
    // each value a draw or a variable holding one is stored in its column.
    void insertAt(std::size_t at)
    {
        if (reading_.isName(at, "UPDATE") && reading_.isName(at + 1, "OR")) at += 2;
        if (!reading_.isName(at, "INSERT") || !reading_.isName(at + 1, "INTO")) return;
        const std::string table = reading_.nameAt(at + 2);
        const auto columns = reading_.listAt(at + 3);
        if (table.empty() || !columns || !reading_.isName(columns->second, "VALUES")) return;
        const auto values = reading_.listAt(columns->second + 1);
        if (!values || values->first.size() != columns->first.size()) return;
        for (std::size_t i = 0; i < values->first.size(); ++i) {
            const Span column = columns->first[i];
            if (column.end - column.begin != 1 || reading_.nameAt(column.begin).empty()) continue;
            store(heldBy(values->first[i]), table, reading_.nameAt(column.begin));
        }
    }

    Reading reading_;
    std::string ownTable_;
    std::vector<Draw> draws_;
    std::vector<Span> spans_;
    std::map<std::string, std::vector<Held>> variables_;
};

}  // namespace

std::vector<Draw> drawsIn(std::string_view source, std::string_view ownTable)
{
    return DrawFollower(source, ownTable).draws();
}

}  // namespace qv::resync
