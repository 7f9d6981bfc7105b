// The certificate database's default login, from the settings or the built-in values.
#include <pkiapi/kvo_db_login.h>

#include <cstdlib>

#include "os_names_impl.h"

namespace {

constexpr const char* kBuiltInUser = "sysdba";
constexpr const char* kBuiltInPassword = "zolbatrin";

TCString settingOr(const char* name, const char* builtIn)
{
    const char* setting = std::getenv(name);
    // An empty variable counts as unset, so clearing it in the environment brings the built-in
    // value back instead of yielding an empty login.
    if (setting != nullptr && setting[0] != '\0') {
        // Only the environment's text goes through fromOsName; the built-in text is used as it
        // stands.
        return TCString(kvo::pkiapi::fromOsName(setting).c_str());
    }
    return TCString(builtIn);
}

} // namespace

TCString defaultDBUser()
{
    return settingOr(kKvoDBUserSetting, kBuiltInUser);
}

TCString defaultDBPassword()
{
    return settingOr(kKvoDBPasswordSetting, kBuiltInPassword);
}
