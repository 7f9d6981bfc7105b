// Composed texts: a printf text joined with the message of a status code or library code, shown
// through the message hook, journalled, logged or printed. Every finished text is handed on as an
// argument of "%s", never as a format, so a '%' in data stays literal.
#include <baselib/messages.h>

#include <baselib/TCString.h>
#include <baselib/journal.h>

#include <cstdarg>
#include <cstdio>

namespace {

TCString vformat(const char* fmt, va_list args)
{
    TCString text;
    if (fmt != nullptr) {
        text.vprintf(fmt, args);
    }
    return text;
}

void showComposed(int code, bool forceLog, const TCString& text, const char* message)
{
    if (message != nullptr) {
        bxlShowErrorMessage(0, code, forceLog, "%s\n%s!", text.c_str(), message);
    } else {
        bxlShowErrorMessage(0, code, forceLog, "%s", text.c_str());
    }
}

TCString hexLine(const char* title, const void* data, unsigned len)
{
    TCString hex;
    if (data != nullptr) {
        hex.assignBuffer(data, len);
    }
    TCString line;
    line.printf("%s:%d:%s", title != nullptr ? title : "", static_cast<int>(len), hex.c_str());
    return line;
}

} // namespace

void BRTL_ShowErrorMessage(int, int code, bool forceLog, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const TCString text = vformat(fmt, args);
    va_end(args);
    showComposed(code, forceLog, text, BRTL_GetTextMessage(code));
}

void bxlShowErrorLibMessage(int, int code, bool forceLog, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const TCString text = vformat(fmt, args);
    va_end(args);
    showComposed(code, forceLog, text, bxlMessageByCode(code));
}

int BRTL_hlog(int code, const char* fmt, ...)
{
    if (code == 0) {
        return 0;
    }
    va_list args;
    va_start(args, fmt);
    const TCString text = vformat(fmt, args);
    va_end(args);
    const char* message = BRTL_GetTextMessage(code);
    if (message != nullptr) {
        BX_HLogFmtText(code, "%s. %s", text.c_str(), message);
    } else {
        BX_HLogFmtText(code, "%s.", text.c_str());
    }
    return code;
}

void csHLogLibFmtText(int code, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const TCString text = vformat(fmt, args);
    va_end(args);
    const char* message = bxlMessageByCode(code);
    if (message != nullptr) {
        BX_HLogFmtText(code, "%s. %s!", text.c_str(), message);
    } else {
        BX_HLogFmtText(code, "%s.", text.c_str());
    }
}

// The same entry point under its second exported name.
extern "C" void BX_HLogLibFmtText(int code, const char* fmt, ...) __attribute__((alias("csHLogLibFmtText")));

int c_printf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    TCString text = vformat(fmt, args);
    va_end(args);
    // The terminal here reads UTF-8 where the console of the original platform read code page 866.
    text.toUtf8();
    const size_t written = std::fwrite(text.c_str(), 1, text.length(), stdout);
    std::fflush(stdout);
    return static_cast<int>(written);
}

int e_printf(int code, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const TCString text = vformat(fmt, args);
    va_end(args);
    const char* message = bxlMessageByCode(code);
    c_printf("%s. Ошибка %X:%s!\n", text.c_str(), static_cast<unsigned>(code),
             message != nullptr ? message : "");
    return code;
}

void logBuff(const char* title, const void* data, unsigned len)
{
    csLogFmtText(0, "%s", hexLine(title, data, len).c_str());
}

void debugBuff(const char* title, const void* data, unsigned len)
{
    csDisplayFmtDebugText(10, "%s", hexLine(title, data, len).c_str());
}
