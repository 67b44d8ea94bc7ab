/*
 * Reads the text of a resource script and builds from it the dialog templates and icon file names
 * it declares. Lexer cuts the text into tokens one at a time, dropping blanks, comments and
 * preprocessor lines; Parser holds the one token it is looking at and matches it by recursive
 * descent, from resources down to dialogs, controls, rectangles and styles. Words are compared in
 * exact case, and a statement the parser does not know is an error rather than skipped. The first
 * mismatch throws ResourceScriptError with its line number, so a caller gets the complete script
 * or none of it.
 */
#include "platform/resource_script.h"

#include <cctype>
#include <optional>
#include <utility>

namespace {

// Style names a template may use, with their values.
const std::map<std::string_view, DWORD>& styleNames()
{
    // Built once, on the first call. The keys are views of string literals, which last as long as
    // the program. IDOK and IDCANCEL sit here too because number() looks up the two ids it accepts
    // by name in this same table.
    static const std::map<std::string_view, DWORD> names = {
        {"WS_OVERLAPPED", WS_OVERLAPPED}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD},
        {"WS_MINIMIZE", WS_MINIMIZE}, {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED},
        {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS}, {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
        {"WS_MAXIMIZE", WS_MAXIMIZE}, {"WS_CAPTION", WS_CAPTION}, {"WS_BORDER", WS_BORDER},
        {"WS_DLGFRAME", WS_DLGFRAME}, {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL},
        {"WS_SYSMENU", WS_SYSMENU}, {"WS_THICKFRAME", WS_THICKFRAME}, {"WS_GROUP", WS_GROUP},
        {"WS_TABSTOP", WS_TABSTOP}, {"WS_MINIMIZEBOX", WS_MINIMIZEBOX}, {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
        {"DS_ABSALIGN", DS_ABSALIGN}, {"DS_SYSMODAL", DS_SYSMODAL}, {"DS_LOCALEDIT", DS_LOCALEDIT},
        {"DS_SETFONT", DS_SETFONT}, {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_NOIDLEMSG", DS_NOIDLEMSG},
        {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT}, {"SS_NOPREFIX", SS_NOPREFIX},
        {"ES_LEFT", ES_LEFT}, {"ES_CENTER", ES_CENTER}, {"ES_RIGHT", ES_RIGHT}, {"ES_MULTILINE", ES_MULTILINE},
        {"ES_UPPERCASE", ES_UPPERCASE}, {"ES_LOWERCASE", ES_LOWERCASE}, {"ES_PASSWORD", ES_PASSWORD},
        {"ES_AUTOVSCROLL", ES_AUTOVSCROLL}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
        {"ES_NOHIDESEL", ES_NOHIDESEL}, {"ES_READONLY", ES_READONLY},
        {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"BS_CHECKBOX", BS_CHECKBOX},
        {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
        {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX},
        {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON}, {"BS_LEFTTEXT", BS_LEFTTEXT},
        {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_SORT", LBS_SORT}, {"LBS_NOREDRAW", LBS_NOREDRAW},
        {"LBS_MULTIPLESEL", LBS_MULTIPLESEL}, {"LBS_HASSTRINGS", LBS_HASSTRINGS},
        {"LBS_USETABSTOPS", LBS_USETABSTOPS}, {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
        {"LBS_WANTKEYBOARDINPUT", LBS_WANTKEYBOARDINPUT}, {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
        {"LBS_DISABLENOSCROLL", LBS_DISABLENOSCROLL}, {"LBS_STANDARD", LBS_STANDARD},
        {"IDOK", static_cast<DWORD>(IDOK)}, {"IDCANCEL", static_cast<DWORD>(IDCANCEL)},
    };
    return names;
}

// Memory options a resource statement may carry; they mean nothing here.
bool isMemoryOption(std::string_view word)
{
    for (std::string_view option : {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL"})
        if (word == option)
            return true;
    return false;
}

// One unit of the script. The text is a copy, so a token kept by the parser stays valid after the
// lexer moves on; value means something for a Number only, and line is where the token starts, for
// error messages.
struct Token {
    enum Kind { End, Word, Number, String, Punct } kind = End;
    std::string text;  // the word, the string's contents, or the punctuation character
    long value = 0;
    int line = 1;
};

// Keeps a view of the script, not a copy: the text must outlive the lexer. m_pos stands at the
// first character not yet read, and m_line is the line of that character.
class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    // Chooses the kind of token by its first character after the blanks. At the end of the text it
    // returns an End token, and goes on doing so however often it is called.
    Token next()
    {
        skipBlanks();
        Token token;
        token.line = m_line;
        if (m_pos >= m_text.size())
            return token;
        const char c = m_text[m_pos];
        if (c == '"')
            return readString(token);
        // A minus sign belongs to a number only when a digit follows at once: -5 is one Number,
        // while "- 5" is a Punct and then a Number.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && m_pos + 1 < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1]))))
            return readNumber(token);
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            token.kind = Token::Word;
            // The dot counts as part of a word so that an unquoted file name such as app.ico comes
            // out as one token.
            while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_' || m_text[m_pos] == '.'))
                token.text += m_text[m_pos++];
            return token;
        }
        token.kind = Token::Punct;
        token.text = std::string(1, c);
        ++m_pos;
        return token;
    }

private:
    void skipBlanks()
    {
        // Blanks are skipped from wherever the last token ended, so whether this is the start of a
        // line has to be read from the character before. Spaces leave the flag set, so an indented
        // # still begins a preprocessor line; after a token on the same line it does not.
        bool lineStart = m_pos == 0 || m_text[m_pos - 1] == '\n';
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
                lineStart = true;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (lineStart && c == '#') {  // preprocessor lines: the script needs none
                // Stops before the newline, which the next round of the loop then counts; the //
                // case does the same.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                const std::size_t end = m_text.find("*/", m_pos + 2);
                const std::size_t stop = end == std::string_view::npos ? m_text.size() : end + 2;
                // Steps through the comment instead of jumping over it, so that its newlines are
                // counted and later errors name the right line.
                for (; m_pos < stop; ++m_pos)
                    if (m_text[m_pos] == '\n')
                        ++m_line;
            } else {
                return;
            }
        }
    }

    Token& readString(Token& token)
    {
        token.kind = Token::String;
        ++m_pos;
        while (true) {
            // A string must close on the line where it began. A missing quote is thus reported
            // there, instead of swallowing the statements below it.
            if (m_pos >= m_text.size() || m_text[m_pos] == '\n')
                throw ResourceScriptError("line " + std::to_string(token.line) + ": unterminated string");
            const char c = m_text[m_pos++];
            if (c == '"') {
                if (m_pos < m_text.size() && m_text[m_pos] == '"') {  // "" stands for one quote
                    token.text += '"';
                    ++m_pos;
                    continue;
                }
                return token;
            }
            // Backslash n and backslash t become a newline and a tab; before another character the
            // backslash just drops out, so two backslashes give one. This is looked at after the
            // quote test, and takes the next character with it, so an escaped quote does not end
            // the string.
            if (c == '\\' && m_pos < m_text.size()) {
                const char e = m_text[m_pos++];
                token.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                continue;
            }
            token.text += c;
        }
    }

    // Reads decimal or, after 0x, hexadecimal digits and stops at the first character that is not
    // a digit of that base. For 0x1F the value goes 1, then 1 * 16 + 15 = 31.
    Token& readNumber(Token& token)
    {
        token.kind = Token::Number;
        const std::size_t start = m_pos;
        bool negative = false;
        if (m_text[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int base = 10;
        if (m_text.compare(m_pos, 2, "0x") == 0 || m_text.compare(m_pos, 2, "0X") == 0) {
            base = 16;
            m_pos += 2;
        }
        long value = 0;
        bool any = false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
                digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            if (digit < 0)
                break;
            value = value * base + digit;
            // Tested after each digit, so the value entering the next step is at most 0xFFFFFFFF,
            // and sixteen times that plus a digit still fits a 64-bit long. 4294967295 passes;
            // 4294967296 fails at its last digit.
            if (value > 0xFFFFFFFFL)
                throw ResourceScriptError("line " + std::to_string(token.line) + ": number too large");
            any = true;
            ++m_pos;
        }
        // Reached with no digit when nothing hexadecimal follows 0x; next() has already seen a
        // digit at the start of a decimal number.
        if (!any)
            throw ResourceScriptError("line " + std::to_string(token.line) + ": bad number");
        if (m_pos < m_text.size() && (m_text[m_pos] == 'L' || m_text[m_pos] == 'l'))
            ++m_pos;
        // The spelling as written, with sign, prefix and L suffix. Error messages quote it, and an
        // icon with a numeric name is filed under it, so the key for 1 is "1".
        token.text = std::string(m_text.substr(start, m_pos - start));
        token.value = negative ? -value : value;
        return token;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

// Rule for the methods below: m_token is the first token not yet used. Each one starts with
// m_token at the beginning of its construct and leaves it just behind the end, so they can be
// called one after another without looking back.
class Parser {
public:
    // Reads the first token so that m_token is valid before parse(); a bad first token therefore
    // throws from the constructor.
    explicit Parser(std::string_view text) : m_lexer(text) { advance(); }

    ResourceScript parse()
    {
        ResourceScript script;
        while (m_token.kind != Token::End) {
            // A copy, since advance() overwrites m_token while the name is still needed as the key
            // and for errors found later.
            const Token name = m_token;
            if (name.kind != Token::Word && name.kind != Token::Number)
                fail("a resource name");
            advance();
            if (isWord("DIALOG")) {
                advance();
                if (name.kind != Token::Number)
                    fail("a numeric dialog id", name);
                DialogTemplate dialog = parseDialog(static_cast<int>(name.value));
                const int id = dialog.id;
                // emplace does not replace an existing entry, so a second dialog with the same id
                // is detected here and rejected, at the line of its name.
                if (!script.dialogs.emplace(id, std::move(dialog)).second)
                    fail("one dialog per id", name);
            } else if (isWord("ICON")) {
                advance();
                skipMemoryOptions();
                // Takes the file name quoted or bare. Another kind of token gives an empty name,
                // so it fails in the same test as an empty pair of quotes.
                const std::string file = m_token.kind == Token::String || m_token.kind == Token::Word ? m_token.text : std::string();
                if (file.empty())
                    fail("an icon file name");
                advance();
                // Unlike dialogs, icons may repeat a name: the later file replaces the earlier
                // one.
                script.icons[name.text] = file;
            } else {
                fail("DIALOG or ICON");
            }
        }
        return script;
    }

private:
    DialogTemplate parseDialog(int id)
    {
        DialogTemplate dialog;
        dialog.id = id;
        skipMemoryOptions();
        rect(dialog);
        // Without a STYLE statement a dialog is a pop-up with a border and system menu.
        dialog.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        while (!isWord("BEGIN") && !isPunct("{")) {
            if (isWord("STYLE")) {
                advance();
                // Starts from 0, so STYLE replaces the default set above instead of adding to it.
                // CAPTION and FONT statements after it add their own bits: STYLE WS_POPUP, then a
                // caption, gives WS_POPUP | WS_CAPTION.
                dialog.style = styleExpression(0);
            } else if (isWord("CAPTION")) {
                advance();
                dialog.caption = string();
                dialog.style |= WS_CAPTION;
            } else if (isWord("FONT")) {
                advance();
                dialog.pointSize = number();
                comma();
                dialog.faceName = string();
                dialog.style |= DS_SETFONT;
            } else if (isWord("CLASS")) {
                advance();
                dialog.className = string();
            } else if (isWord("MENU")) {
                fail("no MENU: dialogs here have none");
            } else {
                fail("STYLE, CAPTION, FONT, CLASS or BEGIN");
            }
        }
        advance();
        while (!isWord("END") && !isPunct("}")) {
            // Tested before parseControl() so that a dialog cut short is reported as lacking END,
            // not as a bad control statement.
            if (m_token.kind == Token::End)
                fail("END");
            dialog.controls.push_back(parseControl());
        }
        advance();
        return dialog;
    }

    // The first word of a statement fixes the order of its fields and its default style. The
    // lambdas read the two common layouts, with and without a text, and the style that may follow
    // them.
    DialogControl parseControl()
    {
        const Token statement = m_token;
        if (statement.kind != Token::Word)
            fail("a control statement");
        advance();
        DialogControl control;
        const DWORD base = WS_CHILD | WS_VISIBLE;
        auto textIdRect = [&] {
            control.text = string();
            comma();
            control.id = number();
            comma();
            rect(control);
        };
        auto idRect = [&] {
            control.id = number();
            comma();
            rect(control);
        };
        // The script's style is applied on top of the defaults, so NOT can remove one of them:
        // EDITTEXT with ", NOT WS_BORDER" keeps WS_TABSTOP and loses only the border.
        auto optionalStyle = [&](DWORD defaults) {
            control.style = base | defaults;
            if (isPunct(",")) {
                advance();
                control.style = styleExpression(control.style);
            }
        };
        const std::string& s = statement.text;
        if (s == "LTEXT" || s == "CTEXT" || s == "RTEXT") {
            control.controlClass = ControlClass::Static;
            textIdRect();
            optionalStyle((s == "LTEXT" ? SS_LEFT : s == "CTEXT" ? SS_CENTER : SS_RIGHT) | WS_GROUP);
        } else if (s == "EDITTEXT") {
            control.controlClass = ControlClass::Edit;
            idRect();
            optionalStyle(ES_LEFT | WS_BORDER | WS_TABSTOP);
        } else if (s == "PUSHBUTTON" || s == "DEFPUSHBUTTON") {
            control.controlClass = ControlClass::Button;
            textIdRect();
            optionalStyle((s == "DEFPUSHBUTTON" ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP);
        } else if (s == "CHECKBOX" || s == "AUTOCHECKBOX") {
            control.controlClass = ControlClass::Button;
            textIdRect();
            optionalStyle((s == "CHECKBOX" ? BS_CHECKBOX : BS_AUTOCHECKBOX) | WS_TABSTOP);
        } else if (s == "LISTBOX") {
            control.controlClass = ControlClass::ListBox;
            idRect();
            optionalStyle(LBS_NOTIFY | WS_BORDER);
        } else if (s == "CONTROL") {
            // CONTROL is the general form: its class is a string, and its style is required and
            // stands before the rectangle. It starts from child and visible alone, so WS_TABSTOP
            // and the like must be written out.
            control.text = string();
            comma();
            control.id = number();
            comma();
            const std::string className = string();
            if (className == "Static" || className == "STATIC")
                control.controlClass = ControlClass::Static;
            else if (className == "Edit" || className == "EDIT")
                control.controlClass = ControlClass::Edit;
            else if (className == "Button" || className == "BUTTON")
                control.controlClass = ControlClass::Button;
            else if (className == "ListBox" || className == "LISTBOX")
                control.controlClass = ControlClass::ListBox;
            else
                fail("a control class this platform has (Static, Edit, Button, ListBox)", statement);
            comma();
            control.style = styleExpression(base);
            comma();
            rect(control);
        } else {
            fail("a control statement", statement);
        }
        return control;
    }

    // x, y, cx, cy: the rectangle of a dialog or of one of its controls.
    template <class Item>
    void rect(Item& item)
    {
        item.x = number();
        comma();
        item.y = number();
        comma();
        item.cx = number();
        comma();
        item.cy = number();
    }

    // style | style | NOT style ..., added to (or, for NOT, taken from) start.
    DWORD styleExpression(DWORD start)
    {
        // Terms apply from left to right, and NOT reaches only the term right after it. From 0, "3
        // | NOT 1" gives 2, but "NOT 1 | 3" gives 3.
        DWORD style = start;
        while (true) {
            bool negate = false;
            if (isWord("NOT")) {
                negate = true;
                advance();
            }
            DWORD value = 0;
            if (m_token.kind == Token::Number) {
                value = static_cast<DWORD>(m_token.value);
            } else if (m_token.kind == Token::Word) {
                const auto it = styleNames().find(m_token.text);
                if (it == styleNames().end())
                    fail("a known style name");
                value = it->second;
            } else {
                fail("a style");
            }
            advance();
            style = negate ? (style & ~value) : (style | value);
            if (!isPunct("|"))
                return style;
            advance();
        }
    }

    int number()
    {
        if (m_token.kind == Token::Word) {
            const auto it = styleNames().find(m_token.text);
            // The table also holds style names, so finding the word is not enough: WS_CHILD, say,
            // is refused where a number is due.
            if (it != styleNames().end() && (m_token.text == "IDOK" || m_token.text == "IDCANCEL")) {
                advance();
                return static_cast<int>(it->second);
            }
        }
        if (m_token.kind != Token::Number)
            fail("a number");
        const long value = m_token.value;
        // Spans both readings of a 16-bit field, signed and unsigned. The value is kept as
        // written: -1 stays -1 and 65535 stays 65535.
        if (value < -32768 || value > 65535)
            fail("a number that fits 16 bits");
        advance();
        return static_cast<int>(value);
    }

    std::string string()
    {
        if (m_token.kind != Token::String)
            fail("a quoted text");
        // Copied before advance(), which replaces the token that holds it.
        std::string text = m_token.text;
        advance();
        return text;
    }

    void comma()
    {
        if (!isPunct(","))
            fail("','");
        advance();
    }

    void skipMemoryOptions()
    {
        while (m_token.kind == Token::Word && isMemoryOption(m_token.text))
            advance();
    }

    // The kind is compared as well as the text, so a quoted "END" is never taken for the keyword,
    // nor a quoted comma for punctuation.
    bool isWord(std::string_view word) const { return m_token.kind == Token::Word && m_token.text == word; }
    bool isPunct(std::string_view p) const { return m_token.kind == Token::Punct && m_token.text == p; }
    void advance() { m_token = m_lexer.next(); }

    // Throws at the current token. Being noreturn, it lets callers go on as if their check had
    // passed, with no return value for the failed case.
    [[noreturn]] void fail(const std::string& expected) const { fail(expected, m_token); }
    [[noreturn]] static void fail(const std::string& expected, const Token& at)
    {
        const std::string found = at.kind == Token::End ? "the end" : "'" + at.text + "'";
        throw ResourceScriptError("line " + std::to_string(at.line) + ": expected " + expected + ", found " + found);
    }

    Lexer m_lexer;
    Token m_token;
};

}  // namespace

// The parser lives only for this call, so the text need not stay valid for it any longer than
// that.
ResourceScript parseResourceScript(std::string_view text) { return Parser(text).parse(); }
