// One parameter of a profile's parameter description.
#include <pkiapi/TCJSParameter.h>

TCJSParameter::TCJSParameter() = default;

TCJSParameter::TCJSParameter(const char* name) : TCString(name) {}

TCJSParameter::~TCJSParameter() = default;

void TCJSParameter::clear()
{
    TCString::clear();
    defValue_.clear();
    caption_.clear();
    optional_ = false;
}
