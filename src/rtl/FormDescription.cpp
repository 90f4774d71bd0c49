/*
 * Turns the text of a form description into a tree of plain structs by recursive descent, in one
 * pass without a separate tokenizer. ParseRoot calls ParseObject, which calls itself for nested
 * objects and ParseValue for each property. The methods share one position, i_, and one line
 * counter, line_. Only SkipBlanks advances the counter, so line feeds must be passed there for
 * reported lines to stay right. The first fault throws EDfmSyntax, and no partial tree is
 * returned.
 */
#include "FormDescription.h"

#include <cctype>
#include <limits>

namespace rtl {

// The line goes both into the message, as in "ligne 3 : ...", and into a field, so callers need
// not parse the text.
EDfmSyntax::EDfmSyntax(int l, const std::string& what)
    : std::runtime_error("ligne " + std::to_string(l) + " : " + what), line(l) {}

namespace {

// Nesting deeper than any form needs is refused rather than risking the stack.
constexpr int kMaxDepth = 32;

// Holds a reference, so the text must outlive the parser. The position is not rewound: one
// instance parses one text.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    TDfmObject ParseRoot() {
        SkipBlanks();
        TDfmObject root = ParseObject(0);
        SkipBlanks();
        if (!AtEnd()) Fail("texte après le dernier 'end'");
        return root;
    }

private:
    const std::string& s_;
    std::size_t i_ = 0;
    int line_ = 1;

    [[noreturn]] void Fail(const std::string& what) const { throw EDfmSyntax(line_, what); }
    bool AtEnd() const { return i_ >= s_.size(); }
    // The '\0' given at the end matches no character the callers look for, so they fail or stop
    // without an end check of their own.
    char Peek() const { return AtEnd() ? '\0' : s_[i_]; }

    void SkipBlanks() {
        // The unsigned cast keeps UTF-8 bytes from 0x80 up from comparing as negative and being
        // skipped as blanks.
        while (!AtEnd() && static_cast<unsigned char>(s_[i_]) <= ' ') {
            if (s_[i_] == '\n') ++line_;
            ++i_;
        }
    }

    static bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    std::string Ident() {
        SkipBlanks();
        if (!IsIdentStart(Peek())) Fail("identificateur attendu");
        const std::size_t start = i_;
        while (!AtEnd() && IsIdentChar(s_[i_])) ++i_;
        return s_.substr(start, i_ - start);
    }

    // A property name: identifiers joined by dots.
    std::string DottedName(std::string first) {
        // No blanks are skipped before a dot: "Font .Height" ends the name at Font, and
        // Expect('=') then fails on the dot.
        while (Peek() == '.') {
            ++i_;
            if (!IsIdentStart(Peek())) Fail("identificateur attendu après '.'");
            first += '.';
            first += Ident();
        }
        return first;
    }

    void Expect(char c) {
        SkipBlanks();
        if (Peek() != c) Fail(std::string("'") + c + "' attendu");
        ++i_;
    }

    TDfmObject ParseObject(int depth) {
        // The root has depth 0, so 33 nested levels pass and the 34th is refused.
        if (depth > kMaxDepth) Fail("objets imbriqués trop profondément");
        TDfmObject obj;
        obj.line = line_;
        if (Ident() != "object") Fail("'object' attendu");
        obj.name = Ident();
        Expect(':');
        obj.className = Ident();
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail("'end' attendu");
            // Taken before the value is read, since a value may start on a later line than its
            // property's name.
            const int at = line_;
            std::string word = Ident();
            // Whole words are compared, case included: "endpoint" is a property name, "end" cannot
            // be one.
            if (word == "end") return obj;
            if (word == "object") {
                // Steps back so that the nested call reads "object" itself. An identifier holds no
                // line feed, so line_ needs no correction.
                i_ -= word.size();
                obj.children.push_back(ParseObject(depth + 1));
                continue;
            }
            TDfmProperty prop;
            prop.line = at;
            prop.name = DottedName(std::move(word));
            Expect('=');
            prop.value = ParseValue();
            obj.properties.push_back(std::move(prop));
        }
    }

    TDfmValue ParseValue() {
        SkipBlanks();
        TDfmValue v;
        const char c = Peek();
        if (c == '\'' || c == '#') {
            v.kind = TDfmValue::Kind::String;
            v.text = ParseString();
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
            v.kind = TDfmValue::Kind::Integer;
            v.integer = ParseInteger();
        } else if (c == '[') {
            v.kind = TDfmValue::Kind::Set;
            ++i_;
            SkipBlanks();
            // The empty set needs its own test because the loop demands an identifier each time
            // round; for the same reason [fsBold,] is refused.
            if (Peek() == ']') {
                ++i_;
                return v;
            }
            for (;;) {
                v.items.push_back(Ident());
                SkipBlanks();
                if (Peek() == ']') {
                    ++i_;
                    return v;
                }
                Expect(',');
            }
        } else if (IsIdentStart(c)) {
            v.kind = TDfmValue::Kind::Ident;
            v.text = Ident();
        } else {
            Fail("valeur attendue");
        }
        return v;
    }

    int64_t ParseInteger() {
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') negative = s_[i_++] == '-';
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("chiffre attendu");
        uint64_t n = 0;
        // The largest magnitude allowed: 2^63 - 1, or 2^63 after a minus sign.
        const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            const unsigned d = static_cast<unsigned>(s_[i_++] - '0');
            // Tested before multiplying, so n * 10 + d cannot exceed limit. With n =
            // 922337203685477580 and the positive limit, a next digit 7 passes and 8 fails.
            if (n > (limit - d) / 10) Fail("nombre hors limites");
            n = n * 10 + d;
        }
        // The magnitude 2^63 does not fit in int64_t, so the minimum is returned directly instead
        // of by negation.
        if (negative) return n == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(n);
        return static_cast<int64_t>(n);
    }

    // Quoted runs ('it''s') and character codes (#233) may follow each other; a code
    // stands for that Unicode character and is stored as UTF-8.
    std::string ParseString() {
        // Runs must touch: 'caf'#233 gives café, while a blank after a run ends the string.
        std::string out;
        for (;;) {
            if (Peek() == '\'') {
                ++i_;
                for (;;) {
                    // Stopping at the line feed reports a missing quote on its own line rather
                    // than swallowing the lines below.
                    if (AtEnd() || s_[i_] == '\n') Fail("chaîne non terminée");
                    if (s_[i_] == '\'') {
                        if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
                            out += '\'';
                            i_ += 2;
                            continue;
                        }
                        ++i_;
                        break;
                    }
                    out += s_[i_++];
                }
            } else if (Peek() == '#') {
                ++i_;
                if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("code de caractère attendu");
                uint32_t code = 0;
                while (std::isdigit(static_cast<unsigned char>(Peek()))) {
                    code = code * 10 + static_cast<uint32_t>(s_[i_++] - '0');
                    // Checked after each digit, so code stays small enough that the next
                    // multiplication by 10 cannot wrap.
                    if (code > 0x10FFFF) Fail("code de caractère hors limites");
                }
                AppendUtf8(out, code);
            } else {
                return out;
            }
        }
    }

    void AppendUtf8(std::string& out, uint32_t c) {
        // Code 0 would put a NUL into the text, and surrogates have no valid UTF-8 form.
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) Fail("code de caractère incorrect");
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
};

}  // namespace

TDfmObject ParseFormDescription(const std::string& text) { return Parser(text).ParseRoot(); }

}  // namespace rtl
