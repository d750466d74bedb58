// The line reader's working side: what arrives on its inputs, what it hands out on its
// outputs, and its reading of the file, whole or a line at a time.
//
// All of it runs on the host's thread. broadcast() calls the linked engines at once, so a
// tick linked back from file_is_open arrives while the enabled handling is still under way;
// it reads the next line from the same stream, and the whole-file read goes on after it.
#include <new>
#include <string>

#include "JComponent.h"
#include "JLineTapObj.h"
#include "TextModeReading.h"

namespace {

void closeStream(std::FILE*& stream) {
    if (stream != nullptr) {
        std::fclose(stream);
        stream = nullptr;
    }
}

}  // namespace

void JLineTapObj::engine(int n, JLinkObj& link) {
    switch (n) {
        case kFileNameInput:
            link.access(JStringData(fileName));
            return;
        case kEnabledInput:
            link.access(JIntegerData(enabled));
            // An enable that arrives during another's announcement starts afresh; the stream of
            // the outer one is closed here rather than leaked.
            closeStream(file);
            if (enabled != 0 && fileName.length() > 0) {
                std::string refusal;
                file = text_mode::openTextFile(fileName.c_str(), &refusal);
                // Said always: a file that is never read (a misspelt template, say) otherwise
                // leaves nothing but an empty page behind.
                if (!refusal.empty()) {
                    const std::string folder = text_mode::folderOfName(fileName.c_str());
                    JComponent::debug(JString("JLineTapObj: not reading " + fileName.str() +
                                              (folder.empty() ? "" : " (looked for in " + folder + ")") +
                                              ": " + refusal));
                }
            }
            fileIsOpen = file != nullptr ? 1 : 0;
            broadcast(kFileIsOpenOutput);
            // A tick during the announcement may have met the end and closed the file already.
            if (file != nullptr) {
                suckFile();
                closeStream(file);  // fileIsOpen stays 1 and is not announced again
            }
            return;
        case kTickInput:
            link.access(JIntegerData(tick));
            if (tick == 0 || enabled == 0 || file == nullptr) {
                return;
            }
            if (readLine(file)) {
                processLine();
            } else {
                closeStream(file);
                fileIsOpen = 0;
                broadcast(kFileIsOpenOutput);
            }
            return;
        default:
            return;
    }
}

void JLineTapObj::access(int output, JLinkObj&, const JDataType& data) {
    if (output == kTextOutput && data.typeId() == JStringData::id) {
        wrappedVariable<JStringData>(data) = text;
    } else if (output == kFileIsOpenOutput && data.typeId() == JIntegerData::id) {
        wrappedVariable<JIntegerData>(data) = fileIsOpen;
    }
}

bool JLineTapObj::readLine(std::FILE* f) {
    if (text_mode::readTextLine(f, lineBuffer) == 0) {
        return false;
    }
    lineBuffer[kLineBufferSize - 1] = '\0';
    return true;
}

void JLineTapObj::processLine() {
    // A copy: lineBuffer is read into again. The text ends at the line's first zero byte.
    text = JString(lineBuffer, 2);
    broadcast(kTextOutput);
}

void JLineTapObj::suckFile() {
    try {
        // Built in one string of the file's size and moved into text, never copied: the peak
        // is the old text plus the new one.
        std::string whole;
        text_mode::appendRemainingText(file, whole);
        text = JString(std::move(whole));
    } catch (const std::bad_alloc&) {
        return;  // text keeps its previous value and nothing is announced as read
    }
    broadcast(kTextOutput);
}
