// Exceptions of the library: cause chains and their full texts.
#include <pfxlib/CTvException.h>

namespace tev {

// Links an exception to its cause: code() gives the first nonzero code along the chain, or 0, and
// fullText() joins the messages from the outermost inwards.
CTvException::CTvException(CTvException* cause, std::string message, std::uint32_t code) noexcept
    : message_(std::move(message)), code_(code), cause_(cause)
{
}

CTvException::~CTvException() = default;

std::uint32_t CTvException::code() const
{
    if (code_ != 0) {
        return code_;
    }
    return cause_ ? cause_->code() : 0;
}

const std::string& CTvException::message() const
{
    return message_;
}

std::string CTvException::fullText() const
{
    std::string text = message_;
    if (cause_) {
        // Without a message of its own, the text starts directly with the cause's.
        if (!text.empty()) {
            text += " Причина: ";
        }
        text += cause_->fullText();
    }
    return text;
}

} // namespace tev
