// Line editing on libedit: history, cursor keys and emacs bindings (or the person's own from
// ~/.editrc), and the prompt drawn again under each line written while a person types.
//
// libedit is used through its own interface, not its readline emulation: el_gets in
// unbuffered mode takes one key per call, and the characters come from readCharacter below,
// which waits for the rest of an escape sequence only briefly. So a lone Esc never holds the
// host's thread, which also delivers the patch's queued work, until the next key.
#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <utility>

#include "LineEditingLibrary.h"

namespace {

constexpr int kHistorySize = 500;
// How long the rest of a key's escape sequence may take: a terminal sends one in a single
// write, a remote one may split it. A lone Esc is dropped after this.
constexpr int kSequenceWaitMilliseconds = 100;

// The character set of the terminal, for the editor's calls only: the environment's, or UTF-8
// when the environment names plain ASCII (the C locale; a patch's own text is UTF-8). The
// process keeps its C locale, which the patch's threads rely on. Null when none can be made.
locale_t editingLocale() {
    locale_t chosen = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (chosen && std::strcmp(nl_langinfo_l(CODESET, chosen), "ANSI_X3.4-1968") != 0) {
        return chosen;
    }
    if (chosen) {
        freelocale(chosen);
    }
    return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
}

// The editing locale for the calling thread while it is in scope.
class LocaleScope {
public:
    explicit LocaleScope(locale_t locale) : previous(locale ? uselocale(locale) : nullptr) {}
    ~LocaleScope() {
        if (previous) {
            uselocale(previous);
        }
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    locale_t previous;
};

class LibeditLineEditor final : public LineEditor {
public:
    LibeditLineEditor(std::string promptText, std::FILE* screenStream);
    ~LibeditLineEditor() override;
    LibeditLineEditor(const LibeditLineEditor&) = delete;
    LibeditLineEditor& operator=(const LibeditLineEditor&) = delete;

    bool opened() const { return editor != nullptr; }

    Key takeKey(const std::function<bool(const std::string& line)>& run) override;
    void writeAbove(std::FILE* stream, std::string_view text) override;
    void close(std::string_view line) override;

private:
    static LibeditLineEditor& of(EditLine* editor);
    static char* promptOf(EditLine* editor);
    static int readCharacter(EditLine* editor, wchar_t* character);
    // 1 with a byte, 0 at the end of input, -1 when none came in time (or on an error, which
    // ends the input too).
    int readByte(char& byte);
    // Erases the prompt and the typed line, which may wrap, leaving the cursor where the
    // prompt began. The lock is held and a prompt is shown.
    void takeOffScreen();
    void writeWhole(std::FILE* stream, std::string_view text);

    std::string prompt;
    std::FILE* screen;  // where the prompt and the typed line are drawn
    // The terminal opened anew for the keys, without waiting (see the constructor); standard
    // input itself when it could not be.
    int keys = -1;
    locale_t locale;
    EditLine* editor = nullptr;
    History* pastLines = nullptr;
    std::mutex lock;       // every use of editor and pastLines, and the flags below
    bool editing = false;  // a prompt and what has been typed after it are on the screen
    bool closed = false;   // close() was called
    bool firstByteOfKey = true;
    bool inputEnded = false;
};

LibeditLineEditor::LibeditLineEditor(std::string promptText, std::FILE* screenStream)
    : prompt(std::move(promptText)), screen(screenStream), locale(editingLocale()) {
    // Keys are read from a description of the terminal of the editor's own, which never waits:
    // a key that poll saw can be gone by the read (Ctrl-C flushes what the terminal holds), and
    // a read that waited would hold the host's thread, a stop included, until the next key.
    // Standard input's description is the shell's too, and keeps its flags.
    char terminal[256];
    if (ttyname_r(STDIN_FILENO, terminal, sizeof terminal) == 0) {
        keys = ::open(terminal, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    LocaleScope scope(locale);
    editor = el_init("patchhost", stdin, screen, screen);
    pastLines = history_init();
    if (!editor || !pastLines) {
        if (editor) {
            el_end(editor);
            editor = nullptr;
        }
        return;
    }
    HistEvent event;
    history(pastLines, &event, H_SETSIZE, kHistorySize);
    history(pastLines, &event, H_SETUNIQUE, 1);
    el_set(editor, EL_CLIENTDATA, this);
    el_set(editor, EL_EDITOR, "emacs");
    el_set(editor, EL_HIST, history, pastLines);
    el_set(editor, EL_PROMPT, &LibeditLineEditor::promptOf);
    el_set(editor, EL_GETCFN, &LibeditLineEditor::readCharacter);
    el_source(editor, nullptr);
    el_set(editor, EL_UNBUFFERED, 1);  // draws the prompt
    editing = true;
}

LibeditLineEditor::~LibeditLineEditor() {
    {
        std::lock_guard<std::mutex> guard(lock);
        LocaleScope scope(locale);
        if (editing) {
            takeOffScreen();  // what the shell writes next starts on a clean line
            el_set(editor, EL_UNBUFFERED, 0);
        }
        if (editor) {
            el_end(editor);  // the terminal's settings as they were
        }
        if (pastLines) {
            history_end(pastLines);
        }
    }
    if (locale) {
        freelocale(locale);
    }
    if (keys >= 0) {
        ::close(keys);
    }
}

LibeditLineEditor& LibeditLineEditor::of(EditLine* editor) {
    void* self = nullptr;
    el_get(editor, EL_CLIENTDATA, &self);
    return *static_cast<LibeditLineEditor*>(self);
}

char* LibeditLineEditor::promptOf(EditLine* editor) { return of(editor).prompt.data(); }

int LibeditLineEditor::readByte(char& byte) {
    const int wait = firstByteOfKey ? 0 : kSequenceWaitMilliseconds;
    firstByteOfKey = false;
    const int from = keys >= 0 ? keys : STDIN_FILENO;
    pollfd input{from, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&input, 1, wait)) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
        errno = EAGAIN;
        return -1;
    }
    ssize_t got = 0;
    while ((got = read(from, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1) {
        return 1;
    }
    if (got < 0 && errno == EAGAIN) {
        return -1;
    }
    inputEnded = true;
    return got < 0 ? -1 : 0;
}

// libedit's own reader, but bounded: it would wait in read() for as long as a key takes.
int LibeditLineEditor::readCharacter(EditLine* editor, wchar_t* character) {
    LibeditLineEditor& self = of(editor);
    char bytes[MB_LEN_MAX];
    std::size_t have = 0;
    for (;;) {
        const int got = self.readByte(bytes[have]);
        if (got <= 0) {
            *character = L'\0';
            return got;
        }
        ++have;
        std::mbstate_t state{};
        const std::size_t length = std::mbrtowc(character, bytes, have, &state);
        const bool unfinished = length == static_cast<std::size_t>(-2);
        if (unfinished && have < sizeof bytes) {
            continue;
        }
        if (unfinished || length == static_cast<std::size_t>(-1)) {
            have = 0;  // bytes that make no character are dropped
            continue;
        }
        return 1;
    }
}

LineEditor::Key LibeditLineEditor::takeKey(const std::function<bool(const std::string& line)>& run) {
    std::unique_lock<std::mutex> guard(lock);
    if (closed) {
        return Key::inputEnded;
    }
    std::string line;
    {
        LocaleScope scope(locale);
        firstByteOfKey = true;
        int count = 0;
        const char* text = el_gets(editor, &count);
        if (inputEnded) {
            return Key::inputEnded;
        }
        // Only count bytes are the line: the buffer holds what earlier lines left beyond them.
        if (text && count > 0) {
            line.assign(text, strnlen(text, static_cast<std::size_t>(count)));
        }
        // In unbuffered mode Ctrl-D on an empty line leaves that one character as the line.
        if (line == "\x04") {
            return Key::inputEnded;
        }
        if (line.empty() || line.back() != '\n') {
            return Key::taken;
        }
        line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) {
            HistEvent event;
            history(pastLines, &event, H_ENTER, line.c_str());
        }
        el_set(editor, EL_UNBUFFERED, 0);  // the line is done: the terminal as it was
        editing = false;
    }
    guard.unlock();
    if (!run(line)) {
        return Key::quit;
    }
    guard.lock();
    LocaleScope scope(locale);
    el_set(editor, EL_UNBUFFERED, 1);  // a new, empty line after a new prompt
    editing = true;
    return Key::taken;
}

void LibeditLineEditor::takeOffScreen() {
    const LineInfoW* typed = el_wline(editor);
    int columns = 0;
    el_get(editor, EL_GETTC, "co", &columns);
    std::size_t width = prompt.size();  // the prompt is plain ASCII
    for (const wchar_t* c = typed->buffer; c < typed->cursor; ++c) {
        const int cells = wcwidth(*c);
        width += cells < 0 ? 2 : static_cast<std::size_t>(cells);  // a control shows as ^X
    }
    const std::size_t rowsAbove = columns > 0 ? width / static_cast<std::size_t>(columns) : 0;
    std::string erase = rowsAbove ? "\x1b[" + std::to_string(rowsAbove) + "A" : "";
    erase += "\r\x1b[J";
    writeWhole(screen, erase);
}

void LibeditLineEditor::writeWhole(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void LibeditLineEditor::writeAbove(std::FILE* stream, std::string_view text) {
    std::lock_guard<std::mutex> guard(lock);
    LocaleScope scope(locale);
    // A line for a file (standard error sent to a log) leaves the screen as it is.
    const bool onScreen = editing && isatty(fileno(stream));
    if (onScreen) {
        takeOffScreen();
    }
    writeWhole(stream, text);
    if (!text.empty() && text.back() != '\n') {
        writeWhole(stream, "\n");  // the prompt goes below, on a line of its own
    }
    if (onScreen) {
        el_set(editor, EL_REFRESH);
    }
}

void LibeditLineEditor::close(std::string_view line) {
    std::lock_guard<std::mutex> guard(lock);
    LocaleScope scope(locale);
    if (closed) {
        return;
    }
    if (editing) {
        takeOffScreen();
        el_set(editor, EL_UNBUFFERED, 0);
        editing = false;
    }
    closed = true;
    writeWhole(screen, std::string(line) + "\n");
}

}  // namespace

namespace {

// Both ends at terminals: the keys come from one, the line is drawn on the other.
std::unique_ptr<LineEditor> openLibeditLineEditor(const std::string& prompt, std::FILE* screen) {
    if (!screen || !isatty(STDIN_FILENO) || !isatty(fileno(screen))) {
        return nullptr;
    }
    auto editor = std::make_unique<LibeditLineEditor>(prompt, screen);
    if (!editor->opened()) {
        return nullptr;
    }
    return editor;
}

}  // namespace

const LineEditingLibrary patchhost_line_editing_library = {&openLibeditLineEditor};
