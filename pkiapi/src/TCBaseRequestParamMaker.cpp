// The request parameter maker: construction, profile and pattern, and the parameter lines that
// fill the subject and extension templates.
#include <pkiapi/TCBaseRequestParamMaker.h>

#include <pkicore/keys/TCXProfileDescriptor.h>

TCBaseRequestParamMaker::TCBaseRequestParamMaker()
    : template_(&ownTemplate_)
{
}

TCBaseRequestParamMaker::TCBaseRequestParamMaker(TCXProfileDescriptor* profile, TKvo509Csp* csp)
    : template_(&ownTemplate_)
{
    if (profile != nullptr) {
        setProfile(profile);
    }
    csp_ = csp;
}

TCBaseRequestParamMaker::~TCBaseRequestParamMaker() = default;

void TCBaseRequestParamMaker::setProfile(TCXProfileDescriptor* profile)
{
    profile_ = profile;
}
